/*
 * Checks Tripos typing, name parsing, implicit hydrogen counts, bond type texts, MOL2 atom names
 * and residue order against fixed cases. Most tests build a molecule from SMILES and pick atoms by
 * their position in AtomsOf order. That position counts atoms as the SMILES writes them, with
 * implicit hydrogens left out. Typing reads only what the parsed molecule carries, but the
 * implicit hydrogen count reads each atom's text type, so those cases assign type names first.
 */
#include "chem/formats/mol2/tripos_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/mol2/mol2_test_util.h"
#include "chem/molecule/mc_mol.h"

namespace KxChem {
namespace {

using mol2test::AtomsOf;
using mol2test::BondsOf;

// Each row gives a SMILES, the position of the atom to type and the expected name. Rows that share
// a SMILES, such as the two CC#N rows or the two acetate oxygens, check both ends of one group.
TEST(TriposAtomType, RulesInTheirOrder) {
  struct Case {
    const char* smiles;
    int atom;
    const char* type;
  };
  // Metals are typed by degree here. Chromium with four neighbours is Cr.th, with six Cr.oh, and
  // with five no rule applies, so it is Du. Cobalt is typed only at six, and helium, uranium and
  // nickel all get Du.
  const Case cases[] = {
      {"c1ccccc1", 0, "C.ar"},
      {"[cH+]1cccccc1", 0, "C.cat"},           // charge wins over the aromatic flag
      {"NC(N)=[NH2+]", 1, "C.cat"},            // guanidinium centre
      {"NC(=[NH2+])=N", 1, "C.2"},             // a second double bond refuses it
      {"CC#N", 1, "C.1"},
      {"C=C", 0, "C.2"},
      {"[C]", 0, "C.3"},                       // isolated: degree 0
      {"C", 0, "C.3"},
      {"c1cc[nH]c1", 3, "N.pl3"},              // aromatic, three connections, neutral
      {"c1ccncc1", 3, "N.ar"},
      {"C[n+]1ccccc1", 1, "N.ar"},
      {"[N]", 0, "N.4"},
      {"C[N+](C)(C)C", 1, "N.4"},
      {"CC(=O)NC", 3, "N.am"},
      {"Nc1ccccc1", 0, "N.pl3"},
      {"CN(C)C", 1, "N.3"},
      {"CC#N", 2, "N.1"},
      {"CC=NC", 2, "N.2"},
      {"C[N+]#[C-]", 1, "N.1"},                // degree 2, valence 4
      {"CC=O", 2, "O.2"},
      {"CCO", 2, "O.3"},
      {"CC(=O)[O-]", 2, "O.co2"},
      {"CC(=O)[O-]", 3, "O.co2"},
      {"CC(=O)O", 2, "O.2"},                   // the hydroxyl is no terminal oxygen
      {"C[O-]", 1, "O.3"},
      {"CS(=O)(=O)C", 1, "S.o2"},
      {"CS(=O)C", 1, "S.o"},
      {"CS", 1, "S.3"},
      {"C=S", 1, "S.2"},
      {"C[S-]", 1, "S.3"},
      {"[Cr](C)(C)(C)(C)C", 0, "Du"},
      {"[Cr](C)(C)(C)C", 0, "Cr.th"},
      {"[Cr](C)(C)(C)(C)(C)C", 0, "Cr.oh"},
      {"[Co](C)(C)(C)C", 0, "Du"},
      {"[Co](C)(C)(C)(C)(C)C", 0, "Co.oh"},
      {"[Fe]", 0, "Fe"},
      {"[Zn]", 0, "Zn"},
      {"[I-]", 0, "I"},
      {"[He]", 0, "Du"},
      {"[U]", 0, "Du"},
      {"[Ni]", 0, "Du"},
  };
  for (const Case& c : cases) {
    KxMol mol = mol2test::MolFromSmiles(c.smiles);
    const KxAtomBase* atom = AtomsOf(*mol).at(static_cast<size_t>(c.atom));
    // The SMILES and the atom position go into the failure message, so a failing row names itself.
    EXPECT_STREQ(KxGetTriposAtomTypeName(KxGetTriposAtomType(*atom)), c.type) << c.smiles << " atom " << c.atom;
  }
}

// Both atoms have atomic number 0, and only the exact text "Lp" makes a lone pair; "LP" falls to
// the dummy type. Naming follows the type, with a separate counter for each prefix.
TEST(TriposAtomType, LonePairNeedsItsTextType) {
  KxMol mol(1);
  KxAtomBase* lp = mol->NewAtom(0u);
  KxAtomBase* other = mol->NewAtom(0u);
  lp->SetStringType("Lp");
  other->SetStringType("LP");
  EXPECT_EQ(KxGetTriposAtomType(*lp), KxTriposLonePair);
  EXPECT_EQ(KxGetTriposAtomType(*other), KxTriposDummy);
  KxAssignMOL2AtomNames(*mol);
  EXPECT_STREQ(lp->GetName(), "Lp1");
  EXPECT_STREQ(other->GetName(), "Du1");
}

TEST(TriposAtomType, NamesParseWholeAndWithoutCase) {
  struct Case {
    const char* name;
    KxTriposAtomType code;
  };
  // The whole text must match: a trailing blank, an extra suffix, a bare "C.", the empty text and
  // null all give 0. Case alone never changes the code.
  const Case cases[] = {{"c.ar", 6},  {"C.AR", 6},  {"C.ar", 6},  {"N.PL3", 22}, {"S.O2", 31}, {"Zn", 43},
                        {"co.OH", 34}, {"Du", 0},   {"C.ar ", 0}, {"H.spc", 0},  {"C.", 0},    {"", 0},
                        {nullptr, 0}, {"C.arx", 0}, {"X", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(KxGetTriposAtomTypeFromName(c.name), c.code) << (c.name ? c.name : "(null)");
  // Each name from 1 to 43 parses back to its own code, so no two names differ only in case.
  for (KxTriposAtomType code = 1; code < KxTriposNumTypes; ++code)
    EXPECT_EQ(KxGetTriposAtomTypeFromName(KxGetTriposAtomTypeName(code)), code);
  // 44 is the first code past the table, and its name falls back to "Du".
  EXPECT_STREQ(KxGetTriposAtomTypeName(44), "Du");
}

TEST(TriposAtomType, AssignReportsDummies) {
  KxMol ok = mol2test::MolFromSmiles("CC(=O)O");
  EXPECT_TRUE(KxAssignTriposAtomTypeNames(*ok));
  std::vector<std::string> types;
  for (const KxAtomBase* atom : AtomsOf(*ok)) types.push_back(atom->GetStringType());
  EXPECT_EQ(types, (std::vector<std::string>{"C.3", "C.2", "O.2", "O.3"}));

  // The cobalt has four neighbours, so it becomes Du and the call returns false, yet the carbons
  // are still typed.
  KxMol bad = mol2test::MolFromSmiles("C[Co](C)(C)C");
  EXPECT_FALSE(KxAssignTriposAtomTypeNames(*bad));
  EXPECT_STREQ(AtomsOf(*bad)[0]->GetStringType(), "C.3") << "every atom is typed all the same";
  EXPECT_STREQ(AtomsOf(*bad)[1]->GetStringType(), "Du");
}

TEST(TriposImplicitHydrogens, FromTypeAndExplicitValence) {
  struct Case {
    const char* smiles;
    int atom;
    int hydrogens;
  };
  const Case cases[] = {
      {"CO", 0, 3},          // C.3, v = 1
      {"CCO", 2, 1},         // hydroxyl next to a carbon with one oxygen
      {"CC(=O)O", 3, 0},     // the acid hydrogen cannot be told from the types
      {"CC(=O)[O-]", 3, 0},  // O.co2
      {"CC=O", 2, 0},        // O.2, v = 2
      {"C[NH3+]", 1, 3},     // N.4
      {"CC(=O)N", 3, 2},     // N.am
      {"c1ccncc1", 3, 0},    // N.ar, v = 3
      {"CS(=O)(=O)C", 1, 0},
      {"CP(C)C", 1, 0},      // P.3
  };
  for (const Case& c : cases) {
    KxMol mol = mol2test::MolFromSmiles(c.smiles);
    // The count reads the text type, so types are assigned before counting.
    KxAssignTriposAtomTypeNames(*mol);
    const KxAtomBase* atom = AtomsOf(*mol).at(static_cast<size_t>(c.atom));
    EXPECT_EQ(KxGetTriposImplicitHCount(*atom), c.hydrogens) << c.smiles << " atom " << c.atom;
  }
}

// An unbonded fluorine's count rests on its partial charge: 0 while it is 0, and 1 at +0.5. A
// single bond to a carbon brings it back to 0.
TEST(TriposImplicitHydrogens, IsolatedHalogenByPartialCharge) {
  KxMol mol(1);
  KxAtomBase* f = mol->NewAtom(9u);
  f->SetStringType("F");
  EXPECT_EQ(KxGetTriposImplicitHCount(*f), 0);
  f->SetPartialCharge(0.5);
  EXPECT_EQ(KxGetTriposImplicitHCount(*f), 1);
  KxAtomBase* c = mol->NewAtom(6u);
  mol->NewBond(f, c, 1);
  EXPECT_EQ(KxGetTriposImplicitHCount(*f), 0);
}

TEST(TriposBondTypes, AromaticAmideAndOrders) {
  // Atoms 0 to 5 are the ring, 6 the carbonyl carbon, 7 its oxygen, 8 the amide nitrogen and 9 its
  // methyl. The second part runs 10 to 14 with nitrogen 13, and the alkyne carbons are 15 and 16.
  KxMol mol = mol2test::MolFromSmiles("c1ccccc1C(=O)NC.CC(=O)N=C.C#C");
  KxAssignTriposBondTypeNames(*mol);
  const std::vector<KxAtomBase*> a = AtomsOf(*mol);
  auto type = [&](int i, int j) -> std::string {
    const KxBondBase* bond = mol->GetBond(a.at(static_cast<size_t>(i)), a.at(static_cast<size_t>(j)));
    return bond ? bond->GetStringType() : "(none)";
  };
  EXPECT_EQ(type(0, 1), "ar");
  EXPECT_EQ(type(0, 5), "ar");
  EXPECT_EQ(type(5, 6), "1");
  EXPECT_EQ(type(6, 7), "2");
  EXPECT_EQ(type(6, 8), "am");   // amide nitrogen with three connections
  EXPECT_EQ(type(8, 9), "1");
  // Nitrogen 13 connects only to carbon 11 and, by its double bond, to carbon 14, so C11-N13 stays
  // "1".
  EXPECT_EQ(type(11, 13), "1");  // the same bond to a two-connected nitrogen
  EXPECT_EQ(type(13, 14), "2");
  EXPECT_EQ(type(15, 16), "3");
  KxMol zero(1);
  zero->NewBond(zero->NewAtom(6u), zero->NewAtom(6u), 0);
  KxAssignTriposBondTypeNames(*zero);
  EXPECT_STREQ(BondsOf(*zero)[0]->GetStringType(), "du");
}

TEST(MOL2AtomNames, PerElementCounters) {
  KxMol mol = mol2test::MolFromSmiles("CC[H].O");
  KxAtomBase* named = AtomsOf(*mol)[0];
  // The name "old" is overwritten. Counters run per element across both parts, so the oxygen is O1
  // and the explicit hydrogen H1.
  named->SetName("old");
  KxAssignMOL2AtomNames(*mol);
  std::vector<std::string> names;
  for (const KxAtomBase* atom : AtomsOf(*mol)) names.push_back(atom->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"C1", "C2", "H1", "O1"}));
}

TEST(MOL2ResidueOrder, ChainsModelsAndAtomsWithoutRecords) {
  KxMol mol(1);
  struct Row {
    const char* chain;
    int model;
    int number;
    bool record;
  };
  const Row rows[] = {{"B", 1, 5, true},  {" ", 1, 1, true}, {"", 0, 0, false}, {"A", 1, 7, true},
                        {"A", 1, 2, true},  {"A", 0, 9, true}, {"AB", 1, 1, true}};
  std::vector<KxAtomBase*> made;
  // Atoms are created in row order, so made[k] is the atom of row k. The row without a record gets
  // no residue at all.
  for (const Row& s : rows) {
    KxAtomBase* atom = mol->NewAtom(6u);
    made.push_back(atom);
    if (!s.record) continue;
    KxResidue r;
    r.chain_id = s.chain;
    r.model_number = s.model;
    r.residue_number = s.number;
    KxAtomSetResidue(*atom, r);
  }
  KxOrderMOL2AtomsByResidue(*mol);
  const std::vector<KxAtomBase*> order = AtomsOf(*mol);
  // Model 0 first; in model 1: A (by number), AB (a prefix sorts first),
  // B, the blank chain; the atom without a record last.
  const std::vector<KxAtomBase*> expected = {made[5], made[4], made[3], made[6], made[0], made[1], made[2]};
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace KxChem
