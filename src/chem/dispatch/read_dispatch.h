#pragma once
// Reading molecules from a molecule input stream: the reader of the stream's
// format, the perception its flavor asks for, and skipping of bad records.
//
//   kxmolistream in;
//   in.open("library.sdf.gz");
//   KxGraphMol mol;
//   while (KxReadMolecule(in, *mol)) Use(*mol);
//
// A record that fails to parse is reported ("Error reading molecule \"%s\"
// in %s format.") and skipped; a read returns false only when the input is
// used up. Molecules read ahead (further conformers of a binary record,
// further models of an mmCIF file) wait in the stream's pending queue and
// are handed out first.
#include <string>

#include "binaryio/binary_functor.h"
#include "chem/streams/mol_stream.h"
#include "system/binary_io_iface.h"

namespace KxChem {

class KxMolBase;
class KxMCMolBase;
class KxGraphMol;

// The next molecule. False only when the stream has no more data (or no
// format); records that fail are reported and skipped.
bool KxReadMolecule(kxmolistream& in, KxMolBase& mol);
// Whether the next KxReadMolecule(in, mol) is sure to return false having
// done nothing but clear `mol` (no record, no warning, no state changed), so
// that a caller may skip making a molecule for it. False when that cannot be
// told: molecules or bytes still waiting, a damaged gzip input, a reader
// override, or a format whose reader is not known to end silently on empty
// input. May fill the stream's empty buffer, as any read would.
bool KxReadWouldEndQuietly(kxmolistream& in);
// Into the molecule a holder holds.
bool KxReadMoleculePtr(kxmolistream& in, KxGraphMol& holder);
// The next molecule with its conformers: one record per molecule, or, for
// binary multi-conformer records, mmCIF models and streams whose conformer
// test gathers records, several records as conformers of one molecule.
bool KxReadMolecule(kxmolistream& in, KxMCMolBase& mol);
// One record in the stream's format with the format's own steps; no
// skipping and no common perception.
bool KxReadMoleculeByFormat(kxmolistream& in, KxMolBase& mol);
// One record into the active conformer of `mol`.
bool KxReadIntoActiveConf(kxmolistream& in, KxMCMolBase& mol);
// `target` becomes the active conformer of `source` as one molecule: the
// graph with those coordinates, the molecule's and then the conformer's
// generic data (SD data, comment), and the conformer's title, when it has
// one, in place of the molecule's. What a binary multi-conformer record
// gives a single-molecule read, and what a multi-conformer molecule written
// as one molecule writes.
void KxCopyActiveConformer(KxMolBase& target, const KxMCMolBase& source);

// Line readers: one SMILES (extended SMILES, InChI) line. Empty lines and
// lines starting with '#', a blank or a TAB give false.
bool KxReadSmilesLine(kxmolistream& in, KxMolBase& mol, unsigned int flavor);
bool KxReadCXSmilesLine(kxmolistream& in, KxMolBase& mol, unsigned int flavor);
bool KxReadInChILine(kxmolistream& in, KxMolBase& mol);
// `mol` from a SMILES text, with rings, aromaticity (model 2) and chirality
// perceived; the parse result.
bool KxSmilesToMol(KxMolBase& mol, const std::string& text);

// Rings when flavor bit 0x4000 is set, then aromaticity under the model of
// the flavor's model bits, else `defaultModel` with the given options.
void KxApplyFlavorPerception(KxMolBase& mol, unsigned int flavor, unsigned int defaultModel, bool clear,
                             unsigned int maxRingSize, bool lastOption);

// Binary records (KxBinaryReadObject<KxMolBase>, <KxHeader> and
// KxBinaryWriteObject<KxMolBase> are the record procedures of
// binaryio/binary_functor.h). These catch an out-of-memory condition, warn
// "Reading KXB file failed due to insufficient memory" and give 4.
KxSystem::KxBReturn KxBinaryReadMolNoThrow(kxistream& in, KxMolBase& mol, KxSystem::KxBinaryIOHandler& handler);
KxSystem::KxBReturn KxBinaryReadMCMolNoThrow(kxistream& in, KxMCMolBase& mol,
                                             KxSystem::KxBinaryIOHandler& handler);
using KxSystem::KxBinaryReadObject;
using KxSystem::KxBinaryWriteObject;

// A reader that takes the place of a format's reader in KxReadMoleculeByFormat,
// for tests of the dispatch with formats whose reader is not in the library.
// Returns the reader it replaced (null: the format's own). Not thread-safe.
using KxFormatReaderOverride = bool (*)(kxmolistream& in, KxMolBase& mol, unsigned int flavor);
KxFormatReaderOverride KxSetFormatReaderForTesting(unsigned int format, KxFormatReaderOverride reader);

}  // namespace KxChem
