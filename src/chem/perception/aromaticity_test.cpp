#include "chem/perception/aromaticity.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Mol = std::unique_ptr<KxMolBase>;
using kxtest::AtomsOf;
using kxtest::BondsOf;

// '1' per aromatic atom in GetAtoms order, then '|', then one per bond.
std::string AromaticPattern(const KxMolBase& mol) {
  std::string out;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) out += it->Current().IsAromatic() ? '1' : '0';
  }
  out += '|';
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) out += it->Current().IsAromatic() ? '1' : '0';
  return out;
}

// Whether every ring atom and ring bond is aromatic (true) or none is
// (false); anything else fails the test.
bool RingsAromatic(const KxMolBase& mol, const std::string& what) {
  unsigned yes = 0, no = 0;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& a = it->Current();
      if (!a.IsInRing()) {
        EXPECT_FALSE(a.IsAromatic()) << what;
        continue;
      }
      (a.IsAromatic() ? yes : no)++;
    }
  }
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& b = it->Current();
    if (b.IsInRing()) (b.IsAromatic() ? yes : no)++;
    else EXPECT_FALSE(b.IsAromatic()) << what;
  }
  EXPECT_TRUE(yes == 0 || no == 0) << what << ": partly aromatic " << AromaticPattern(mol);
  return yes != 0;
}

TEST(AromaticityModels, TableOfRingsUnderEveryModel) {
  struct Case {
    const char* name;
    const char* text;
    const char* models;  // aromatic under Daylight, Quorvel, Tripos, MMFF, MDL
  };
  const Case cases[] = {
      {"benzene", "C1=CC=CC=C1", "11111"},
      {"pyridine", "C1=CC=NC=C1", "11111"},
      {"pyrrole", "C1=CC=CN1", "11010"},
      {"furan", "C1=CC=CO1", "11010"},
      {"thiophene", "C1=CC=CS1", "11010"},
      {"tellurophene", "C1=CC=C[Te]1", "01000"},
      {"2-pyridone", "O=C1C=CC=CN1", "11000"},
      {"cyclopentadienide", "[CH-]1C=CC=C1", "11000"},
      {"tropylium", "[CH+]1C=CC=CC=C1", "11000"},
      {"p-benzoquinone", "O=C1C=CC(=O)C=C1", "00000"},
      {"cyclooctatetraene", "C1=CC=CC=CC=C1", "00000"},
      {"naphthalene", "C1=CC=C2C=CC=CC2=C1", "11111"},
      {"pyridinium", "C1=CC=[NH+]C=C1", "11111"},
      {"pyridine N-oxide", "[O-][N+]1=CC=CC=C1", "11111"},
      // No allowed ring atom at all, or none left once dead ends are pruned.
      {"cyclohexane", "C1CCCCC1", "00000"},
      {"1,3-cyclohexadiene", "C1=CC=CCC1", "00000"},
      // Allowed atoms on a ring of up to 6 atoms only, not qualifying.
      {"cyclobutadiene", "C1=CC=C1", "00000"},
  };
  for (const Case& c : cases) {
    for (unsigned model = 1; model <= 5; ++model) {
      const Mol mol = kxtest::BuildMol(c.text);
      ASSERT_TRUE(KxAssignAromaticFlags(*mol, model, true, 0, false));
      EXPECT_EQ(RingsAromatic(*mol, c.name), c.models[model - 1] == '1') << c.name << " model " << model;
      EXPECT_EQ(KxGetAromaticModel(*mol), model);
      EXPECT_TRUE(mol->HasPerceived(KxPerceived::Aromaticity | KxPerceived::Rings));
    }
  }
}

TEST(AromaticityModels, AzulenePerimeterWithoutTheFusionBond) {
  const Mol mol = kxtest::BuildMol("C1=CC=C2C=CC=C2C=C1");
  KxAssignAromaticFlags(*mol, KxAroModel::Quorvel, true, 0, false);
  // Atoms all aromatic; of the bonds only the fusion bond (the ring-2
  // closure, created ninth) is not.
  EXPECT_EQ(AromaticPattern(*mol), "1111111111|11111110111");
}

TEST(AromaticityModels, PatternsUnderTheDefaultAndTheMdlLimit) {
  struct Case {
    const char* name;
    const char* text;
    std::string quorvel;  // AromaticPattern with no limit
    std::string mdl;      // and under MDL with limit 10
  };
  const std::string benzene = "111111", cot = "00000000", annulene(14, '1'), none14(14, '0');
  const Case cases[] = {
      // Benzene, a chain bond, cyclooctatetraene, a chain bond, [14]annulene:
      // each ring decided on its own.
      {"separate rings", "C1=CC=CC=C1C2=CC=CC=CC=C2C3=CC=CC=CC=CC=CC=CC=C3",
       benzene + cot + annulene + "|" + benzene + "0" + cot + "0" + annulene,
       benzene + cot + none14 + "|" + benzene + "0" + cot + "0" + none14},
      // Two eight-membered rings on one bond: neither ring qualifies (8
      // electrons), the 14-atom perimeter does; the fusion bond (the ring-1
      // closure, made eighth) stays out.
      {"fused perimeter", "C12=CC=CC=CC=C1C=CC=CC=C2", "11111111111111|111111101111111",
       "00000000000000|000000000000000"},
  };
  for (const Case& c : cases) {
    const Mol wide = kxtest::BuildMol(c.text);
    KxAssignAromaticFlags(*wide, KxAroModel::Quorvel, true, 0, false);
    EXPECT_EQ(AromaticPattern(*wide), c.quorvel) << c.name;
    const Mol mdl = kxtest::BuildMol(c.text);
    KxAssignAromaticFlags(*mdl, KxAroModel::MDL, true, 10, false);
    EXPECT_EQ(AromaticPattern(*mdl), c.mdl) << c.name;
  }
}

TEST(AromaticityModels, AnnuleneNeedsTheRingSizeLimit) {
  const char* annulene = "C1=CC=CC=CC=CC=CC=CC=CC=CC=C1";
  const Mol wide = kxtest::BuildMol(annulene);
  KxAssignAromaticFlags(*wide, KxAroModel::Quorvel, true, 0, false);
  EXPECT_TRUE(RingsAromatic(*wide, "[18]annulene, no limit"));
  const Mol mdl = kxtest::BuildMol(annulene);
  KxAssignAromaticFlags(*mdl, KxAroModel::MDL, true, 10, false);
  EXPECT_FALSE(RingsAromatic(*mdl, "[18]annulene, limit 10"));
}

TEST(AromaticityModels, ExocyclicDoubleBondsExcludeUnderTheFlavourCall) {
  // Ring A counts six electrons, but two of its atoms keep their double
  // bonds in ring B, which is not aromatic.
  const char* text = "C1=CC=CC2=CCCC=C12";
  const Mol plain = kxtest::BuildMol(text);
  KxAssignAromaticFlags(*plain, KxAroModel::Quorvel, true, 0, false);
  EXPECT_EQ(AromaticPattern(*plain), "1111100001|11110000011");
  const Mol mmff = kxtest::BuildMol(text);
  KxAssignAromaticFlags(*mmff, KxAroModel::MMFF, true, 6, true);
  EXPECT_EQ(AromaticPattern(*mmff), "0000000000|00000000000");
}

TEST(AromaticityState, RepeatedCallsKeepFlagsAndModelZeroClears) {
  const Mol mol = kxtest::BuildMol("CC1=CC=CC=C1");
  const std::vector<KxAtomBase*> atoms = AtomsOf(*mol);
  atoms[0]->SetAromatic(true);  // the methyl: not found, kept without clearFirst
  KxAssignAromaticFlags(*mol, KxAroModel::Quorvel, false, 0, false);
  EXPECT_EQ(AromaticPattern(*mol), "1111111|0111111");

  atoms[2]->SetAromatic(false);
  KxAssignAromaticFlags(*mol, KxAroModel::Quorvel, true, 0, false);  // same model: nothing redone
  EXPECT_FALSE(atoms[2]->IsAromatic());
  EXPECT_TRUE(atoms[0]->IsAromatic());

  KxAssignAromaticFlags(*mol, KxAroModel::None, true, 0, false);
  EXPECT_EQ(AromaticPattern(*mol), "0000000|0000000");
  EXPECT_EQ(KxGetAromaticModel(*mol), 0u);
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::Aromaticity));

  KxAssignAromaticFlags(*mol, KxAroModel::Daylight, true, 0, false);  // another model perceives again
  EXPECT_EQ(AromaticPattern(*mol), "0111111|0111111");
  atoms[2]->SetAromatic(false);
  atoms[0]->SetFormalCharge(0);  // an edit clears flag 2
  KxAssignAromaticFlags(*mol, KxAroModel::Daylight, true, 0, false);
  EXPECT_TRUE(atoms[2]->IsAromatic());

  mol->SetPerceived(KxPerceived::Chirality | KxPerceived::Hybridization, true);
  KxClearAromaticFlags(*mol);
  EXPECT_EQ(AromaticPattern(*mol), "0000000|0000000");
  EXPECT_EQ(KxGetAromaticModel(*mol), 0u);
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::Hybridization));
  KxAssignAromaticFlags(*mol, KxAroModel::Daylight, true, 0, false);
  EXPECT_FALSE(mol->HasPerceived(KxPerceived::Chirality | KxPerceived::Hybridization));
  EXPECT_TRUE(atoms[2]->IsAromatic());
}

TEST(AromaticityState, NoRingsClearsEverythingAndInvalidModelOnlyWarns) {
  const Mol chain = kxtest::BuildMol("CC=CC");
  AtomsOf(*chain)[1]->SetAromatic(true);
  KxAssignAromaticFlags(*chain, KxAroModel::Daylight, false, 0, false);
  EXPECT_EQ(AromaticPattern(*chain), "0000|000");
  EXPECT_TRUE(chain->HasPerceived(KxPerceived::Aromaticity));
  EXPECT_EQ(KxGetAromaticModel(*chain), 1u);

  // A model from a file's flavor must not end the process.
  const Mol mol = kxtest::BuildMol("C1=CC=CC=C1");
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxAssignAromaticFlags(*mol, 6, true, 0, false));
  EXPECT_FALSE(KxAssignAromaticFlags(*mol, 0xFFFFFFFFu, true, 0, false));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: KxAssignAromaticFlags() called with an invalid aromaticity model value: 6",
                             "Warning: KxAssignAromaticFlags() called with an invalid aromaticity model value: "
                             "4294967295"}));
  EXPECT_FALSE(mol->HasPerceived(KxPerceived::Aromaticity));
  EXPECT_EQ(AromaticPattern(*mol), "000000|000000");
}

// Carbons (hydrogens up to valence 4) on a rows x cols square grid.
Mol CarbonGrid(unsigned rows, unsigned cols, unsigned z = 6) {
  Mol mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> a;
  for (unsigned i = 0; i < rows * cols; ++i) a.push_back(mol->NewAtom(i == 0 ? z : 6));
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < cols; ++c) {
      if (c + 1 < cols) mol->NewBond(a[r * cols + c], a[r * cols + c + 1], 1);
      if (r + 1 < rows) mol->NewBond(a[r * cols + c], a[(r + 1) * cols + c], 1);
    }
  for (KxAtomBase* atom : a) atom->SetImplicitHCount(4 - atom->GetExplicitDegree());
  return mol;
}

// A ring of n (even) carbons with alternating double bonds.
Mol Annulene(unsigned n) {
  std::string text = "C1=C";
  for (unsigned i = 0; i + 2 < n / 2; ++i) text += "C=C";
  return kxtest::BuildMol(text + "C=C1");
}

TEST(GridGuard, SquareCarbonGridsOnly) {
  EXPECT_TRUE(KxIsGridShapedMolecule(*CarbonGrid(11, 11)));
  EXPECT_TRUE(KxIsGridShapedMolecule(*CarbonGrid(12, 12)));
  EXPECT_FALSE(KxIsGridShapedMolecule(*CarbonGrid(10, 12)));  // 120 atoms
  EXPECT_FALSE(KxIsGridShapedMolecule(*CarbonGrid(11, 11, 7)));
  EXPECT_FALSE(KxIsGridShapedMolecule(*CarbonGrid(8, 16)));   // 128 atoms, not square

  const Mol grid = CarbonGrid(11, 11);
  const Mol ring = kxtest::BuildMol("C1CCCCC1");
  const Mol chain = kxtest::BuildMol("CCCC");
  KxFindRingAtomsAndBonds(*ring);
  KxFindRingAtomsAndBonds(*chain);
  kxtest::StderrCapture err;
  EXPECT_TRUE(KxSkipGridRingSubSearch(*grid, *ring));
  EXPECT_FALSE(KxSkipGridRingSubSearch(*grid, *chain));
  EXPECT_FALSE(KxSkipGridRingSubSearch(*ring, *ring));
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: Skipping subsearch for ring in 2D grid shaped molecule"});
}

TEST(RingSizeBound, BoundsAndDensity) {
  struct Case {
    const char* name;
    Mol mol;
    unsigned limit;
    unsigned bound;
    bool dense;
  };
  Case cases[] = {
      {"benzene", kxtest::BuildMol("C1=CC=CC=C1"), 50, 6, false},
      {"11 x 11 grid", CarbonGrid(11, 11), 121, 30, true},
      {"10 x 6 grid", CarbonGrid(10, 6), 60, 30, true},                   // 45 rings
      {"2 x 26 ladder", CarbonGrid(2, 26), 100, 50, true},                // 25 rings
      {"60-ring", Annulene(60), 100, 60, false},                          // one ring
      {"cubane and benzene", kxtest::BuildMol("C12C3C4C1C5C2C3C45.C1=CC=CC=C1"), 50, 14, true},                      // 18 / 14 overall, cubane 1.5
      {"two adamantanes", kxtest::BuildMol("C1C2CC3CC1CC(C2)C3.C1C2CC3CC1CC(C2)C3"), 50, 20, false},
      {"naphthalene", kxtest::BuildMol("C1=CC=C2C=CC=CC2=C1"), 50, 10, false},
  };
  for (Case& c : cases) {
    KxFindRingAtomsAndBonds(*c.mol);
    EXPECT_EQ(KxGetAromaticRingSizeBound(*c.mol, c.limit), c.bound) << c.name;
    EXPECT_EQ(KxIsDenseRingSystem(*c.mol), c.dense) << c.name;
  }
}

TEST(AromaticityScale, LargeRingsAndGridsFinish) {
  // A 100,000-atom ring of alternating double bonds: 0 electrons mod 4, so
  // the walk goes all the way round before giving up.
  Mol ring(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> a;
  const unsigned n = 100000;
  for (unsigned i = 0; i < n; ++i) a.push_back(ring->NewAtom(6));
  for (unsigned i = 0; i < n; ++i) ring->NewBond(a[i], a[(i + 1) % n], i % 2 == 0 ? 2 : 1);
  for (KxAtomBase* atom : a) atom->SetImplicitHCount(1);
  KxAssignAromaticFlags(*ring, KxAroModel::Quorvel, true, 0, false);
  EXPECT_FALSE(a[0]->IsAromatic());
  // 4n + 2 atoms: aromatic.
  const Mol macro = Annulene(50);
  KxAssignAromaticFlags(*macro, KxAroModel::Daylight, true, 0, false);
  EXPECT_TRUE(RingsAromatic(*macro, "[50]annulene"));

  const Mol grid = CarbonGrid(11, 11);
  KxAssignAromaticFlags(*grid, KxAroModel::Quorvel, true, 0, false);
  EXPECT_FALSE(RingsAromatic(*grid, "saturated grid"));
}

TEST(AromaticityScale, NitrogenSheetsKeepTheRingsOfTheFullWalk) {
  // Two honeycomb sheets of 896 atoms, a tenth of them nitrogens placed at
  // random, as the XYZ read gave their bond orders. Their large-ring passes
  // (limit 30) walk into nitrogens that no qualifying ring passes, where
  // the walks are cut short by the electron sums and by the bonds found
  // without a ring; the patterns are those of the exhaustive walk.
  std::istringstream lines(kxtest::ReadFileBytes(kxtest::DataPath("aromaticity/nitrogen_sheets.txt")));
  unsigned sheets = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    const Mol mol(KxNewMolBase(KxMolBaseType::Graph));
    ASSERT_TRUE(KxParseSmiles(*mol, line.substr(0, tab), false, false));
    KxClearAromaticFlags(*mol);
    KxAssignAromaticFlags(*mol, KxAroModel::Quorvel, true, 0, false);
    EXPECT_EQ(AromaticPattern(*mol), line.substr(tab + 1)) << "sheet " << sheets;
    ++sheets;
  }
  EXPECT_EQ(sheets, 2u);
}

TEST(AromaticityModels, SameResultOnEveryMoleculeClass) {
  // Compact and multi-conformer atoms are walked through their iterators.
  const Mol graph = kxtest::BuildMol("C1=CC=C2C=CC=C2C=C1.C1=CC=CN1CC1CCCCC1");
  KxAssignAromaticFlags(*graph, KxAroModel::Quorvel, true, 0, false);
  const std::string expected = AromaticPattern(*graph);
  for (unsigned type : {KxMolBaseType::Compact, KxMolBaseType::Graph}) {
    const Mol copy(KxNewMolBase(*graph, type));
    copy->ResetPerceived();
    KxClearAromaticFlags(*copy);
    KxAssignAromaticFlags(*copy, KxAroModel::Quorvel, true, 0, false);
    EXPECT_EQ(AromaticPattern(*copy), expected) << "type " << type;
  }
  const std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*graph, KxMCMolBaseType::Float));
  mc->ResetPerceived();
  KxClearAromaticFlags(*mc);
  KxAssignAromaticFlags(*mc, KxAroModel::Quorvel, true, 0, false);
  EXPECT_EQ(AromaticPattern(*mc), expected);
}

}  // namespace
}  // namespace KxChem
