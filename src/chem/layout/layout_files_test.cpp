// Real molecules from files written elsewhere: every one laid out with
// finite coordinates and sensible bonds, and its stereo surviving an SD
// record drawn on the new layout (written, read back, same canonical stereo
// SMILES).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/layout/layout.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/depiction_checks.h"
#include "chem/perception/chirality.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace {

using namespace KxChem;

// Stereo written on atoms or bonds that cannot carry it (a double bond with
// two like ends, say) does not survive any SD record; it is dropped here so
// that only real stereo is compared.
void DropStereoThatCannotStand(KxMolBase& mol) {
  KxPerceiveChirality(mol, false);
  std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    KxBondBase& b = bonds->Current();
    if (!b.HasStereoSpecified(KxBondStereoTag) || b.IsChiral()) continue;
    KxAtomBase* x = nullptr;
    KxAtomBase* y = nullptr;
    std::unique_ptr<KxIterBase<KxAtomBase>> bi(b.GetBgn()->GetAtoms());
    for (; bi->IsValid() && !x; bi->Next())
      if (bi->CurrentPtr() != b.GetEnd()) x = bi->CurrentPtr();
    std::unique_ptr<KxIterBase<KxAtomBase>> ei(b.GetEnd()->GetAtoms());
    for (; ei->IsValid() && !y; ei->Next())
      if (ei->CurrentPtr() != b.GetBgn()) y = ei->CurrentPtr();
    if (x && y) b.SetStereo({x, y}, KxStereo::CisTrans, 0);
  }
}

// The molecule through an SD record (its own drawing kept when it has one),
// as canonical stereo SMILES.
std::string SdRoundTrip(const KxMolBase& mol, std::string* record = nullptr) {
  const std::string sdf = KxWriteMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), false, mol);
  if (record) *record = sdf;
  std::unique_ptr<KxMolBase> back(KxNewMolBase(KxMolBaseType::Graph));
  if (!KxReadMolFromBuffer(*back, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false, sdf)) return "(unread)";
  return KxGenerateSmiles(*back, 125);
}

struct Figures {
  size_t molecules = 0, stereoSame = 0;
};

Figures CheckFile(const std::string& name) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  Figures f;
  kxmolistream in;
  EXPECT_TRUE(in.open(kxtest::DataPath(name).c_str())) << name;
  KxGraphMol holder(KxMolBaseType::Graph);
  while (KxReadMolecule(in, holder.Get())) {
    KxMolBase& mol = holder.Get();
    if (mol.NumAtoms() == 0) continue;
    ++f.molecules;
    DropStereoThatCannotStand(mol);
    const std::string want = KxGenerateSmiles(mol, 125);
    std::unique_ptr<KxMolBase> copy(KxNewMolBase(mol, KxMolBaseType::Graph));
    EXPECT_TRUE(KxGenerate2DCoordinates(*copy, false)) << want;
    EXPECT_EQ(copy->GetDimension(), 2u);
    std::unique_ptr<KxIterBase<KxBondBase>> bonds(copy->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      double p[3], q[3];
      copy->GetCoords(bonds->Current().GetBgn(), p);
      copy->GetCoords(bonds->Current().GetEnd(), q);
      const double d = std::hypot(p[0] - q[0], p[1] - q[1]);
      // Bridged systems without a template are drawn as polygons whose
      // closing bonds may come out long; none may collapse.
      EXPECT_TRUE(std::isfinite(d) && d > 0.3) << want << " bond length " << d;
    }
    const std::string got = SdRoundTrip(mol);
    if (got == want)
      ++f.stereoSame;
    else
      ADD_FAILURE() << "stereo changed through SD: " << want << " -> " << got;
  }
  return f;
}

TEST(LayoutFiles, RealMoleculesLayOutAndKeepTheirStereo) {
  for (const char* name : {"smiles/cdk_drugs.smi", "smiles/obabel_nci.smi"}) {
    const Figures f = CheckFile(name);
    EXPECT_GT(f.molecules, 100u) << name;
    EXPECT_EQ(f.stereoSame, f.molecules) << name;
  }
}

// The drawings of thousands of real molecules, mostly drug-sized, as one
// digest of every coordinate's bits per file: a change of the layout that
// was meant to leave these drawings alone (a faster search in large
// layouts, say) must leave every bit. A change meant to redraw them
// updates the figures.
TEST(LayoutFiles, DrawingsOfFixtureSetsStayBitForBit) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  struct Set {
    const char* name;
    size_t molecules;
    uint64_t digest;
  };
  const Set sets[] = {
      {"smiles/obabel_cansmi-roundtrip.smi", 4241, 0x8d4a067feec28e4full},
      {"smiles/obabel_nci.smi", 1005, 0x6e33945b442d1026ull},
      {"smiles/rdkit_zinc.frags.500.q.smi", 500, 0xfe059e57d9b151afull},
      {"smiles/cdk_drugs.smi", 141, 0xe1662bc2e3788e97ull},
  };
  for (const Set& set : sets) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(set.name).c_str())) << set.name;
    KxGraphMol holder(KxMolBaseType::Graph);
    size_t molecules = 0;
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    while (KxReadMolecule(in, holder.Get())) {
      KxMolBase& mol = holder.Get();
      ++molecules;
      if (!KxGenerate2DCoordinates(mol, false)) digest = (digest ^ 0xFFu) * 1099511628211ull;
      std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
      for (; it->IsValid(); it->Next()) {
        double p[3] = {0, 0, 0};
        mol.GetCoords(&it->Current(), p);
        unsigned char bytes[2 * sizeof(double)];
        std::memcpy(bytes, p, sizeof bytes);
        for (const unsigned char byte : bytes) digest = (digest ^ byte) * 1099511628211ull;
      }
    }
    EXPECT_EQ(molecules, set.molecules) << set.name;
    EXPECT_EQ(digest, set.digest) << set.name << std::hex << " digest 0x" << digest;
  }
}

// Double bonds in large fused rings: a ring template draws its skeleton in
// one shape whatever the E/Z. The layout call itself must show the stored
// E/Z, and the SD record written from that drawing must keep it.
TEST(LayoutFiles, RingDoubleBondsAreDrawnAsStored) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("smiles/ring_ez.smi").c_str()));
  KxGraphMol holder(KxMolBaseType::Graph);
  size_t count = 0;
  while (KxReadMolecule(in, holder.Get())) {
    KxMolBase& mol = holder.Get();
    ++count;
    const std::string want = KxGenerateSmiles(mol, 125);
    ASSERT_TRUE(KxGenerate2DCoordinates(mol, false)) << want;
    EXPECT_TRUE(KxHasCorrectBondStereoDepiction(mol)) << want;
    EXPECT_EQ(SdRoundTrip(mol), want);
  }
  EXPECT_EQ(count, 16u);
}

// A drawing made by a layout call of its own is wedged by the writer as one
// it makes itself; wedges of an earlier drawing do not outlive a new one.
TEST(LayoutFiles, SeparateLayoutIsWedged) {
  for (const char* smiles : {"N[C@@H](C)C(=O)O", "N[C@H](C)C(=O)O", "C[C@H]1CC[C@@H](O)CC1"}) {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    ASSERT_TRUE(KxSmilesToMol(*mol, smiles));
    const std::string want = KxGenerateSmiles(*mol, 125);
    ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
    std::string record;
    EXPECT_EQ(SdRoundTrip(*mol, &record), want);
    // bond lines of the V2000 block: stereo field at columns 10-12
    unsigned marks = 0;
    for (size_t pos = 0; (pos = record.find('\n', pos)) != std::string::npos;) {
      ++pos;
      const std::string line = record.substr(pos, record.find('\n', pos) - pos);
      if (line.size() == 21 && line[11] != '0') ++marks;
    }
    EXPECT_GT(marks, 0u) << smiles;
    // Read back with its wedges, laid out afresh: the old marks would
    // contradict the new drawing.
    std::unique_ptr<KxMolBase> back(KxNewMolBase(KxMolBaseType::Graph));
    ASSERT_TRUE(KxReadMolFromBuffer(*back, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false, record));
    std::unique_ptr<KxIterBase<KxAtomBase>> it(back->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      float p[3];
      back->GetCoords(&it->Current(), p);
      p[0] = -p[0];  // the mirror image: every old wedge now reads the other way
      back->SetCoords(&it->Current(), p);
    }
    ASSERT_TRUE(KxGenerate2DCoordinates(*back, false));
    EXPECT_EQ(SdRoundTrip(*back), want) << smiles;
  }
}

}  // namespace
