// Bracket atoms, tetrahedral stereo and cis/trans stereo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/smiles/smiles_test_util.h"
#include "test_support.h"

namespace {

using kxsmilestest::Atoms;
using kxsmilestest::Opts;
using kxsmilestest::Parse;
using KxChem::KxAtomBase;
using KxChem::KxBondBase;

// Expected properties of the one atom each SMILES yields.
struct AtomCase {
  const char* smiles;
  unsigned atomicNum;
  unsigned isotope;
  int charge;
  unsigned hydrogens;
  unsigned mapIdx;
  bool aromatic;
};

// All cases parse non-strict. "[Fe+03]" accepts a leading zero and "[3D]" ends with isotope 2.
// "[i]" is not aromatic, "[Th]" and "[Ts]" are elements rather than hydrogen, and "[R2]" stores 2
// as the map index. The last five cases are the largest values accepted.
TEST(SmilesBracket, AtomProperties) {
  const AtomCase cases[] = {
      {"[13CH4]", 6, 13, 0, 4, 0, false},   {"[CH4]", 6, 0, 0, 4, 0, false},      {"[C]", 6, 0, 0, 0, 0, false},
      {"[Fe+3]", 26, 0, 3, 0, 0, false},    {"[Fe+++]", 26, 0, 3, 0, 0, false},   {"[Fe+03]", 26, 0, 3, 0, 0, false},
      {"[O--]", 8, 0, -2, 0, 0, false},     {"[C-12]", 6, 0, -12, 0, 0, false},   {"[N-]", 7, 0, -1, 0, 0, false},
      {"[se]", 34, 0, 0, 0, 0, true},       {"[te]", 52, 0, 0, 0, 0, true},       {"[i]", 53, 0, 0, 0, 0, false},
      {"[Cl-]", 17, 0, -1, 0, 0, false},    {"[cl-]", 17, 0, -1, 0, 0, false},    {"[nH]", 7, 0, 0, 1, 0, true},
      {"[#6]", 6, 0, 0, 0, 0, false},       {"[*]", 0, 0, 0, 0, 0, false},        {"[R2]", 0, 0, 0, 0, 2, false},
      {"[CH3:7]", 6, 0, 0, 3, 7, false},    {"[C:0]", 6, 0, 0, 0, 0, false},      {"[3D]", 1, 2, 0, 0, 0, false},
      {"[T]", 1, 3, 0, 0, 0, false},        {"[H]", 1, 0, 0, 0, 0, false},        {"[H+]", 1, 0, 1, 0, 0, false},
      {"[Og]", 118, 0, 0, 0, 0, false},     {"[Ra]", 88, 0, 0, 0, 0, false},      {"[Db]", 105, 0, 0, 0, 0, false},
      {"[Th]", 90, 0, 0, 0, 0, false},      {"[Ts]", 117, 0, 0, 0, 0, false},     {"[as]", 33, 0, 0, 0, 0, true},
      {"[CH0]", 6, 0, 0, 0, 0, false},      {"[NH4+]", 7, 0, 1, 4, 0, false},     {"[OH-]", 8, 0, -1, 1, 0, false},
      {"[4294967295U]", 92, 4294967295u, 0, 0, 0, false},
      {"[C+32767]", 6, 0, 32767, 0, 0, false},
      {"[C-32768]", 6, 0, -32768, 0, 0, false},
      {"[CH255]", 6, 0, 0, 255, 0, false},
      {"[C:4294967295]", 6, 0, 0, 0, 4294967295u, false},
  };
  for (const AtomCase& c : cases) {
    auto p = Parse(c.smiles, Opts(false, false, true, true));
    EXPECT_TRUE(p.ok) << c.smiles;
    const auto atoms = Atoms(*p.mol);
    ASSERT_EQ(atoms.size(), 1u) << c.smiles;
    const KxAtomBase* a = atoms[0];
    EXPECT_EQ(a->GetAtomicNum(), c.atomicNum) << c.smiles;
    EXPECT_EQ(a->GetIsotope(), c.isotope) << c.smiles;
    EXPECT_EQ(a->GetFormalCharge(), c.charge) << c.smiles;
    EXPECT_EQ(a->GetImplicitHCount(), c.hydrogens) << c.smiles;
    EXPECT_EQ(a->GetMapIdx(), c.mapIdx) << c.smiles;
    EXPECT_EQ(a->IsAromatic(), c.aromatic) << c.smiles;
  }
  // A three-letter symbol is no element: atomic number 0, with the letters kept as its name.
  auto named = Parse("[Uuo]");
  ASSERT_TRUE(named.ok);
  EXPECT_EQ(Atoms(*named.mol)[0]->GetAtomicNum(), 0u);
  EXPECT_STREQ(Atoms(*named.mol)[0]->GetName(), "Uuo");
}

// strict is true only for text that non-strict mode accepts, such as leading zeros, D, T, R-groups
// and map 0.
TEST(SmilesBracket, RefusedBrackets) {
  struct Case {
    const char* smiles;
    bool strict;
  };
  const Case cases[] = {
      {"[N+-]", false}, {"[Xx]", false}, {"[#300]", false}, {"[R]", false},   {"[R2]", true},  {"[C:7H3]", false},
      {"[C:0]", true},  {"[Fe+03]", true}, {"[CH03]", true}, {"[D]", true},  {"[T]", true},   {"[C@@0]", true},
      {"[A]", false},   {"[J]", false},  {"[Q]", false},   {"[C", false},    {"[C@@@", false}, {"[CHH]", false},
      {"[]", false},   {"[C:]", false},  {"[C@H@H]", false}, {"[R0]", false},
      // Numbers past 32 bits.
      {"[4294967296C]", false},
      {"[99999999999999999999999999999999999999999999999999C]", false},
      {"[C+2147483648]", false},
      // Numbers the atom cannot hold as written (charge and hydrogen count
      // are kept in 16 and 8 bits).
      {"[C+2147483647]", false},
      {"[C+32768]", false},
      {"[C-32769]", false},
      {"[CH256]", false},
      {"[C-99999999999999999999]", false},
      {"[CH4294967296]", false},
      {"[C:4294967296]", false},
      {"[C:18446744073709551617]", false},
      {"[R4294967296]", false},
      {"[#18446744073709551622]", false},
      {"[C@TH18446744073709551617]", false},
  };
  for (const Case& c : cases) {
    auto p = Parse(c.smiles, Opts(c.strict, false, true));
    EXPECT_FALSE(p.ok) << c.smiles;
  }
  // Three '@' marks parse but queue no stereo; the 32-bit maximum isotope is kept.
  EXPECT_TRUE(Parse("[C@@@]", Opts(false, false, true)).ok);
  EXPECT_TRUE(Parse("[4294967295C]", Opts(false, false, true)).ok);
}

TEST(SmilesBracket, ChiralityClasses) {
  // None sets tetrahedral stereo. Non-TH classes and values other than 1 or 2 are never queued,
  // and a lone atom has fewer than three neighbours anyway.
  for (const char* ok : {"[Co@OH1]", "[Co@TB20]", "[Co@SP3]", "[C@AL2]", "[C@TH2]", "[C@30]", "[C@03]"}) {
    auto p = Parse(ok, Opts(false, false, true));
    EXPECT_TRUE(p.ok) << ok;
    EXPECT_FALSE(Atoms(*p.mol)[0]->HasStereoSpecified(KxChem::KxStereo::Tetra)) << ok;
  }
  // Each exceeds its limit: TB 20, OH 30, SP 3, TH 2 and 30 without a class.
  for (const char* bad : {"[Co@TB21]", "[Co@OH31]", "[C@SP4]", "[C@TH3]", "[C@31]"})
    EXPECT_FALSE(Parse(bad, Opts(false, false, true)).ok) << bad;
  // One '@' is read before the loop, so 31 marks reach a value of 31 and fail, while 30 marks stop
  // at 30.
  std::string many = "[C" + std::string(31, '@') + "]";
  EXPECT_FALSE(Parse(many.c_str(), Opts(false, false, true)).ok);
  many = "[C" + std::string(30, '@') + "]";
  EXPECT_TRUE(Parse(many.c_str(), Opts(false, false, true)).ok);
}

TEST(SmilesBracket, StereoHydrogensBecomeAtoms) {
  auto p = Parse("N[C@@H](C)C(=O)O");
  ASSERT_TRUE(p.ok);
  const auto atoms = Atoms(*p.mol);
  // The stereo hydrogen becomes an atom, giving 6 heavy atoms plus 1; it is atoms[2], right after
  // the centre.
  ASSERT_EQ(atoms.size(), 7u);
  KxAtomBase* c = atoms[1];
  EXPECT_EQ(c->GetExplicitDegree(), 4u);
  EXPECT_EQ(c->GetImplicitHCount(), 0u);
  EXPECT_EQ(atoms[2]->GetAtomicNum(), 1u);
  const std::vector<KxAtomBase*> order = {atoms[0], atoms[2], atoms[3], atoms[4]};
  // Swapping the first two neighbours flips Right to Left.
  EXPECT_EQ(c->GetStereo(order, KxChem::KxStereo::Tetra), KxChem::KxStereo::Right);
  const std::vector<KxAtomBase*> swapped = {atoms[2], atoms[0], atoms[3], atoms[4]};
  EXPECT_EQ(c->GetStereo(swapped, KxChem::KxStereo::Tetra), KxChem::KxStereo::Left);

  p = Parse("F[C@](Cl)(Br)I");
  ASSERT_TRUE(p.ok);
  const auto a = Atoms(*p.mol);
  EXPECT_EQ(a[1]->GetStereo({a[0], a[2], a[3], a[4]}, KxChem::KxStereo::Tetra), KxChem::KxStereo::Left);

  // A ring-closure bond takes its place at its digit.
  p = Parse("[C@@]1(F)(Cl)CC1");
  ASSERT_TRUE(p.ok);
  const auto r = Atoms(*p.mol);
  // The ring-closure partner r[4] comes first in the order, taking the digit's place right after
  // the centre.
  EXPECT_EQ(r[0]->GetStereo({r[4], r[1], r[2], r[3]}, KxChem::KxStereo::Tetra), KxChem::KxStereo::Right);

  // More than 8 stereo hydrogens fails with this warning text.
  kxtest::StderrCapture err;
  EXPECT_FALSE(Parse("[C@H9]", Opts(false, false, true)).ok);
  EXPECT_EQ(err.Lines().at(0), "Warning: Maximum of 8 explicit stereo hydrogens exceeded in SMILES input");
}

// Bond stereo relative to the two given neighbours.
unsigned CisTrans(const KxChem::KxMolBase& mol, unsigned a, unsigned b, unsigned ref1, unsigned ref2) {
  const auto atoms = Atoms(mol);
  KxBondBase* bond = mol.GetBond(atoms[a], atoms[b]);
  if (!bond) return 99;
  return bond->GetStereo({atoms[ref1], atoms[ref2]}, KxChem::KxStereo::CisTrans);
}

// Here equal marks on both sides give 4 and opposite marks give 3. The exception is C(/F)=C/F,
// whose branch F follows its carbon and is not sign-flipped, so it gives 3. A result of 0 means no
// stereo was set, as when one end has no mark or no other neighbour.
TEST(SmilesBracket, CisTransFromDirectionMarks) {
  struct Case {
    const char* smiles;
    unsigned a, b, ref1, ref2;  // double bond a=b, neighbours ref1 (of a) and ref2 (of b)
    unsigned value;
  };
  // The ring-closure and '&' forms carry the mark on the closing bond and give the same values as
  // the plain forms.
  const Case cases[] = {
      {"F/C=C/F", 1, 2, 0, 3, 4},
      {"F/C=C\\F", 1, 2, 0, 3, 3},
      {"F\\C=C\\F", 1, 2, 0, 3, 4},
      {"C(/F)=C/F", 0, 2, 1, 3, 3},
      {"F/C=C/1.F1", 1, 2, 0, 3, 4},
      {"F/C=C&/1.F&1", 1, 2, 0, 3, 4},
      {"F/C=C&\\1.F&1", 1, 2, 0, 3, 3},
      {"F/C=CF", 1, 2, 0, 3, 0},
      {"C=C/F", 0, 1, 0, 2, 0},
      {"F/C=C/C=C/F", 3, 4, 2, 5, 4},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    auto p = Parse(c.smiles);
    ASSERT_TRUE(p.ok) << c.smiles;
    EXPECT_EQ(CisTrans(*p.mol, c.a, c.b, c.ref1, c.ref2), c.value) << c.smiles;
    // Consistent marks write nothing to stderr.
    EXPECT_EQ(err.Text(), "") << c.smiles;
  }
}

TEST(SmilesBracket, InconsistentMarksWarnAndStillSetStereo) {
  kxtest::StderrCapture err;
  // The two marks on the first carbon conflict, yet parsing succeeds and the stereo is still set.
  auto p = Parse("F/C(\\Cl)=C/F");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(CisTrans(*p.mol, 1, 3, 0, 4), 4u);
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Warning: Problem parsing SMILES:");
  EXPECT_EQ(lines[1], "Warning: Inconsistent cis/trans bond stereo.");
  EXPECT_EQ(lines[2], "Warning: F/C(\\Cl)=C/F");
}

}  // namespace
