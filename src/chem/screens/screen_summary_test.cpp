// A molecule's summary gives every setter the count (and the bits) the
// setter finds on the molecule itself: over real records and over molecules
// with charges, isotopes, hydrogens, aromatic heteroatoms, wild cards,
// metals and disconnected parts, each raw, prepared (deleted hydrogens
// leave gaps in the atom indices) and swept as the SMARTS screen reads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_element_props.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screen_setters.h"
#include "chem/screens/screen_summary.h"
#include "chem/screens/screens_test_util.h"
#include "chem/screens/smarts_screen_creator.h"

namespace KxChem {
namespace {

// Every setter of the SMARTS screen, gates included, in screen order.
std::vector<const KxScreenSetterBase*> SmartsScreenSetters() {
  // Null when the creator registered under the SMARTS id is of another class; the empty list then
  // fails the setter-count assertion of the ZINC test.
  const auto* c = dynamic_cast<const KxSMARTSSubSearchScreenCreator*>(
      KxSubSearchScreenRegistry::Instance().FindCreator(KxSMARTSScreenTypeId));
  std::vector<const KxScreenSetterBase*> out;
  if (!c) return out;
  const auto add = [&](const KxScreenSetterList& list) {
    for (const auto& s : list) out.push_back(s.get());
  };
  add(c->GetBondSetters());
  add(c->GetChargeSetters());
  add(c->GetCarbonSetters());
  // Each gate goes in just before its group's setters, so setter numbers in failure labels follow
  // screen order.
  for (const auto& g : c->GetElementGroups()) {
    out.push_back(g.gate.get());
    add(g.setters);
  }
  add(c->GetFurtherElementSetters());
  for (const auto& g : c->GetElementSetGroups()) {
    out.push_back(g.gate.get());
    add(g.setters);
  }
  return out;
}

KxBitVector Elements(std::initializer_list<uint32_t> z) {
  // 256 bits, so elements 130 and 200, past the summary's 128 element slots, can be set.
  KxBitVector s(256);
  for (uint32_t e : z) s.SetBit(e);
  return s;
}

// Parameters the screens do not use: wild-card elements and orders, orders
// no bond list holds, the wild-card atom, hydrogen and atomic numbers past
// the periodic table in sets, sets shorter than the elements met.
std::vector<std::unique_ptr<KxScreenSetterBase>> OddSetters() {
  // Every odd setter shares these three bits, so a failing one is labelled by the first
  // description.
  const KxScreenThresholdBits b = {{0, 1, "one"}, {1, 2, "two"}, {2, 3, "three"}};
  std::vector<std::unique_ptr<KxScreenSetterBase>> s;
  // Each order from 0 to 5, crossed with element pairs that include 0 and numbers past the slot
  // limit.
  for (uint32_t order : {0u, 1u, 2u, 3u, 4u, 5u}) {
    s.push_back(std::make_unique<KxScreenAliphaticBondSetter>(order, 0, 0, b));
    s.push_back(std::make_unique<KxScreenAliphaticBondSetter>(order, 6, 8, b));
    s.push_back(std::make_unique<KxScreenAliphaticBondSetter>(order, 0, 7, b));
    s.push_back(std::make_unique<KxScreenAliphaticBondSetter>(order, 130, 0, b));
    s.push_back(std::make_unique<KxScreenAliphaticBondSetter>(order, 130, 200, b));
    s.push_back(std::make_unique<KxScreenChainBondSetter>(order, 0, 0, b));
    s.push_back(std::make_unique<KxScreenChainBondSetter>(order, 8, 6, b));
    s.push_back(std::make_unique<KxScreenChainBondSetter>(order, 0, 16, b));
    s.push_back(std::make_unique<KxScreenBondOrderElementSetter>(6, order, 1, b));
    s.push_back(std::make_unique<KxScreenBondOrderElementSetter>(0, order, 2, b));
    s.push_back(std::make_unique<KxScreenBondOrderElementSetSetter>(Elements({0, 1, 7, 8}), order, 1, b));
    s.push_back(std::make_unique<KxScreenExoElementSetSetter>(Elements({0, 6, 7, 8, 16, 130}), order, b));
  }
  s.push_back(std::make_unique<KxScreenBondOrderElementSetter>(7, 1, 0, b));
  s.push_back(std::make_unique<KxScreenTripleBondSetter>(b));
  s.push_back(std::make_unique<KxScreenAnyChargeSetter>(b));
  for (int32_t charge : {-2, -1, 0, 1, 2}) {
    // Charges from -2 to 2 for element 0, nitrogen and oxygen.
    s.push_back(std::make_unique<KxScreenChargeSetter>(charge, 0u, b));
    s.push_back(std::make_unique<KxScreenChargeSetter>(charge, 7u, b));
    s.push_back(std::make_unique<KxScreenChargeSetter>(charge, 8u, b));
  }
  // 130 and 200 share the summary's overflow slot, so these setters must still tell the two apart
  // by element.
  for (uint32_t z : {0u, 1u, 6u, 7u, 8u, 16u, 26u, 130u, 200u}) {
    s.push_back(std::make_unique<KxScreenElementSetter>(z, b));
    s.push_back(std::make_unique<KxScreenAromaticElementSetter>(z, b));
    s.push_back(std::make_unique<KxScreenAliphaticElementSetter>(z, b));
    s.push_back(std::make_unique<KxScreenRingElementSetter>(z, b));
    for (uint32_t v = 0; v <= 5; ++v) {
      s.push_back(std::make_unique<KxScreenConnectionElementSetter>(z, v, b));
      s.push_back(std::make_unique<KxScreenDegreeElementSetter>(z, v, b));
      s.push_back(std::make_unique<KxScreenHCountElementSetter>(z, v, b));
      s.push_back(std::make_unique<KxScreenMinHvyValenceElementSetter>(z, v, b));
    }
  }
  s.push_back(std::make_unique<KxScreenHalideSetter>(b));
  // Only element 0 and hydrogen.
  s.push_back(std::make_unique<KxScreenElementSetSetter>(Elements({0, 1}), b));
  // An 8-bit set, shorter than most elements met.
  s.push_back(std::make_unique<KxScreenElementSetSetter>(KxBitVector(8), b));
  s.push_back(std::make_unique<KxScreenElementSetSetter>(KxScreenMetalElements(), b));
  s.push_back(std::make_unique<KxScreenElementSetSetter>(Elements({6, 130}), b));
  s.push_back(std::make_unique<KxScreenElementSetSetter>(Elements({200}), b));
  s.push_back(std::make_unique<KxScreenAdjacentElementSetter>(Elements({6}), Elements({6}), b));
  s.push_back(std::make_unique<KxScreenAdjacentElementSetter>(Elements({6}), Elements({7, 8}), b));
  s.push_back(std::make_unique<KxScreenAdjacentElementSetter>(Elements({0, 1, 7}), KxScreenElementsNotHC(), b));
  s.push_back(std::make_unique<KxScreenAdjacentElementSetter>(Elements({6, 130}), Elements({8, 200}), b));
  s.push_back(std::make_unique<KxScreenMinHvyValenceElementSetSetter>(Elements({0, 7, 8, 16}), 3, b));
  return s;
}

// Compares every setter on `mol` and on its summary; the summary is read
// into `summary`, which may hold an earlier molecule.
void ExpectSameCounts(const std::vector<const KxScreenSetterBase*>& setters, KxScreenMoleculeSummary& summary,
                      const KxMolBase& mol, const std::string& label) {
  // The same summary is reused across calls, so anything left from the earlier molecule would show
  // here as a mismatch.
  summary.Read(mol);
  ASSERT_TRUE(summary.Usable()) << label;
  for (size_t i = 0; i < setters.size(); ++i) {
    const KxScreenSetterBase& s = *setters[i];
    // The label carries the setter's position and, when it has bits, the description of its first.
    const std::string what = label + ", setter " + std::to_string(i) +
                             (s.GetBits().empty() ? std::string() : " \"" + s.GetBits()[0].description + "\"");
    // Both the count and the resulting bit vector are compared, each taken from the molecule and
    // from the summary read from it.
    ASSERT_EQ(s.CountInSummary(summary), s.CountInMolecule(mol)) << what;
    KxBitVector fromMol, fromSummary;
    s.SetMoleculeBits(fromMol, mol);
    s.SetSummaryBits(fromSummary, summary);
    ASSERT_TRUE(fromMol == fromSummary) << what;
  }
}

std::vector<const KxScreenSetterBase*> AllSetters(const std::vector<std::unique_ptr<KxScreenSetterBase>>& odd) {
  std::vector<const KxScreenSetterBase*> all = SmartsScreenSetters();
  for (const auto& s : odd) all.push_back(s.get());
  return all;
}

// The molecule raw, prepared and (when preparing deleted atoms) swept.
void ExpectSameCountsEveryWay(const std::vector<const KxScreenSetterBase*>& setters,
                              KxScreenMoleculeSummary& summary, KxMolBase& mol, const std::string& label) {
  // Raw must come first: KxScreenPrepareMolecule changes mol in place, so the second check sees
  // the prepared molecule, which may have gaps in its atom indices.
  ExpectSameCounts(setters, summary, mol, label + " (raw)");
  KxScreenPrepareMolecule(mol);
  ExpectSameCounts(setters, summary, mol, label + " (prepared)");
  std::unique_ptr<KxMolBase> holder;
  // The swept molecule is read through the reference returned here, with holder kept in scope
  // until the check ends.
  const KxMolBase& swept = KxScreenSweptMolecule(mol, holder);
  ExpectSameCounts(setters, summary, swept, label + " (swept)");
}

TEST(ScreenSummaryOverZinc, SettersCountTheSameFromTheSummary) {
  const auto odd = OddSetters();
  const auto setters = AllSetters(odd);
  // More than 100 beyond the odd setters shows the SMARTS creator was found and its setters
  // listed.
  ASSERT_GT(setters.size(), 100u + odd.size());
  auto mols = kxtest_screens::ZincRecords(300);
  // Exactly 300 records, so a short read fails instead of shrinking the test.
  ASSERT_EQ(mols.size(), 300u);
  KxScreenMoleculeSummary summary;
  size_t gaps = 0, counted = 0;
  for (const auto& m : mols) {
    ExpectSameCountsEveryWay(setters, summary, *m, m->GetTitle());
    // ASSERT failures inside the helpers return only from them; this stops the loop at the first
    // failing molecule.
    if (HasFatalFailure()) return;
    // Counted after the helper prepared m in place: NumAtoms differing from GetMaxAtomIdx marks
    // indices left by deleted atoms.
    gaps += m->NumAtoms() != m->GetMaxAtomIdx();
    // Counts nonzero setter counts, so the comparisons are not made only between zeros.
    for (const KxScreenSetterBase* s : setters) counted += s->CountInMolecule(*m) != 0;
  }
  // Real work: prepared records with gaps in their indices, and many
  // nonzero counts.
  EXPECT_GT(gaps, 100u);
  EXPECT_GT(counted, 20000u);
}

TEST(ScreenSummary, SettersCountTheSameOnAwkwardMolecules) {
  const auto odd = OddSetters();
  const auto setters = AllSetters(odd);
  KxScreenMoleculeSummary summary;
  // Empty, hydrogen-only, charged, isotopic, aromatic hetero, wild-card, metal and disconnected
  // inputs, each checked raw, prepared and swept.
  for (const char* smiles : {
           "",
           "[H][H]",
           "[H]",
           "[NH4+].[Cl-]",
           "C[N+](C)(C)C.CC(=O)[O-]",
           "[13CH3][2H]",
           "[2H]OC([2H])([2H])C#N",
           "[CH2]",
           "[C]",
           "[CH3-].[OH3+]",
           "[S-2].[Na+].[Na+]",
           "c1cc[nH]c1",
           "c1ccoc1",
           "c1ccsc1",
           "O=c1cc[nH]cc1",
           "[nH]1cnc2ccccc12",
           "C1=CC=CC=C1",
           "c1ccc2ccccc2c1",
           "O=[N+]([O-])c1ccccc1",
           "[N-]=[N+]=[N-]",
           "C#[N+][O-]",
           "C=C1CC1",
           "O=C1CCCCC1",
           "S=C1NC(=O)CS1",
           "C1CC12CC2",
           "C12C3C4C1C5C2C3C45",
           "[Na+].[O-]S(=O)(=O)c1ccccc1",
           "Cl[Pt](Cl)([NH3])[NH3]",
           "[Fe+2].[Zn].[Mg]",
           "*C(*)=O",
           "*=*",
           "FC(F)(F)Br.IC#CI",
           "[SiH4].B(O)(O)c1ccccc1",
           "OP(=O)(O)O.P1(=O)OCCO1",
           "C[S+](C)C.CS(=O)(=O)N",
           "[O-][n+]1ccccc1",
       }) {
    auto mol = kxtest_screens::Smiles(smiles);
    ExpectSameCountsEveryWay(setters, summary, *mol, std::string("'") + smiles + "'");
    if (HasFatalFailure()) return;
  }
  // Atomic numbers past the periodic table, bonded to each other and to
  // ordinary atoms.
  auto beyond = kxtest_screens::Smiles("OC1CC(N)C1C(=O)CN");
  std::unique_ptr<KxIterBase<KxAtomBase>> atoms(beyond->GetAtoms());
  // The second, fourth and tenth atoms of the list become 130, 200 and 130. All three fall in the
  // overflow slot, where ForAtomsOf must check the element itself.
  for (uint32_t i = 0; atoms->IsValid(); atoms->Next(), ++i)
    if (i == 1 || i == 3 || i == 9) atoms->Current().SetAtomicNum(i == 3 ? 200 : 130);
  ExpectSameCountsEveryWay(setters, summary, *beyond, "atomic numbers 130 and 200");
}

// A summary read again holds nothing of the molecule before.
TEST(ScreenSummary, ReadingAgainForgetsTheEarlierMolecule) {
  const auto odd = OddSetters();
  const auto setters = AllSetters(odd);
  KxScreenMoleculeSummary summary;
  auto big = kxtest_screens::Smiles("OC(=O)c1ccc(cc1)N1CCN(CC1)C(=O)C=CC#N");
  auto small = kxtest_screens::Smiles("N#N");
  auto empty = kxtest_screens::Smiles("");
  // A large molecule first, so the arrays hold more than the later ones need.
  summary.Read(*big);
  ExpectSameCounts(setters, summary, *small, "N#N after a larger molecule");
  // An empty molecule after N#N must leave no atom or bond rows, which the two checks below
  // confirm.
  ExpectSameCounts(setters, summary, *empty, "an empty molecule after N#N");
  EXPECT_TRUE(summary.Atoms().empty());
  EXPECT_TRUE(summary.Bonds().empty());
}

}  // namespace
}  // namespace KxChem
