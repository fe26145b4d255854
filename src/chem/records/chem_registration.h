#pragma once
// The default registration of the binary record functors of molecules and
// their companions, steered by read and write flavour bit sets, and the
// default initialisers that the library registers while it loads (grids,
// then molecules, then the 2D ring dictionary options).
//
//   KxSystem::KxBinaryIOHandler handler;
//   KxSystem::KxBRegisterChemFunctors(handler, false, false);  // plain flavour
//   KxSystem::KxBRunDefaultInitializers(handler);
//
// The order of registration is behaviour: a handler takes the first functor
// that matches, and the sub-writers of a compound writer write their records
// in the order added.
#include "binaryio/functor_templates.h"
#include "system/bit_vector.h"

namespace KxChem {
class KxMolBase;
class KxMCMolBase;
}  // namespace KxChem

namespace KxSystem {

// Flavour text of the plain default registration (bits 1-6 and 11-15).
inline constexpr const char* kKxBDefaultChemFlavor = "0000F87E";

// Registers the molecule functors with the flavour built from
// kKxBDefaultChemFlavor: `compressed` false clears bits 7 and 17; true with
// `zstd` false sets bit 7 (gzip multi-conformer records); both true set bit
// 17 (zstd ones). The same text serves for reading and writing. True.
// (Declared in system/binary_io_iface.h as well.)
bool KxBRegisterChemFunctors(KxBinaryIOHandler& handler, bool compressed, bool zstd);

// KxBRegisterChemFunctors(handler, true, false), except that torsion
// conformer records are read as torsions (the rotor marks, the conformers'
// torsion items and the reference coordinates kept) rather than turned into
// Cartesian conformers: what such a handler writes, it reads back the same.
bool KxBRegisterChemFunctorsKeepingTorsions(KxBinaryIOHandler& handler);

// Registers by the hexadecimal read and write flavour texts (a text that is
// not valid hexadecimal counts as far as it reads). True.
bool KxBRegisterChemFunctorsByFlavor(KxBinaryIOHandler& handler, const char* readFlavor, const char* writeFlavor);

// The molecule default initialiser: KxBRegisterChemFunctors(handler, false,
// false). True.
bool KxBDefaultChemInitializer(KxBinaryIOHandler& handler);

// A new multi-conformer writer, owned by the caller: "zstdKxMCMolBase" with
// zstd compression when `zstd`, else "zKxMCMolBase" with gzip when `gzip`,
// else "KxMCMolBase" uncompressed; a compressed record that the reader
// would not take in whole goes out plain (KxMCMolCollectWriteFxn, in
// mol_records.h). `floatCompressedTorsions` admits the
// Huffman-compressed float torsion writer among the coordinate writers.
KxCollectWriteFxn<KxChem::KxMCMolBase>* KxBMakeMCMolWriter(bool gzip, bool zstd, bool floatCompressedTorsions);

// ---------------------------------------------------------------------------
// Functors of folders that lie above this one. The grid functors and the
// two initialisers have a weak definition here that registers nothing,
// replaced by the folder's own when it is part of the library; the screen
// functors are defined with the screens (chem/screens/screen_records.cpp).

// The readers (W: writers) of the value-grid records whose flavour bits are
// set: read bits 11-14, write bits 11-15.
void KxBRegisterGridReadersByFlavor(KxBinaryIOHandlerBase& handler, const KxBitVector& readFlavor);
void KxBRegisterGridWritersByFlavor(KxBinaryIOHandlerBase& handler, const KxBitVector& writeFlavor);
// The reader of the primary substructure screen kept on a molecule, and its
// writer as a sub-writer of the molecule record.
void KxBAddPrimaryScreenReader(KxBinaryIOHandlerBase& handler);
void KxBAddPrimaryScreenWriter(KxCollectWriteFxn<KxChem::KxMolBase>& molWriter);
// The screen record's reader and writer and its generic-data pair.
void KxBRegisterScreenFunctors(KxBinaryIOHandlerBase& handler);
// The default initialisers of the grids and of the 2D ring dictionary
// options. This folder registers them while the library loads, in the
// order grids, molecules, ring dictionary options.
bool KxGridBinaryInitializer(KxBinaryIOHandler& handler);
bool Kx2DRingDictionaryOptionsInitializer(KxBinaryIOHandler& handler);

}  // namespace KxSystem
