/*
 * Checks the valence rules case by case: a table of elements, charges and valences for
 * KxIsAllowedValence, then the closed shells that KxNextAllowedValence rounds up to, and finally
 * KxHasAllowedValence on real atoms whose bonds, hydrogens and charge change between checks.
 */
#include "chem/perception/allowed_valence.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/molecule/mol_factory.h"

namespace {

using namespace KxChem;

// One case: a name printed on failure, the atomic number, formal charge, valence and expected
// answer.
struct ValenceCase {
  const char* what;
  unsigned int z;
  int charge;
  unsigned int valence;
  bool allowed;
};

TEST(AllowedValence, AtomsThatExistAndAtomsThatCannot) {
  // Worked examples: O- has 6 + 1 = 7 electrons, so its only closed shell is at 8 − 7 = 1, and
  // valence 2 fails. Neutral S has 6 electrons, giving lowest 2 and highest 6, so 4 passes while
  // the odd 7 fails. I- has 8 electrons, a full expanding shell (lowest 0, highest 8), so 2
  // passes.
  const ValenceCase cases[] = {
      {"methane C", 6, 0, 4, true},
      {"carbene C", 6, 0, 2, true},
      {"pentavalent C", 6, 0, 5, false},
      {"carbanion of an isocyanide [C-]#[N+]", 6, -1, 3, true},
      {"C- with four bonds", 6, -1, 4, false},
      {"carbocation", 6, 1, 3, true},
      {"amine N", 7, 0, 3, true},
      {"pentavalent neutral N, n(=O)", 7, 0, 5, false},
      {"ammonium, pyridinium with its N-H", 7, 1, 4, true},
      {"N+ with five", 7, 1, 5, false},
      {"azide end [N-]=", 7, -1, 2, true},
      {"[N-] with three", 7, -1, 3, false},
      {"water O", 8, 0, 2, true},
      {"O with three bonds, neutral", 8, 0, 3, false},
      {"oxonium, [O+]", 8, 1, 3, true},
      {"alkoxide [O-]", 8, -1, 1, true},
      {"[OH-] with a bond, =[O-]", 8, -1, 2, false},
      {"oxide O2-", 8, -2, 0, true},
      {"O2- with a bond", 8, -2, 1, false},
      {"fluoride", 9, -1, 0, true},
      {"F with two", 9, 0, 2, false},
      {"borane B", 5, 0, 3, true},
      {"borate [B-]", 5, -1, 4, true},
      {"tetravalent neutral B", 5, 0, 4, false},
      {"H2", 1, 0, 1, true},
      {"proton", 1, 1, 0, true},
      {"hydride with a bond", 1, -1, 1, false},
      {"silane", 14, 0, 4, true},
      {"[SiF6]2-", 14, -2, 6, true},
      {"phosphine", 15, 0, 3, true},
      {"phosphate P", 15, 0, 5, true},
      {"neutral P of four (a radical)", 15, 0, 4, false},
      {"phosphonium", 15, 1, 4, true},
      {"[PF6]-", 15, -1, 6, true},
      {"P with six, neutral", 15, 0, 6, false},
      {"thiol S", 16, 0, 2, true},
      {"sulfoxide S", 16, 0, 4, true},
      {"sulfone S", 16, 0, 6, true},
      {"S of seven", 16, 0, 7, false},
      {"sulfonium", 16, 1, 3, true},
      {"thiolate [S-]", 16, -1, 1, true},
      {"=[S-]", 16, -1, 2, false},
      {"chloride", 17, -1, 0, true},
      {"[Cl-] with a bond", 17, -1, 1, false},
      {"perchlorate Cl", 17, 0, 7, true},
      {"chlorite Cl", 17, 0, 3, true},
      {"Cl of two", 17, 0, 2, false},
      {"triiodide centre [I-]", 53, -1, 2, true},
      {"iodonium", 53, 1, 2, true},
      {"periodate I", 53, 0, 7, true},
      {"XeF4", 54, 0, 4, true},
      {"selenone Se", 34, 0, 6, true},
      {"arsenate As", 33, 0, 5, true},
      {"ferrocene Fe", 26, 0, 10, true},
      {"a sodium with a bond", 11, 0, 1, true},
      {"zinc +2 of four", 30, 2, 4, true},
      {"dummy atom", 0, 0, 9, true},
      {"element past the table", 130, 0, 9, true},
  };
  // Streaming the case name makes a failing expectation identify its row.
  for (const ValenceCase& c : cases)
    EXPECT_EQ(KxIsAllowedValence(c.z, c.charge, c.valence), c.allowed) << c.what;
}

TEST(AllowedValence, NextClosedShell) {
  // N+ has 5 − 1 = 4 electrons, so lowest and highest are both 4: valence 3 rounds up to 4, and 5
  // lies past every shell, giving −1.
  EXPECT_EQ(KxNextAllowedValence(7, 1, 3), 4);    // [NH+] from three bonds
  EXPECT_EQ(KxNextAllowedValence(7, 1, 4), 4);
  EXPECT_EQ(KxNextAllowedValence(7, 1, 5), -1);   // past every closed shell
  EXPECT_EQ(KxNextAllowedValence(8, -1, 1), 1);   // an alkoxide takes no H
  // O- has its lowest shell at 1, so valence 0 rounds up to 1.
  EXPECT_EQ(KxNextAllowedValence(8, -1, 0), 1);   // [OH-]
  EXPECT_EQ(KxNextAllowedValence(8, 1, 2), 3);    // [OH+]=
  EXPECT_EQ(KxNextAllowedValence(6, -1, 2), 3);
  // Neutral S has shells 2, 4 and 6, two apart; the odd 3 rounds up to 4.
  EXPECT_EQ(KxNextAllowedValence(16, 0, 3), 4);   // the shell after 2 is 4
  EXPECT_EQ(KxNextAllowedValence(16, -1, 0), 1);
  EXPECT_EQ(KxNextAllowedValence(15, 1, 3), 4);   // [PH+]
  EXPECT_EQ(KxNextAllowedValence(5, -1, 3), 4);   // [BH-]
  // Iron has no rule, so there is no bound and the answer is −1.
  EXPECT_EQ(KxNextAllowedValence(26, 2, 0), -1);  // metals have no bound
}

TEST(AllowedValence, AtomCountsItsBondsAndHydrogens) {
  // No metal atoms are present, so KxHasAllowedValence gets no dative allowance and only the plain
  // valence check decides.
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* c = mol->NewAtom(6u);
  KxAtomBase* o = mol->NewAtom(8u);
  c->SetImplicitHCount(2);
  mol->NewBond(c, o, 2);
  EXPECT_TRUE(KxHasAllowedValence(*o));  // formaldehyde
  o->SetFormalCharge(-1);
  // The double bond gives O a valence of 2, which exceeds the lowest shell of 1 that O- allows.
  EXPECT_FALSE(KxHasAllowedValence(*o));  // =[O-]
  o->SetFormalCharge(0);
  o->SetImplicitHCount(1);
  // The added H raises the valence to 3, past neutral O's shell at 2. With charge +1 the shell
  // moves to 8 − 5 = 3, so the next check passes.
  EXPECT_FALSE(KxHasAllowedValence(*o));  // =[OH] without its charge
  o->SetFormalCharge(1);
  EXPECT_TRUE(KxHasAllowedValence(*o));
  c->SetImplicitHCount(3);
  // Three hydrogens plus the double bond give carbon a valence of 5, past its octet bound of 4.
  EXPECT_FALSE(KxHasAllowedValence(*c));
}

}  // namespace
