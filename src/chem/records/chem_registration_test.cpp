/*
 * Tests the molecule functor registration: the order in which readers and writers sit in a
 * handler, how a read flavour without bit 1 leaves molecule records unread, the tag and
 * compression the multi-conformer writer picks from its flags, and what the default initialisers
 * register. ReaderList and WriterTags flatten a handler's functors into one text, so a whole order
 * is checked with a single comparison.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binaryio/functor_templates.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/chem_registration.h"
#include "chem/records/records_test_util.h"
#include "system/compress.h"

namespace {

using namespace KxChem;
using KxSystem::KxBinaryIOHandler;

// "tag:type" of each reader (writer) for the classes the molecule
// registration serves, in registration order.
std::string ReaderList(KxBinaryIOHandler& h) {
  // Only readers whose type is one of the two molecule hashes are listed, M for KxMolBase and C
  // for KxMCMolBase, so readers of other classes never shift the expected text.
  std::string out;
  std::unique_ptr<KxSystem::KxIterBase<KxSystem::KxReadFxnBase>> it(h.GetReaders());
  for (; it->IsValid(); it->Next()) {
    const uint64_t t = it->Current().GetType();
    // A null kind marks a reader of any other class, which the next line skips.
    const char* kind = t == KxMolTypeHashes::MolBase ? "M" : t == KxMolTypeHashes::MCMolBase ? "C" : nullptr;
    if (kind) out += std::string(it->Current().GetTagName()) + ":" + kind + " ";
  }
  return out;
}

// Unlike ReaderList, every writer is listed whatever its class, each followed by one space.
std::string WriterTags(KxBinaryIOHandler& h) {
  std::string out;
  std::unique_ptr<KxSystem::KxIterBase<KxSystem::KxWriteFxnBase>> it(h.GetWriters());
  for (; it->IsValid(); it->Next()) out += std::string(it->Current().GetTagName()) + " ";
  return out;
}

// The order is compared in full because a handler takes the first functor that matches; moving one
// registration changes which reader wins. Tags such as KxStyleList2 and KxGroup appear once for
// each class, since each class has its own reader.
TEST(ChemRegistration, ReadersAndWritersInRegistrationOrder) {
  KxBinaryIOHandler h;
  ASSERT_TRUE(KxSystem::KxBRegisterChemFunctors(h, false, false));
  EXPECT_EQ(ReaderList(h),
            "KxMolBase:M KxMolTitle:M KxMolCT:M KxMolFloatCoord:M KxMolAtomNames:M KxMolAtomTypes:M "
            "KxMolAtomIntType:M KxMolBondIntType:M KxMolResidueV3:M KxMolResidueV2:M KxMolResidue:M "
            "KxMolPartialCharge:M KxMolEnergy:M KxMolRadii:M KxMolDimension:M KxMolRotor:M KxBasePOD:M "
            "KxMolSDData:M KxMolPDBData:M KxMolCIFBlock:M KxAtomPOD:M KxBondPOD:M KxStyleList2:M KxGroup:M "
            "KxGroupPOD:M KxMolRxnComponent:M KxBase:M KxPrimarySubSearchScreen:M KxMCMolCartConf:C "
            "KxMCMolCartConfHalfFloat:C KxMCMolCartConfDouble:C KxMCMolBase:C zKxMCMolBase:C zstdKxMCMolBase:C "
            "KxConfPOD:C KxConfSDData:C KxConfPDBData:C KxConfCIFBlock:C KxConfEnergy:C KxConfDimension:C "
            "KxStyleList2:C KxGroup:C KxGroupPOD:C KxMolRxnComponent:C KxConfTorsion:C KxConfTorsionHalfFloat:C "
            "KxConfTorsionDouble:C KxConfTorsionCompressed:C KxConfTorsionHalfFloatCompressed:C "
            "KxConfTorsionDoubleCompressed:C KxMolBase:C ");
  EXPECT_EQ(WriterTags(h), "KxBase KxContainer KxHeader KxMolBase KxMCMolBase KxQMolBase KxExprBase KxIntGrid KxIntMultiGrid "
            "KxFloatGrid KxFloatMultiGrid KxFloatMultiGrid KxBitVector KxSubSearchScreen KxAnnotation ");
}

// The writer uses the default flavour and the reader the same flavour without bit 1. The read
// still reports success, but no molecule reader takes the record, so the molecule stays without
// atoms and the record is kept as "KxUnknownKxBData" data.
TEST(ChemRegistration, ReadFlavorWithoutBitOneKeepsMoleculesAsUnknownRecords) {
  KxBinaryIOHandler writer, reader;
  KxSystem::KxBRegisterChemFunctors(writer, false, false);
  KxSystem::KxBRegisterChemFunctorsByFlavor(reader, "0000F87C", "0000F87E");
  auto mol = kxtest_records::FromSmiles("CC");
  KxSystem::KxBScratchOut out;
  ASSERT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), *mol, writer));
  const std::string bytes(out.Bytes());
  KxPlatform::kxisstream in;
  in.open(bytes.data(), bytes.size(), false);
  auto back = kxtest_records::NewMol();
  ASSERT_EQ(KxSystem::KxBReadObject<KxMolBase>(in, *back, reader), KxSystem::KxBSuccess);
  EXPECT_EQ(back->NumAtoms(), 0u);
  EXPECT_TRUE(back->HasData("KxUnknownKxBData"));
}

// The multi-conformer writer's tag and compression follow the flags; zstd
// takes precedence over gzip.
TEST(ChemRegistration, MultiConformerWriterForms) {
  // Each case gives the expected first byte of the record and the method needed to decompress its
  // payload; a null method means the payload is read as it stands.
  struct Case { bool gzip, zstd; uint8_t id; const char* method; };
  const Case cases[] = {{false, false, 11, nullptr}, {true, false, 34, "gz"}, {true, true, 55, "zstd"},
                        {false, true, 55, "zstd"}};
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(1));
  mc->SetDimension(2);
  KxBinaryIOHandler h;
  KxSystem::KxBRegisterChemFunctors(h, false, false);
  for (const Case& c : cases) {
    // KxBMakeMCMolWriter hands ownership to the caller, so each writer is held by a unique_ptr and
    // freed at the end of its case.
    std::unique_ptr<KxSystem::KxCollectWriteFxn<KxMCMolBase>> w(KxSystem::KxBMakeMCMolWriter(c.gzip, c.zstd, false));
    KxSystem::KxBScratchOut out;
    ASSERT_TRUE(w->Write(out.Stream(), *mc, h));
    const std::string record(out.Bytes());
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(static_cast<uint8_t>(record[0]), c.id);
    std::string payload = kxtest_records::PayloadOf(record);
    if (c.method) {
      std::string plain;
      ASSERT_TRUE(KxPlatform::KxDecompressBuffer(plain, payload.data(), payload.size(), c.method));
      payload = plain;
    }
    // After any decompression, the payload's first byte is compared with 10, so all forms carry
    // the same molecule part at the front.
    EXPECT_EQ(payload[0], 10) << "the molecule part first";
  }
}

TEST(ChemRegistration, DefaultInitializersRegisterMoleculeReaders) {
  KxBinaryIOHandler h;
  KxSystem::KxBRunDefaultInitializers(h);
  for (const char* tag : {"KxMCMolBase", "zKxMCMolBase", "zstdKxMCMolBase"})
    EXPECT_NE(h.FindReader(tag, KxMolTypeHashes::MCMolBase), nullptr) << tag;
  EXPECT_NE(h.FindReader("KxMolBase", KxMolTypeHashes::MolBase), nullptr);
  // The default initialiser registers the plain flavour, so the first writer found for
  // multi-conformer molecules has the uncompressed tag.
  EXPECT_STREQ(h.FindWriter(KxMolTypeHashes::MCMolBase)->GetTagName(), "KxMCMolBase");
  // The grid initialiser runs before the molecule one.
  const std::string writers = WriterTags(h);
  // rfind with position 0 can only match at the start, so this checks that the writer text begins
  // with the grid writer's tag.
  EXPECT_EQ(writers.rfind("KxZarbGrid ", 0), 0u) << writers;
}

}  // namespace
