/*
 * Table-driven tests of the formula and weight functions on small molecules that have atoms but no
 * bonds. Each case checks both the plain result and the isotope-aware result, and every failed
 * check names its case.
 */
#include "chem/perception/formula.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"

namespace {

using namespace KxChem;

// One atom spec: atomic number, then optional implicit hydrogens, formal charge and mass number,
// in that order. A brace list fills the fields in this order, and the rest default to 0.
struct AtomSpec {
  unsigned int z;
  unsigned int implicitH = 0;
  int charge = 0;
  unsigned int isotope = 0;
};

// Formula and weight look at atoms only, so the test molecules need no bonds.
std::unique_ptr<KxMolBase> MakeMol(std::initializer_list<AtomSpec> atoms) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  for (const AtomSpec& s : atoms) {
    KxAtomBase* a = mol->NewAtom(s.z);
    a->SetImplicitHCount(s.implicitH);
    a->SetFormalCharge(s.charge);
    a->SetIsotope(s.isotope);
  }
  return mol;
}

std::string Formula(const KxMolBase& mol, bool isotopes) {
  // Seeded with text so that a result appended instead of replacing fails. The empty molecule must
  // clear the string to "".
  std::string f = "stale text";
  KxMolecularFormula(f, mol, isotopes);
  return f;
}

TEST(MolecularFormula, HillOrderChargesDummiesAndHydrogenIsotopes) {
  struct Case {
    const char* name;
    std::unique_ptr<KxMolBase> mol;
    const char* plain;
    const char* withIsotopes;
  };
  // Each case owns its molecule through a unique_ptr, so the array is walked by reference. In
  // "mixed hydrogens", the implicit hydrogen and the mass-1 hydrogen stay plain, which gives
  // CH2DT2.
  Case cases[] = {
      {"ethanol", MakeMol({{6, 3}, {6, 2}, {8, 1}}), "C2H6O", "C2H6O"},
      {"water", MakeMol({{8, 2}}), "H2O", "H2O"},
      {"sodium chloride", MakeMol({{11, 0, 1}, {17, 0, -1}}), "ClNa", "ClNa"},
      {"acetate", MakeMol({{6, 3}, {6}, {8}, {8, 0, -1}}), "C2H3O2-", "C2H3O2-"},
      {"ammonium", MakeMol({{7, 4, 1}}), "H4N+", "H4N+"},
      {"calcium dication", MakeMol({{20, 0, 2}}), "Ca+2", "Ca+2"},
      {"sulfate", MakeMol({{16}, {8}, {8}, {8, 0, -1}, {8, 0, -1}}), "O4S-2", "O4S-2"},
      {"sulfuric acid", MakeMol({{16}, {8}, {8}, {8, 1}, {8, 1}}), "H2O4S", "H2O4S"},
      {"carbon first", MakeMol({{16}, {8}, {7}, {17}, {35}, {6, 1}}), "CHBrClNOS", "CHBrClNOS"},
      {"byte order", MakeMol({{4}, {56}, {5}}), "BBaBe", "BBaBe"},
      {"phenyl on a dummy", MakeMol({{0}, {6}, {6, 1}, {6, 1}, {6, 1}, {6, 1}, {6, 1}}), "C6H5X", "C6H5X"},
      {"dummy between W and Xe", MakeMol({{54}, {0}, {74}, {0}}), "WX2Xe", "WX2Xe"},
      {"atomic number 120 counts as a dummy", MakeMol({{8, 1}, {120}}), "HOX", "HOX"},
      {"atomic number 115 is not written", MakeMol({{6, 4}, {115}}), "CH4", "CH4"},
      {"tetradeuteromethane", MakeMol({{6}, {1, 0, 0, 2}, {1, 0, 0, 2}, {1, 0, 0, 2}, {1, 0, 0, 2}}), "CH4", "CD4"},
      {"mixed hydrogens", MakeMol({{6, 1}, {1, 0, 0, 1}, {1, 0, 0, 2}, {1, 0, 0, 3}, {1, 0, 0, 3}}), "CH5",
       "CH2DT2"},
      {"deuterium without carbon", MakeMol({{8}, {1, 0, 0, 2}, {1, 0, 0, 2}}), "H2O", "D2O"},
      {"empty", MakeMol({}), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Formula(*c.mol, false), c.plain) << c.name;
    EXPECT_EQ(Formula(*c.mol, true), c.withIsotopes) << c.name;
  }
}

TEST(MolecularWeight, AverageAndIsotopicMasses) {
  // Hydrogen's average mass, which every implicit hydrogen adds whatever the `isotopic` flag.
  const double h = 1.00794;
  struct Case {
    const char* name;
    std::unique_ptr<KxMolBase> mol;
    double average;
    double isotopic;
  };
  // In "dummy and 120 weigh nothing", the dummy's one implicit hydrogen is the whole expected
  // weight. "carbon-99" has no isotope entry, so it keeps carbon's average mass.
  Case cases[] = {
      {"methane", MakeMol({{6, 4}}), 12.0107 + 4 * h, 12.0107 + 4 * h},
      {"carbon-13 methane", MakeMol({{6, 4, 0, 13}}), 12.0107 + 4 * h, 13.003354838 + 4 * h},
      {"carbon-99 falls back", MakeMol({{6, 4, 0, 99}}), 12.0107 + 4 * h, 12.0107 + 4 * h},
      {"deuterium", MakeMol({{1, 0, 0, 2}}), h, 2.014101778},
      {"dummy and 120 weigh nothing", MakeMol({{0, 1}, {120}}), h, h},
      {"empty", MakeMol({}), 0.0, 0.0},
  };
  for (const Case& c : cases) {
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which sums of masses need.
    EXPECT_DOUBLE_EQ(KxCalculateMolecularWeight(*c.mol, false), c.average) << c.name;
    EXPECT_DOUBLE_EQ(KxCalculateMolecularWeight(*c.mol, true), c.isotopic) << c.name;
  }
}

}  // namespace
