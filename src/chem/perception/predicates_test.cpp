/*
 * Exercises the predicates of predicates.h on small molecules built by hand. TestMol gives each
 * atom an index in the order of its Atom calls, and Bond sets ring and aromatic flags directly,
 * because the predicates read those flags without perceiving them. Most tests keep their expected
 * answers in a table of named cases and stream each name into the failure message, so a failing
 * row names itself. Several tests call a predicate through a CreateCopy copy, which checks that
 * the copy keeps the value it holds.
 */
#include "chem/perception/predicates.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_counts.h"
#include "chem/molecule/mol_factory.h"

namespace {

using namespace KxChem;

// A graph molecule built atom by atom; ring and aromatic flags are set by
// hand, as perception would leave them.
struct TestMol {
  std::unique_ptr<KxMolBase> mol{KxNewMolBase(KxMolBaseType::Graph)};
  // Pointers in creation order: an atom's index here is the number of Atom calls before it, and
  // Bond's i and j refer to these indices.
  std::vector<KxAtomBase*> atoms;

  // Implicit hydrogens count toward the degree and valence that the predicates read, so ammonia is
  // Atom(7, 3) with no bonded hydrogen atoms.
  KxAtomBase* Atom(unsigned int z, unsigned int implicitH = 0, int charge = 0) {
    KxAtomBase* a = mol->NewAtom(z);
    a->SetImplicitHCount(implicitH);
    a->SetFormalCharge(charge);
    atoms.push_back(a);
    return a;
  }
  // i and j must name atoms already added. A ring or aromatic bond also flags both of its end
  // atoms, as perception would, so atom-level and bond-level tests agree.
  KxBondBase* Bond(size_t i, size_t j, unsigned int order, bool ring = false, bool aromatic = false) {
    KxBondBase* b = mol->NewBond(atoms[i], atoms[j], order);
    if (ring) {
      b->SetInRing(true);
      atoms[i]->SetInRing(true);
      atoms[j]->SetInRing(true);
    }
    if (aromatic) {
      b->SetAromatic(true);
      atoms[i]->SetAromatic(true);
      atoms[j]->SetAromatic(true);
    }
    return b;
  }
};

// Each row gives the answer without and with P and S. Beyond its single bond, the thioamide
// nitrogen's carbon has only C=S, so the nitrogen passes only with includePS.
TEST(AlphaBetaUnsat, UnsaturationOneBondBeyondASingleBond) {
  TestMol enolEther;  // CH3-O-CH=CH2
  enolEther.Atom(6, 3);
  KxAtomBase* etherO = enolEther.Atom(8);
  enolEther.Atom(6, 1);
  enolEther.Atom(6, 2);
  enolEther.Bond(0, 1, 1);
  enolEther.Bond(1, 2, 1);
  enolEther.Bond(2, 3, 2);

  // The ring bonds have order 1, so the nitrogen passes only because an aromatic bond counts as
  // unsaturation.
  TestMol aniline;  // ring bonds of order 1, marked aromatic only
  KxAtomBase* anilineN = aniline.Atom(7, 2);
  // Atom 0 is the nitrogen and atoms 1 to 6 form the ring. Atom 1 carries the nitrogen and so has
  // no hydrogen.
  for (int i = 0; i < 6; ++i) aniline.Atom(6, i == 0 ? 0 : 1);
  aniline.Bond(0, 1, 1);
  // i % 6 + 1 closes the ring: i = 6 gives the bond 6-1.
  for (size_t i = 1; i <= 6; ++i) aniline.Bond(i, i % 6 + 1, 1, true, true);

  TestMol ethanol;
  KxAtomBase* ethanolO = ethanol.Atom(8, 1);
  ethanol.Atom(6, 2);
  ethanol.Atom(6, 3);
  ethanol.Bond(0, 1, 1);
  ethanol.Bond(1, 2, 1);

  TestMol thioamide;  // H2N-C(=S)-CH3
  KxAtomBase* thioN = thioamide.Atom(7, 2);
  thioamide.Atom(6);
  thioamide.Atom(16);
  thioamide.Atom(6, 3);
  thioamide.Bond(0, 1, 1);
  thioamide.Bond(1, 2, 2);
  thioamide.Bond(1, 3, 1);

  struct Case {
    const char* name;
    const KxAtomBase* atom;
    bool withoutPS, withPS;
  };
  const Case cases[] = {
      {"enol ether oxygen", etherO, true, true},
      {"aniline nitrogen", anilineN, true, true},
      {"ethanol oxygen", ethanolO, false, false},
      {"thioamide nitrogen", thioN, false, true},
      {"thioamide sulfur, which has no single bond", thioamide.atoms[2], false, false},
  };
  const KxHasAlphaBetaUnsat withoutPS(false);
  // Called through the base-class pointer of a copy, so the thioamide row passes only if the copy
  // keeps includePS = true.
  const std::unique_ptr<KxUnaryPredicate<KxAtomBase>> withPS(KxHasAlphaBetaUnsat(true).CreateCopy());
  for (const Case& c : cases) {
    EXPECT_EQ(withoutPS(*c.atom), c.withoutPS) << c.name;
    EXPECT_EQ((*withPS)(*c.atom), c.withPS) << c.name;
  }
}

// Ammonia passes because its three implicit hydrogens give it degree 3. Ammonium has four
// hydrogens, the imine and pyridine nitrogens have degree 2, and phosphine is not nitrogen. The
// quinuclidine nitrogen has degree 3 but three ring bonds.
TEST(InvertibleNitrogen, PyramidalAmineNitrogensOnly) {
  TestMol trimethylamine;
  KxAtomBase* amineN = trimethylamine.Atom(7);
  for (size_t i = 1; i <= 3; ++i) {
    trimethylamine.Atom(6, 3);
    trimethylamine.Bond(0, i, 1);
  }

  TestMol quinuclidine;  // N1, bridgehead C4; three two-carbon bridges
  KxAtomBase* bridgeheadN = quinuclidine.Atom(7);
  quinuclidine.Atom(6, 1);
  for (size_t bridge = 0; bridge < 3; ++bridge) {
    // first is the index the bridge's first carbon will get. Each bridge adds the ring bonds
    // N-first, first-(first+1) and (first+1)-C4, so the nitrogen ends with three ring bonds.
    const size_t first = quinuclidine.atoms.size();
    quinuclidine.Atom(6, 2);
    quinuclidine.Atom(6, 2);
    quinuclidine.Bond(0, first, 1, true);
    quinuclidine.Bond(first, first + 1, 1, true);
    quinuclidine.Bond(first + 1, 1, 1, true);
  }

  TestMol piperidine;  // N-methylpiperidine: two ring bonds
  KxAtomBase* ringN = piperidine.Atom(7);
  for (int i = 0; i < 5; ++i) piperidine.Atom(6, 2);
  // (i + 1) % 6 closes the ring back to the nitrogen at i = 5, giving it two ring bonds. The
  // methyl bond added next is not a ring bond.
  for (size_t i = 0; i < 6; ++i) piperidine.Bond(i, (i + 1) % 6, 1, true);
  piperidine.Atom(6, 3);
  piperidine.Bond(0, 6, 1);

  TestMol pyridine;
  KxAtomBase* aromaticN = pyridine.Atom(7);
  for (int i = 0; i < 5; ++i) pyridine.Atom(6, 1);
  // Orders alternate 1 and 2, with odd i giving 2, so the nitrogen has degree 2 and valence 3.
  for (size_t i = 0; i < 6; ++i) pyridine.Bond(i, (i + 1) % 6, i % 2 ? 2 : 1, true, true);

  TestMol ions;
  KxAtomBase* ammonia = ions.Atom(7, 3);
  KxAtomBase* ammonium = ions.Atom(7, 4, 1);
  // Atom 2 of this molecule. Its double bond to atom 3 and one hydrogen give it degree 2 and
  // valence 3.
  KxAtomBase* imine = ions.Atom(7, 1);  // degree 2 with its carbon
  ions.Atom(6, 2);
  ions.Bond(2, 3, 2);
  KxAtomBase* phosphine = ions.Atom(15, 3);

  struct Case {
    const char* name;
    const KxAtomBase* atom;
    bool invertible;
  };
  const Case cases[] = {
      {"trimethylamine", amineN, true},       {"quinuclidine bridgehead", bridgeheadN, false},
      {"N-methylpiperidine", ringN, true},    {"pyridine", aromaticN, false},
      {"ammonia", ammonia, true},             {"ammonium", ammonium, false},
      {"imine", imine, false},                {"phosphine", phosphine, false},
  };
  const KxIsInvertibleNitrogen invertible;
  for (const Case& c : cases) EXPECT_EQ(invertible(*c.atom), c.invertible) << c.name;
}

// Each centre is added before its oxygens, so the bond indices run through the blocks: acid 0-2,
// ester 3-6, carboxylate 7-9, nitro 10-13, sulfonate 14-18, explicit-H acid 19-22.
TEST(BondPattern, CountsOfDoubleBondsAndTerminalOxygens) {
  TestMol m;
  // Carboxylic acid, ester, carboxylate, nitro, sulfonate centres.
  KxAtomBase* acid = m.Atom(6, 1);
  m.Atom(8);
  // Its implicit hydrogen makes its degree 2, so this oxygen is terminal only for
  // KxCountHvyTerminalOxygens, hence 1 and 2 in the acid row.
  m.Atom(8, 1);
  m.Bond(0, 1, 2);
  m.Bond(0, 2, 1);
  KxAtomBase* ester = m.Atom(6, 1);
  m.Atom(8);
  m.Atom(8);
  m.Atom(6, 3);
  m.Bond(3, 4, 2);
  m.Bond(3, 5, 1);
  // The alkyl oxygen 5 has two heavy neighbours, so only the carbonyl oxygen counts under either
  // rule.
  m.Bond(5, 6, 1);
  KxAtomBase* carboxylate = m.Atom(6, 1);
  m.Atom(8);
  m.Atom(8, 0, -1);
  m.Bond(7, 8, 2);
  m.Bond(7, 9, 1);
  KxAtomBase* nitro = m.Atom(7, 0, 1);
  m.Atom(8);
  m.Atom(8, 0, -1);
  m.Atom(6, 3);
  m.Bond(10, 11, 2);
  m.Bond(10, 12, 1);
  m.Bond(10, 13, 1);
  KxAtomBase* sulfonate = m.Atom(16);
  m.Atom(8);
  m.Atom(8);
  m.Atom(8, 0, -1);
  m.Atom(6, 3);
  m.Bond(14, 15, 2);
  // Two S=O bonds, and none of the three oxygens carries hydrogen, so all three are terminal under
  // both rules.
  m.Bond(14, 16, 2);
  m.Bond(14, 17, 1);
  m.Bond(14, 18, 1);
  // An explicit hydrogen on a hydroxyl: degree 2, heavy degree 1.
  KxAtomBase* explicitAcid = m.Atom(6, 1);
  m.Atom(8);
  m.Atom(8);
  // The row expects the same counts as the first acid: the bonded hydrogen raises the oxygen's
  // degree but not its heavy degree.
  m.Atom(1);
  m.Bond(19, 20, 2);
  m.Bond(19, 21, 1);
  m.Bond(21, 22, 1);

  struct Case {
    const char* name;
    const KxAtomBase* atom;
    unsigned int doubles, doubleO, terminalO, hvyTerminalO;
  };
  const Case cases[] = {
      {"carboxylic acid", acid, 1, 1, 1, 2},     {"ester", ester, 1, 1, 1, 1},
      {"carboxylate", carboxylate, 1, 1, 2, 2},  {"nitro", nitro, 1, 1, 2, 2},
      {"sulfonate", sulfonate, 2, 2, 3, 3},      {"acid with explicit H", explicitAcid, 1, 1, 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KxCountDoubleBonds(*c.atom), c.doubles) << c.name;
    EXPECT_EQ(KxCountDoubleBondedOxygens(*c.atom), c.doubleO) << c.name;
    // KxAtomHasDoubleBondedOxygen must agree with whether the count is nonzero.
    EXPECT_EQ(KxAtomHasDoubleBondedOxygen(*c.atom), c.doubleO != 0) << c.name;
    EXPECT_EQ(KxCountTerminalOxygens(*c.atom), c.terminalO) << c.name;
    EXPECT_EQ(KxCountHvyTerminalOxygens(*c.atom), c.hvyTerminalO) << c.name;
  }
}

TEST(BondPattern, MultipleBondsHydrogenRoomAndNeighbourLookups) {
  TestMol m;
  // Cl2C=C=CH-C#N: a dichlorovinyl end, an allene centre, a nitrile.
  m.Atom(17);
  m.Atom(17);
  KxAtomBase* end = m.Atom(6);
  KxAtomBase* centre = m.Atom(6);
  KxAtomBase* ch = m.Atom(6, 1);
  KxAtomBase* nitrileC = m.Atom(6);
  KxAtomBase* nitrileN = m.Atom(7);
  KxAtomBase* lone = m.Atom(10);
  // The end atom's first bond is this one to chlorine 0, which is why KxGetFirstBond and
  // KxGetFirstNbr of the end atom return it and chlorine 0.
  KxBondBase* clBond = m.Bond(2, 0, 1);
  m.Bond(2, 1, 1);
  m.Bond(2, 3, 2);
  m.Bond(3, 4, 2);
  m.Bond(4, 5, 1);
  m.Bond(5, 6, 3);

  EXPECT_TRUE(KxAtomHasHydrogen(*end));  // singly bonded chlorines, no hydrogen
  // The allene centre has only double bonds and no implicit hydrogen.
  EXPECT_FALSE(KxAtomHasHydrogen(*centre));
  EXPECT_TRUE(KxAtomHasHydrogen(*ch));
  EXPECT_FALSE(KxAtomHasHydrogen(*nitrileN));

  EXPECT_EQ(KxCountDoubleBonds(*centre), 2u);
  EXPECT_TRUE(KxAtomHasDoubleBond(*centre));
  EXPECT_FALSE(KxAtomHasTripleBond(*centre));
  EXPECT_TRUE(KxAtomHasMultipleBond(*nitrileC));
  EXPECT_FALSE(KxAtomHasDoubleBond(*nitrileC));
  EXPECT_FALSE(KxAtomHasMultipleBond(*m.atoms[0]));

  EXPECT_EQ(KxGetDoubleBondNbr(*centre), end);  // first in bond order
  // The CH's double bond to the centre is added before its single bond to the nitrile carbon.
  EXPECT_EQ(KxGetDoubleBondNbr(*ch), centre);
  EXPECT_EQ(KxGetDoubleBondNbr(*nitrileC), nullptr);
  EXPECT_EQ(KxGetTripleBondNbr(*nitrileC), nitrileN);
  EXPECT_EQ(KxGetTripleBondNbr(*centre), nullptr);

  EXPECT_EQ(KxGetFirstBond(*end), clBond);
  EXPECT_EQ(KxGetFirstNbr(*end), m.atoms[0]);
  EXPECT_EQ(KxGetFirstBond(*lone), nullptr);
  EXPECT_EQ(KxGetFirstNbr(*lone), nullptr);
  EXPECT_EQ(KxGetNbrOtherThan(*end, m.atoms[0]), m.atoms[1]);
  // The only neighbour is excluded, leaving none. With other = nullptr nothing is excluded and the
  // first neighbour is returned.
  EXPECT_EQ(KxGetNbrOtherThan(*nitrileN, nitrileC), nullptr);
  EXPECT_EQ(KxGetNbrOtherThan(*nitrileN, nullptr), nitrileC);

  // A deleted bond is no longer a neighbour.
  m.mol->DeleteBond(clBond);
  // Chlorine 1 becomes first once the deleted bond is passed over. Chlorine 0, whose only bond it
  // was, has no neighbour left.
  EXPECT_EQ(KxGetFirstNbr(*end), m.atoms[1]);
  EXPECT_EQ(KxGetNbrOtherThan(*m.atoms[0], nullptr), nullptr);
}

// An atom named in PDB columns inside residue `name` number `number`.
KxAtomBase* ResidueAtom(TestMol& m, unsigned int z, const char* atomName, const char* residue, int number) {
  KxAtomBase* a = m.Atom(z);
  a->SetName(atomName);
  // Every atom gets chain A; only the residue name and number vary between calls.
  KxResidue r;
  r.name = residue;
  r.residue_number = number;
  r.chain_id = "A";
  KxAtomSetResidue(*a, r);
  return a;
}

// c1 is in both the peptide bond and the bond into UNK, so the amide test must decide from each
// bond's two ends and their residues.
TEST(ResidueBonds, PeptideBondsAndDisulfideBridges) {
  TestMol m;
  // ALA 1 backbone C to GLY 2 N, written both ways round.
  KxAtomBase* c1 = ResidueAtom(m, 6, " C  ", "ALA", 1);
  KxAtomBase* n2 = ResidueAtom(m, 7, " N  ", "GLY", 2);
  KxBondBase* peptide = m.mol->NewBond(c1, n2, 1);
  KxAtomBase* n3 = ResidueAtom(m, 7, " N  ", "SER", 3);
  KxAtomBase* c2 = ResidueAtom(m, 6, " C  ", "GLY", 2);
  KxBondBase* reversed = m.mol->NewBond(n3, c2, 1);
  // The same bond into an unknown residue, and one to an alpha carbon.
  KxAtomBase* nUnk = ResidueAtom(m, 7, " N  ", "UNK", 4);
  // UNK is not a standard amino acid, so this bond fails although both atom names match.
  KxBondBase* intoUnknown = m.mol->NewBond(c1, nUnk, 1);
  KxAtomBase* ca2 = ResidueAtom(m, 6, " CA ", "GLY", 2);
  KxBondBase* toAlphaCarbon = m.mol->NewBond(n2, ca2, 1);
  // Asparagine's side-chain amide.
  KxAtomBase* cg = ResidueAtom(m, 6, " CG ", "ASN", 5);
  KxAtomBase* nd2 = ResidueAtom(m, 7, " ND2", "ASN", 5);
  KxBondBase* sideChain = m.mol->NewBond(cg, nd2, 1);
  // Backbone names without residue records.
  KxAtomBase* bareC = m.Atom(6);
  bareC->SetName(" C  ");
  KxAtomBase* bareN = m.Atom(7);
  bareN->SetName(" N  ");
  // The names and elements are right, but with no residue records the amide test fails.
  KxBondBase* noResidues = m.mol->NewBond(bareC, bareN, 1);

  // The residue numbers 6 and 9 differ. Only the residue name CYS and the atom name " SG " on both
  // ends are required.
  KxBondBase* bridge = m.mol->NewBond(ResidueAtom(m, 16, " SG ", "CYS", 6), ResidueAtom(m, 16, " SG ", "CYS", 9), 1);
  KxBondBase* smallMolSS = m.mol->NewBond(m.Atom(16), m.Atom(16), 1);
  KxBondBase* notCysteine =
      m.mol->NewBond(ResidueAtom(m, 16, " SG ", "CYS", 6), ResidueAtom(m, 16, " SG ", "MET", 10), 1);
  KxBondBase* notSG = m.mol->NewBond(ResidueAtom(m, 16, " SG ", "CYS", 6), ResidueAtom(m, 16, " SD ", "CYS", 11), 1);

  struct Case {
    const char* name;
    const KxBondBase* bond;
    bool amide, disulfide;
  };
  const Case cases[] = {
      {"peptide bond", peptide, true, false},
      {"peptide bond, nitrogen first", reversed, true, false},
      {"into UNK", intoUnknown, false, false},
      {"N to alpha carbon", toAlphaCarbon, false, false},
      {"side-chain amide", sideChain, false, false},
      {"no residue records", noResidues, false, false},
      {"cysteine bridge", bridge, false, true},
      {"small-molecule S-S", smallMolSS, false, false},
      {"SG outside CYS", notCysteine, false, false},
      {"not SG", notSG, false, false},
  };
  // GetFlag shows that the copy kept true. The loop's check with false then shows that the answer
  // does not depend on the flag.
  const std::unique_ptr<KxIsAmideBond> amide(KxIsAmideBond(true).CreateCopy());
  EXPECT_TRUE(amide->GetFlag());
  const KxIsDisulfideBridgeBond disulfide;
  for (const Case& c : cases) {
    EXPECT_EQ((*amide)(*c.bond), c.amide) << c.name;
    EXPECT_EQ(KxIsAmideBond(false)(*c.bond), c.amide) << c.name;
    EXPECT_EQ(disulfide(*c.bond), c.disulfide) << c.name;
  }
}

TEST(NetCharge, RoundedPartialChargesElseFormalCharges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> partial;
    std::vector<int> formal;
    bool hasPartial;
    int net;
  };
  // Half values round away from zero. In the fourth row, nonzero partial charges override the
  // formal ones even though their sum rounds to 0. NaN alone is no partial charge, so the formal
  // charges decide. The infinity row counts as having partial charges and expects a net of 0.
  const Case cases[] = {
      {"0.3 + 0.3 - 0.1 rounds up", {0.3, 0.3, -0.1}, {0, 0, 0}, true, 1},
      {"-0.5 rounds away from zero", {-0.25, -0.25}, {0, 0}, true, -1},
      {"0.49 rounds down", {0.25, 0.24}, {0, 0}, true, 0},
      {"partial charges win over formal ones", {0.1, 0.0}, {1, 1}, true, 0},
      {"formal charges", {0, 0, 0}, {1, 1, -1}, false, 1},
      {"NaN is no charge", {nan, 0.0}, {2, 0}, false, 2},
      {"huge sums clamp", {3.0e38, 3.0e38}, {0, 0}, true, INT_MAX},
      {"huge negative sums clamp", {-3.0e38, -3.0e38}, {0, 0}, true, INT_MIN},
      {"infinities that cancel give 0", {HUGE_VAL, -HUGE_VAL}, {0, 0}, true, 0},
      {"empty", {}, {}, false, 0},
  };
  for (const Case& c : cases) {
    // A fresh molecule for each row. formal[i] is read for every partial[i], so both vectors need
    // the same length.
    TestMol m;
    for (size_t i = 0; i < c.partial.size(); ++i) m.Atom(6, 0, c.formal[i])->SetPartialCharge(c.partial[i]);
    EXPECT_EQ(KxHasPartialCharges(*m.mol), c.hasPartial) << c.name;
    EXPECT_EQ(KxGetNetCharge(*m.mol), c.net) << c.name;
  }
}

TEST(HasAtomicNum, SelectsByElementAndCopies) {
  TestMol m;
  // Atomic number 0 is the dummy atom; two of the three atoms qualify.
  m.Atom(0);
  m.Atom(6);
  m.Atom(0);
  // The count goes through a copy held by a base-class pointer, so the copy must keep atomic
  // number 0.
  const std::unique_ptr<KxUnaryPredicate<KxAtomBase>> dummy(KxHasAtomicNum(0).CreateCopy());
  EXPECT_EQ(KxCountAtoms(*m.mol, *dummy), 2u);
  EXPECT_EQ(KxCountAtoms(*m.mol, KxHasAtomicNum(6)), 1u);
  EXPECT_EQ(KxCountAtoms(*m.mol, KxHasAtomicNum(7)), 0u);
}

}  // namespace
