/*
 * Builds the binary IO handler's readers and writers for molecules, multi-conformer molecules,
 * query molecules, containers, headers and bit vectors. The choice of what to add comes from two
 * hex flavour strings, each turned into a 32-bit set. KxBRegisterChemFunctorsByFlavor does the
 * registering. The other registrars start from kKxBDefaultChemFlavor, set or clear the conformer
 * compression and torsion bits, and pass the result on as text. Static registration objects at the
 * end hook the default, uncompressed registrar into start-up. Weak definitions give no-op grid and
 * ring-dictionary functions for builds that link no others.
 */
#include "chem/records/chem_registration.h"

#include <memory>
#include <string>

#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/query/expr_records.h"
#include "chem/records/annotation_records.h"
#include "chem/records/compression/compressed_torsion_records.h"
#include "chem/records/conf_records.h"
#include "chem/records/group_records.h"
#include "chem/records/mol_records.h"
#include "chem/records/residue_records.h"
#include "chem/records/rxn_style_rotor_records.h"
#include "chem/records/torsion_records.h"
#include "system/json_data.h"

namespace KxSystem {

// Molecules held as generic data travel as their molecule's own record.
template <>
struct KxBDataTraits<KxChem::KxGraphMol> {
  using Nested = KxChem::KxMolBase;
  // The nested record is whatever Get() returns. KxGraphMol's default is default-constructed;
  // KxMol's default below is built with the argument 1.
  static KxChem::KxGraphMol MakeDefault() { return KxChem::KxGraphMol(); }
  static Nested& NestedOf(KxChem::KxGraphMol& value) { return value.Get(); }
  static const Nested& NestedOf(const KxChem::KxGraphMol& value) { return value.Get(); }
};
template <>
struct KxBDataTraits<KxChem::KxMol> {
  using Nested = KxChem::KxMCMolBase;
  static KxChem::KxMol MakeDefault() { return KxChem::KxMol(1); }
  static Nested& NestedOf(KxChem::KxMol& value) { return value.Get(); }
  static const Nested& NestedOf(const KxChem::KxMol& value) { return value.Get(); }
};

namespace {

using KxChem::KxMCMolBase;
using KxChem::KxMolBase;
using KxChem::KxQMolBase;

// Bits of the flavour sets that the registration looks at.
enum ChemFlavorBit : unsigned {
  // These are bit positions, not masks, tested with IsSet on a 32-bit set. Read bits are tested on
  // the read flavour, write bits on the write flavour.
  kReadMolecules = 1,
  kReadKeepTorsions = 8,
  kWriteMolecules = 2,
  kWriteGenericData = 3,
  kWriteGzipConfs = 7,
  kWriteAtomIntTypes = 9,
  kWriteBondIntTypes = 10,
  kWriteFloatCompressedTorsions = 16,
  kWriteZstdConfs = 17,
};

// Turns hex flavour text into a 32-bit set for the IsSet tests.
KxBitVector FlavorBits(const char* text) {
  KxBitVector bits(32);
  bits.FromHex(text);
  return bits;
}

void AddMoleculeReaders(KxBinaryIOHandler& h, bool keepTorsions) {
  using namespace KxChem;
  // More record forms are read than written; for example, there are three residue readers against
  // two residue writers.
  h.AddReader(KxMolBaseReadFxn(), false);
  h.AddReader(KxMolTitleReadFxn(), false);
  h.AddReader(KxMolCTReadFxn(), false);
  h.AddReader(KxMolFloatCoordReadFxn(), false);
  h.AddReader(KxMolAtomNamesReadFxn(), false);
  h.AddReader(KxMolAtomTypesReadFxn(), false);
  h.AddReader(KxMolAtomIntTypeReadFxn(), false);
  h.AddReader(KxMolBondIntTypeReadFxn(), false);
  h.AddReader(KxMolResidueReadFxnV3(), false);
  h.AddReader(KxMolResidueReadFxnV2(), false);
  h.AddReader(KxMolResidueReadFxn(), false);
  h.AddReader(KxMolPartialChargeReadFxn(), false);
  h.AddReader(KxMolEnergyReadFxn(), false);
  h.AddReader(KxMolRadiiReadFxn(), false);
  h.AddReader(KxMolDimensionReadFxn(), false);
  h.AddReader(KxMolRotorReadFxn(), false);
  h.AddReader(KxBasePODReadFxn<KxBase>(), false);
  h.AddReader(KxBasePODReadFxn<KxMolBase>(), false);
  h.AddReader(KxMolSDDataReadFxn(), false);
  h.AddReader(KxMolPDBDataReadFxn(), false);
  h.AddReader(KxMolCIFBlockReadFxn(), false);
  h.AddReader(KxMolAtomPODReadFxn(), false);
  h.AddReader(KxMolBondPODReadFxn(), false);
  h.AddReader(KxMolStyleReadFxn(), false);
  h.AddReader(KxMolKxGroupBaseReadFxn(), false);
  h.AddReader(KxMolKxGroupPODReadFxn(), false);
  h.AddReader(KxMolRxnComponentReadFxn(), false);
  h.AddReader(KxGroupReadFxn<KxMolBase, KxBase>("KxBase"), false);
  KxBAddPrimaryScreenReader(h);
  h.AddReader(KxMCMolCartConfReadFxn(), false);
  h.AddReader(KxMCMolCartConfHalfFloatReadFxn(), false);
  h.AddReader(KxMCMolCartConfDoubleReadFxn(), false);
  // There is one reader per tag name, so plain, gzip and zstd multi-conformer records are all
  // read, whatever the write flavour.
  h.AddReader(KxMCMolBaseReadFxn("KxMCMolBase"), false);
  h.AddReader(KxMCMolBaseReadFxn("zKxMCMolBase"), false);
  h.AddReader(KxMCMolBaseReadFxn("zstdKxMCMolBase"), false);
  h.AddReader(KxMCMolConfPODReadFxn(), false);
  h.AddReader(KxMCMolConfSDDataReadFxn(), false);
  h.AddReader(KxMCMolConfPDBDataReadFxn(), false);
  h.AddReader(KxMCMolConfCIFBlockReadFxn(), false);
  h.AddReader(KxMCMolConfEnergyReadFxn(), false);
  h.AddReader(KxMCMolConfDimensionReadFxn(), false);
  h.AddReader(KxMCMolStyleReadFxn(), false);
  h.AddReader(KxMCMolKxGroupBaseReadFxn(), false);
  h.AddReader(KxMCMolKxGroupPODReadFxn(), false);
  h.AddReader(KxMCMolRxnComponentReadFxn(), false);
  // Both branches add six readers for the same six torsion record forms. The flag only picks the
  // plain or the Default variants.
  if (keepTorsions) {
    h.AddReader(KxMCMolConfTorsionsReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsHalfFloatReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsDoubleReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsCompressedReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsHalfFloatCompressedReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsDoubleCompressedReadFxn(), false);
  } else {
    h.AddReader(KxMCMolConfTorsionsDefaultReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsHalfFloatDefaultReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsDoubleDefaultReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsDefaultCompressedReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsHalfFloatDefaultCompressedReadFxn(), false);
    h.AddReader(KxMCMolConfTorsionsDoubleDefaultCompressedReadFxn(), false);
  }
  h.AddReader(KxMCMolBaseGroupReadFxn(), false);
  h.AddReader(KxGroupReadFxn<KxContainer, KxBase>("KxBase"), false);
  h.AddReader(KxGroupReadFxn<KxBase, KxBase>("KxBase"), false);
  h.AddReader(KxExprReadFxn(), false);
  h.AddReader(KxQMolExprReadFxn(), false);
}

void AddContainerFunctors(KxBinaryIOHandler& h) {
  // Containers and headers each get a collect writer holding one base writer, plus their readers
  // and a data functor pair. These are added whatever the flavours.
  KxCollectWriteFxn<KxContainer> container("KxContainer", false, "gz");
  container.AddWriter(KxBaseWriteFxn<KxContainer>());
  h.AddWriter(container, false);
  h.AddReader(KxGroupReadFxn<KxContainer, KxContainer>("KxContainer"), false);
  h.AddReader(KxBasePODReadFxn<KxContainer>(), false);
  // These pairs use the KxBDataTraits specialisations above to write a held molecule as its
  // molecule record.
  KxBRegisterDataFunctorPair<KxChem::KxGraphMol>(h, "KxBaseKxGraphMol");
  KxBRegisterDataFunctorPair<KxChem::KxMol>(h, "KxBaseKxMol");
  KxBRegisterDataFunctorPair<KxContainer>(h, "KxBaseKxContainer");
  KxCollectWriteFxn<KxHeader> header("KxHeader", false, "gz");
  header.AddWriter(KxBaseWriteFxn<KxHeader>());
  h.AddWriter(header, false);
  h.AddReader(KxGroupReadFxn<KxHeader, KxHeader>("KxHeader"), false);
  h.AddReader(KxBasePODReadFxn<KxHeader>(), false);
  KxBRegisterDataFunctorPair<KxHeader>(h, "KxBaseKxHeader");
}

void AddMoleculeWriters(KxBinaryIOHandler& h, const KxBitVector& w) {
  using namespace KxChem;
  // Writers are added in this order: the coordinate writer after the data writers and before the
  // dimension writer, and the unknown-data writer last.
  KxCollectWriteFxn<KxMolBase> mol("KxMolBase", false, "gz");
  mol.AddWriter(KxTransmogWriteFxn<KxMolBase, KxBase>());
  mol.AddWriter(KxMolTitleWriteFxn());
  mol.AddWriter(KxMolCTWriteFxn());
  mol.AddWriter(KxMolAtomNamesWriteFxn());
  mol.AddWriter(KxMolAtomTypesWriteFxn());
  // The integer-type writers are added only when their write bits are set; their readers are
  // always registered.
  if (w.IsSet(kWriteAtomIntTypes)) mol.AddWriter(KxMolAtomIntTypeWriteFxn());
  if (w.IsSet(kWriteBondIntTypes)) mol.AddWriter(KxMolBondIntTypeWriteFxn());
  mol.AddWriter(KxMolResidueWriteFxnV3());
  mol.AddWriter(KxMolResidueWriteFxnV2());
  mol.AddWriter(KxMolSDDataWriteFxn());
  mol.AddWriter(KxMolPDBDataWriteFxn());
  mol.AddWriter(KxMolCIFBlockWriteFxn());
  mol.AddWriter(KxMolPartialChargeWriteFxn());
  mol.AddWriter(KxMolEnergyWriteFxn());
  mol.AddWriter(KxMolRadiiWriteFxn());
  mol.AddWriter(KxMolAtomPODWriteFxn());
  mol.AddWriter(KxMolBondPODWriteFxn());
  mol.AddWriter(KxMolFloatCoordWriteFxn());
  mol.AddWriter(KxMolDimensionWriteFxn());
  mol.AddWriter(KxMolRotorWriteFxn());
  mol.AddWriter(KxMolStyleWriteFxn());
  mol.AddWriter(KxMolKxGroupBaseWriteFxn());
  mol.AddWriter(KxMolKxGroupPODWriteFxn());
  mol.AddWriter(KxMolRxnComponentWriteFxn());
  KxBAddPrimaryScreenWriter(mol);
  mol.AddWriter(KxUnknownDataWriteFxn<KxMolBase>());
  h.AddWriter(mol, false);

  // The writer is owned here and deleted when this function returns, after it has been passed to
  // the handler by reference.
  const std::unique_ptr<KxCollectWriteFxn<KxMCMolBase>> mc(
      KxBMakeMCMolWriter(w.IsSet(kWriteGzipConfs), w.IsSet(kWriteZstdConfs), w.IsSet(kWriteFloatCompressedTorsions)));
  h.AddWriter(*mc, false);

  KxCollectWriteFxn<KxQMolBase> query("KxQMolBase", false, "gz");
  query.AddWriter(KxTransmogWriteFxn<KxQMolBase, KxMolBase>());
  query.AddWriter(KxQMolExprWriteFxn());
  query.AddWriter(KxUnknownDataWriteFxn<KxQMolBase>());
  h.AddWriter(query, false);
  h.AddWriter(KxExprWriteFxn(), false);
  KxBRegisterGridWritersByFlavor(h, w);
}

}  // namespace

// zstd wins over gzip when both are asked for: gzip and zstd both true give zstdKxMCMolBase. The
// writer is made with new, and the caller owns it.
KxCollectWriteFxn<KxMCMolBase>* KxBMakeMCMolWriter(bool gzip, bool zstd, bool floatCompressedTorsions) {
  using Writer = KxChem::KxMCMolCollectWriteFxn;
  KxCollectWriteFxn<KxMCMolBase>* writer = zstd   ? new Writer("zstdKxMCMolBase", true, "zstd")
                                           : gzip ? new Writer("zKxMCMolBase", true, "gz")
                                                  : new Writer("KxMCMolBase", false, "");
  writer->AddWriter(KxTransmogWriteFxn<KxMCMolBase, KxMolBase>());
  KxWriteOneFxn<KxMCMolBase> coords;
  // The torsion forms act only when every conformer carries torsion data;
  // the Cartesian forms take every molecule they leave.
  coords.AddWriter(KxChem::KxMCMolConfTorsionsDoubleCompressedWriteFxn());
  coords.AddWriter(KxChem::KxMCMolConfTorsionsDoubleWriteFxn());
  coords.AddWriter(KxChem::KxMCMolConfTorsionsHalfFloatCompressedWriteFxn());
  coords.AddWriter(KxChem::KxMCMolConfTorsionsHalfFloatWriteFxn());
  // The compressing float torsion writer is added only on request. The plain float one is always
  // added, and the three Cartesian writers end the list.
  if (floatCompressedTorsions) coords.AddWriter(KxChem::KxMCMolConfTorsionsCompressedWriteFxn());
  coords.AddWriter(KxChem::KxMCMolConfTorsionsWriteFxn());
  coords.AddWriter(KxChem::KxMCMolCartConfHalfFloatWriteFxn());
  coords.AddWriter(KxChem::KxMCMolCartConfDoubleWriteFxn());
  coords.AddWriter(KxChem::KxMCMolCartConfWriteFxn());
  writer->AddWriter(coords);
  writer->AddWriter(KxChem::KxMCMolConfSDDataWriteFxn());
  writer->AddWriter(KxChem::KxMCMolConfPDBDataWriteFxn());
  writer->AddWriter(KxChem::KxMCMolConfCIFBlockWriteFxn());
  writer->AddWriter(KxChem::KxMCMolConfPODWriteFxn());
  writer->AddWriter(KxChem::KxMCMolConfEnergyWriteFxn());
  writer->AddWriter(KxChem::KxMCMolConfDimensionWriteFxn());
  writer->AddWriter(KxChem::KxMCMolStyleWriteFxn());
  writer->AddWriter(KxChem::KxMCMolKxGroupBaseWriteFxn());
  writer->AddWriter(KxChem::KxMCMolKxGroupPODWriteFxn());
  writer->AddWriter(KxChem::KxMCMolRxnComponentWriteFxn());
  writer->AddWriter(KxUnknownDataWriteFxn<KxMCMolBase>());
  return writer;
}

bool KxBRegisterChemFunctorsByFlavor(KxBinaryIOHandler& handler, const char* readFlavor, const char* writeFlavor) {
  const KxBitVector r = FlavorBits(readFlavor);
  const KxBitVector w = FlavorBits(writeFlavor);
  if (r.IsSet(kReadMolecules)) AddMoleculeReaders(handler, r.IsSet(kReadKeepTorsions));
  // The KxBase generic-data writer needs both the molecule write bit and the generic-data write
  // bit.
  if (w.IsSet(kWriteMolecules) && w.IsSet(kWriteGenericData)) {
    KxCollectWriteFxn<KxBase> data("KxBase", false, "gz");
    data.AddWriter(KxBasePODWriteFxn());
    handler.AddWriter(data, false);
  }
  // Container, header, bit-vector, screen and annotation functors are registered whatever the
  // flavours; the function always returns true.
  AddContainerFunctors(handler);
  if (w.IsSet(kWriteMolecules)) AddMoleculeWriters(handler, w);
  if (r.IsSet(kReadMolecules)) KxBRegisterGridReadersByFlavor(handler, r);
  handler.AddReader(KxChem::KxBitVectorReadFxn(), false);
  handler.AddWriter(KxChem::KxBitVectorWriteFxn(), false);
  KxBRegisterDataFunctorPair<KxBitVector>(handler, "KxBaseKxBitVector");
  KxBRegisterScreenFunctors(handler);
  KxBRegisterAnnotationFunctors(handler);
  return true;
}

bool KxBRegisterChemFunctors(KxBinaryIOHandler& handler, bool compressed, bool zstd) {
  KxBitVector bits = FlavorBits(kKxBDefaultChemFlavor);
  // Uncompressed clears both conformer compression bits. Otherwise the chosen bit is set and the
  // other keeps its default-flavour value. The same text serves as both read and write flavour.
  if (!compressed) {
    bits.ClearBit(kWriteZstdConfs);
    bits.ClearBit(kWriteGzipConfs);
  } else if (!zstd) {
    bits.SetBit(kWriteGzipConfs);
  } else {
    bits.SetBit(kWriteZstdConfs);
  }
  std::string text;
  bits.ToString(text);
  return KxBRegisterChemFunctorsByFlavor(handler, text.c_str(), text.c_str());
}

bool KxBRegisterChemFunctorsKeepingTorsions(KxBinaryIOHandler& handler) {
  // The write text is taken before the keep-torsions bit is set, so only the read flavour carries
  // it. Writing uses gzip, not zstd.
  KxBitVector bits = FlavorBits(kKxBDefaultChemFlavor);
  bits.ClearBit(kWriteZstdConfs);
  bits.SetBit(kWriteGzipConfs);
  std::string write;
  bits.ToString(write);
  bits.SetBit(kReadKeepTorsions);
  std::string read;
  bits.ToString(read);
  return KxBRegisterChemFunctorsByFlavor(handler, read.c_str(), write.c_str());
}

// The default registration writes uncompressed conformers.
bool KxBDefaultChemInitializer(KxBinaryIOHandler& handler) { return KxBRegisterChemFunctors(handler, false, false); }

namespace {
// One place registers all three, since the order of static initialisers
// across files is not fixed.
const KxBInitializerRegistration grid_initializer(KxGridBinaryInitializer);
const KxBInitializerRegistration chem_initializer(KxBDefaultChemInitializer);
const KxBInitializerRegistration ring_dictionary_initializer(Kx2DRingDictionaryOptionsInitializer);
}  // namespace

// ---------------------------------------------------------------------------
// Weak stand-ins for the functors of folders above this one.

[[gnu::weak]] void KxBRegisterGridReadersByFlavor(KxBinaryIOHandlerBase&, const KxBitVector&) {}
// A strong definition linked in elsewhere replaces these weak ones. Until then they add no grid
// functors, and the initializers report success.
[[gnu::weak]] void KxBRegisterGridWritersByFlavor(KxBinaryIOHandlerBase&, const KxBitVector&) {}
[[gnu::weak]] bool KxGridBinaryInitializer(KxBinaryIOHandler&) { return true; }
[[gnu::weak]] bool Kx2DRingDictionaryOptionsInitializer(KxBinaryIOHandler&) { return true; }

}  // namespace KxSystem
