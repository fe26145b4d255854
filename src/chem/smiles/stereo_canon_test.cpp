#include "chem/smiles/stereo_canon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/perception/canonical_rank_test_util.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/smiles/smiles_write_test_util.h"
#include "chem/smiles/smiles_writer.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMolBase;

std::string Canonical(KxMolBase& mol, unsigned flavour = KxChem::KxSmilesDefaultFlavor) {
  kxtest::PrepareForSmiles(mol);
  std::string out;
  KxChem::KxGenerateSmiles(out, mol, flavour);
  return out;
}

// The canonical stereo SMILES of each record is the same whatever order its
// atoms and bonds were created in.
TEST(StereoCanon, CanonicalWhateverTheAtomOrder) {
  auto mols = kxtest::ReadV2000Records(kxtest::ReadFileBytes(kxtest::DataPath("smiles_write/zinc_200.sdf")));
  ASSERT_EQ(mols.size(), 200u);
  unsigned stereoItems = 0;
  for (size_t m = 0; m < mols.size(); ++m) {
    KxMolBase& mol = *mols[m];
    kxtest::PrepareForSmiles(mol);
    stereoItems += kxtest::AssignDrawnStereo(mol, m);
    const std::string ref = Canonical(mol);
    ASSERT_FALSE(ref.empty());
    for (uint64_t seed = 1; seed <= 10; ++seed) {
      std::vector<KxAtomBase*> image;
      auto copy = kxtest::ShuffledCopy(mol, seed, image);
      kxtest::CopyStereo(mol, *copy, image);
      EXPECT_EQ(Canonical(*copy), ref) << "record " << m << " (" << mol.GetTitle() << ") seed " << seed;
    }
  }
  EXPECT_GT(stereoItems, 100u);
}

// Symmetric molecules whose stereo leaves tied substituents: the labelling
// search must give one text for every input order.
TEST(StereoCanon, SymmetricStereoIsCanonical) {
  struct Case {
    const char* text;
    uint64_t stereoSeed;
  } cases[] = {
      {"CC1CCC(C)CC1", 1},         // 1,4-dimethylcyclohexane: ring-paired centres
      {"CC1CCC(C)CC1", 2},
      {"OC(C(O)C(O)=O)C(O)=O", 3},  // tartaric acid
      {"OC(C(O)C(O)=O)C(O)=O", 4},
      {"CC=CC=CC", 5},              // a symmetric diene
      {"CC=CC=CC", 6},
      {"CC(O)C(C)O.CC(O)C(C)O", 7},  // two copies of one chiral molecule
      {"ClC=CCl", 8},
      {"CC1CC(C)CC(C)C1", 9},
  };
  for (const Case& c : cases) {
    auto mol = kxtest::BuildMol(c.text);
    kxtest::PrepareForSmiles(*mol);
    kxtest::AssignDrawnStereo(*mol, c.stereoSeed);
    const std::string ref = Canonical(*mol);
    for (uint64_t seed = 1; seed <= 12; ++seed) {
      std::vector<KxAtomBase*> image;
      auto copy = kxtest::ShuffledCopy(*mol, seed, image);
      kxtest::CopyStereo(*mol, *copy, image);
      EXPECT_EQ(Canonical(*copy), ref) << c.text << " stereo " << c.stereoSeed << " seed " << seed;
    }
  }
}

}  // namespace

namespace {

// Stereo on every atom with three or more neighbours, tetrahedral values
// alternating with the atom index.
void StereoEverywhere(KxMolBase& mol) {
  for (KxAtomBase* a : kxtest::AtomsOf(mol)) {
    std::vector<KxAtomBase*> nbrs;
    for (KxChem::KxBondBase* b : kxtest::BondsOf(mol)) {
      if (b->GetNbr(a)) nbrs.push_back(b->GetNbr(a));
    }
    if (nbrs.size() == 3 || nbrs.size() == 4)
      a->SetStereo(nbrs, KxChem::KxStereo::Tetra, a->GetIdx() % 2 ? KxChem::KxStereo::Right : KxChem::KxStereo::Left);
  }
}

// Highly symmetric skeletons, with and without stereo on every centre,
// finish within the search budget and give one text for every input order.
TEST(StereoCanon, SymmetricSkeletonsInBoundedTime) {
  std::vector<std::pair<uint32_t, uint32_t>> grid;
  for (uint32_t r = 0; r < 10; ++r)
    for (uint32_t c = 0; c < 10; ++c) {
      if (c + 1 < 10) grid.push_back({r * 10 + c, r * 10 + c + 1});
      if (r + 1 < 10) grid.push_back({r * 10 + c, (r + 1) * 10 + c});
    }
  struct Case {
    const char* name;
    std::unique_ptr<KxMolBase> mol;
  };
  Case cases[] = {{"fullerene", kxtest::Fullerene60()},
                  {"dodecahedrane", kxtest::Dodecahedrane()},
                  {"grid", kxtest::Carbons(100, grid)}};
  for (Case& c : cases) {
    for (bool stereo : {false, true}) {
      std::vector<KxAtomBase*> unused;
      auto mol = kxtest::ShuffledCopy(*c.mol, 99, unused);
      if (stereo) StereoEverywhere(*mol);
      const std::string ref = Canonical(*mol);
      ASSERT_FALSE(ref.empty()) << c.name;
      if (stereo) {
        EXPECT_NE(ref.find('@'), std::string::npos) << c.name;
      }
      for (uint64_t seed = 1; seed <= 3; ++seed) {
        std::vector<KxAtomBase*> image;
        auto copy = kxtest::ShuffledCopy(*mol, seed, image);
        kxtest::CopyStereo(*mol, *copy, image);
        const std::string got = Canonical(*copy);
        // Without stereo every tie is a symmetry and tie breaking is
        // canonical; with stereo the search decides.
        EXPECT_EQ(got, ref) << c.name << (stereo ? " with stereo" : "") << " seed " << seed;
      }
    }
  }
}

}  // namespace
