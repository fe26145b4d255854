/*
 * Tests the valence-charge rules through their public entry points. Table-driven cases built from
 * bracketed SMILES-like strings run the full KxMergeAdjacentCarbanions pass. Bond-free ions are
 * built atom by atom, with an optional residue name and partial charge. Separate tests check
 * carbanion merging, the one-partner limit and which atoms become candidates. Case atom indices
 * count atoms in the order they appear in the text, so atom 1 of C[N]C is the nitrogen.
 */
#include "chem/perception/valence_charges.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BuildMol;

// Formal charge of the atom at position `atom` in AtomsOf's order, read after the pass has run.
int ChargeAfter(const KxMolBase& mol, unsigned atom) { return AtomsOf(mol)[atom]->GetFormalCharge(); }

TEST(ValenceCharges, ChargesFromElementAndValence) {
  struct Case {
    const char* text;
    unsigned atom;
    int charge;
  };
  // Each case names the atom to check and its expected charge. "C[S](=C)C" has sulfur valence 4 at
  // degree 3 and stays 0, while "[S](C)(C)(C)C" at degree 4 gets +2. "C[Na]" is bonded, so it gets
  // no charge.
  const Case cases[] = {
      {"[H]", 0, 1},              {"[H][H]", 0, 0},           {"C[H]C", 1, 1},
      {"[Na]", 0, 1},             {"C[Na]", 1, 0},
      {"[B](C)(C)(C)C", 0, -1},   {"C[B](C)C", 1, 0},
      {"C[N](C)(C)C", 1, 1},      {"C[N]C", 1, -1},           {"CN", 1, 0},
      {"C[P](C)(C)C", 1, 1},      {"C[P]C", 1, -1},
      {"C[O]", 1, -1},            {"C[O](C)C", 1, 1},         {"CO", 1, 0},
      {"[F]", 0, -1},             {"[Br]", 0, -1},            {"[I]", 0, -1},       {"CI", 1, 0},
      {"C[S]", 1, -1},            {"[S](C)(C)C", 0, 1},       {"[S]([Fe])([Fe])[Fe]", 0, 0},
      {"[S](C)(C)(C)C", 0, 2},    {"C[S](=C)C", 1, 0},        {"[S](C)(C)(C)(C)C", 0, -1},
      {"[Cl]", 0, -1},            {"C[Cl](C)(C)C", 1, 3},
      {"[C](C)(C)C", 0, -1},      {"[C](C)(C)N", 0, 1},       {"[C](C)(C)O", 0, 1},
      {"[C](C)(C)S", 0, 1},       {"[C]#N", 0, -1},           {"[C](C)(C)F", 0, -1},
      {"C[O+]", 1, 1},            {"C[N+]C", 1, 1},           // charged: left alone
      {"C", 0, 0},                {"[Se]", 0, 0},             {"[Te]", 0, 0},       {"[Si]", 0, 0},
  };
  for (const Case& c : cases) {
    const auto mol = BuildMol(c.text);
    KxMergeAdjacentCarbanions(*mol);
    EXPECT_EQ(ChargeAfter(*mol, c.atom), c.charge) << c.text << " atom " << c.atom;
  }
}

// A lone atom of atomic number `z`, optionally with a residue name and a
// partial charge.
int LoneAtomCharge(unsigned z, const char* residue = nullptr, double partial = 0.0) {
  // A molecule holding just one atom and no bonds, so the valence-0 ion rules apply.
  const std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* atom = mol->NewAtom(z);
  if (residue) {
    KxResidue r;
    r.name = residue;
    KxAtomSetResidue(*atom, r);
  }
  // A partial charge of 0 is never set, matching the code's treatment of 0 as no partial charge.
  if (partial != 0.0) atom->SetPartialCharge(partial);
  std::vector<KxAtomBase*> candidates;
  KxAssignFormalChargeFromValence(atom, candidates);
  // None of the cases is a trivalent carbon, so nothing may be collected.
  EXPECT_TRUE(candidates.empty());
  return atom->GetFormalCharge();
}

TEST(ValenceCharges, IonsWithoutBonds) {
  struct Case {
    unsigned z;
    const char* residue;
    double partial;
    int charge;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Xenon (54) has no rule, so it shows the partial-charge fallback: -1.6 truncates to -1, while
  // NaN, 1e300 and -40000 are out of range and give 0. Atomic numbers 0 and 120 take the same
  // path. Iron " FE" with 2.7 shows the partial charge beating the name, and mercury 2.4 versus
  // 1.9 shows the exact-2 test.
  const Case cases[] = {
      {3, nullptr, 0, 1},    {47, nullptr, 0, 1},   {4, nullptr, 0, 2},    {12, nullptr, 0, 2},
      {13, nullptr, 0, 3},   {22, nullptr, 0, 4},   {24, nullptr, 0, 3},   {74, nullptr, 0, 6},
      {75, nullptr, 0, 7},   {23, nullptr, 0, 5},   {23, "  V", 0, 3},
      {26, " FE", 0, 3},     {26, "FE2", 0, 2},     {26, nullptr, 0, 2},   {26, " FE", 2.7, 2},
      {25, "MN3", 0, 3},     {27, "CO3", 0, 3},     {28, "3NI", 0, 3},     {29, nullptr, 0, 1},
      {29, " CU", 0, 2},     {29, "CU1", 0, 1},     {39, " Y1", 0, 2},     {39, nullptr, 0, 3},
      {42, "6MO", 0, 6},     {42, nullptr, 0, 4},   {63, "EU3", 0, 3},     {70, "YB2", 0, 2},
      {76, " OS", 0, 3},     {76, nullptr, 0, 4},   {77, " IR", 0, 4},     {78, "PT4", 0, 4},
      {79, " AU", 0, 1},     {79, nullptr, 0, 3},
      {80, nullptr, 0, 1},   {80, nullptr, 2.4, 2}, {80, nullptr, 1.9, 1},
      {54, nullptr, 0, 0},   {54, nullptr, -1.6, -1}, {0, nullptr, 2.2, 2}, {120, nullptr, 3.0, 3},
      {54, nullptr, nan, 0}, {54, nullptr, 1e300, 0}, {54, nullptr, -40000.0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoneAtomCharge(c.z, c.residue, c.partial), c.charge)
        << "Z " << c.z << " " << (c.residue ? c.residue : "-") << " " << c.partial;
}

TEST(ValenceCharges, AdjacentCarbanionsBecomeADoubleBond) {
  // Atoms 1 and 3 are trivalent with only carbon neighbours, so both become -1 and then merge.
  const auto mol = BuildMol("C[C](C)[C](C)C");
  KxMergeAdjacentCarbanions(*mol);
  const auto a = AtomsOf(*mol);
  EXPECT_EQ(mol->GetBond(a[1], a[3])->GetOrder(), 2u);
  EXPECT_EQ(a[1]->GetFormalCharge(), 0);
  EXPECT_EQ(a[3]->GetFormalCharge(), 0);

  // A cation beside a carbanion is never merged.
  const auto mixed = BuildMol("N[C](C)[C](C)C");
  KxMergeAdjacentCarbanions(*mixed);
  const auto m = AtomsOf(*mixed);
  EXPECT_EQ(mixed->GetBond(m[1], m[3])->GetOrder(), 1u);
  EXPECT_EQ(m[1]->GetFormalCharge(), 1);
  EXPECT_EQ(m[3]->GetFormalCharge(), -1);

  // One trivalent carbon: charged, nothing merged.
  const auto single = BuildMol("C[C](C)C");
  KxMergeAdjacentCarbanions(*single);
  EXPECT_EQ(AtomsOf(*single)[1]->GetFormalCharge(), -1);
}

TEST(ValenceCharges, CarbonMergesWithOnePartnerOnly) {
  // A trivalent carbon with three trivalent carbon neighbours: one double
  // bond, never three (which would give the centre six bonds).
  const auto mol = BuildMol("[C]([C](C)C)([C](C)C)[C](C)C");
  KxMergeAdjacentCarbanions(*mol);
  const auto a = AtomsOf(*mol);
  EXPECT_EQ(a[0]->GetExplicitValence(), 4u);
  EXPECT_EQ(mol->GetBond(a[0], a[1])->GetOrder(), 2u);
  EXPECT_EQ(mol->GetBond(a[0], a[4])->GetOrder(), 1u);
  EXPECT_EQ(mol->GetBond(a[0], a[7])->GetOrder(), 1u);
  EXPECT_EQ(a[0]->GetFormalCharge(), 0);
  EXPECT_EQ(a[1]->GetFormalCharge(), 0);
  EXPECT_EQ(a[4]->GetFormalCharge(), -1);
  EXPECT_EQ(a[7]->GetFormalCharge(), -1);
}

TEST(ValenceCharges, CandidatesAreTheTrivalentCarbons) {
  // Atoms are N0 C1 C2 C3 C4 C5 C6 N7. C1 (+1 beside N), C3 (-1) and the terminal C6 of [C]#N (-1)
  // are the trivalent ones.
  const auto mol = BuildMol("N[C](C)[C](C)C.[C]#N");
  std::vector<KxAtomBase*> candidates;
  // Calls the per-atom rule directly, so no merging happens and candidates stay in atom order.
  for (KxAtomBase* atom : AtomsOf(*mol)) KxAssignFormalChargeFromValence(atom, candidates);
  const auto a = AtomsOf(*mol);
  EXPECT_EQ(candidates, (std::vector<KxAtomBase*>{a[1], a[3], a[6]}));
  // A null atom must leave the list unchanged.
  KxAssignFormalChargeFromValence(nullptr, candidates);
  EXPECT_EQ(candidates.size(), 3u);
}

}  // namespace
}  // namespace KxChem
