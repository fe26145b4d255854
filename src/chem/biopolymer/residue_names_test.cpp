/*
 * Checks the name tables against fixed cases. It covers residue lookups with aliases, blanks, case
 * and high bytes, and checks that every named number looks itself up. It also tests the one-letter
 * codes, the standard set and each atom-name rule with its edge cases. An exhaustive sweep over
 * names built from the characters the rules branch on shows that only " N  " and " CA " map to
 * those two numbers, and that KxIsAlphaCarbonName agrees with the lookup. The last test runs the
 * lookups through atoms of a graph molecule and exercises the element predicates.
 */
#include "chem/biopolymer/residue_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chem/molecule/graph_mol.h"

namespace KxChem {
namespace {

TEST(ResidueNames, LookupByName) {
  struct Case {
    const char* name;
    KxResidueIndex index;
  };
  // Lowercase "hoh" gives 0 because matching is on exact bytes. "HOH " and "HOH XYZ" pass because
  // their fourth character is a blank, while "HOHX" and names of fewer than three characters fail;
  // "\xc8\xc8\xc8" checks that high bytes cause no false hit.
  const Case cases[] = {
      {"HOH", 113}, {"WAT", 113}, {"SOL", 113}, {"DOD", 113}, {"hoh", 0},   {"HOH ", 113}, {"HOH XYZ", 113},
      {"HOHX", 0},  {"HO", 0},    {"", 0},      {"ALA", 1},   {"VAL", 20},  {"CSS", 5},    {"TRY", 18},
      {"  A", 35},  {"ADE", 35},  {"A", 0},     {" DA", 41},  {"YG ", 60},  {" YG", 60},   {"YG", 0},
      {"UNL", 97},  {" FE", 134}, {"4TI", 158}, {"SUL", 123}, {"ZZZ", 0},   {"\xc8\xc8\xc8", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KxGetResidueIndexFromName(c.name), c.index) << '"' << c.name << '"';
  EXPECT_EQ(KxGetResidueIndexFromName(nullptr), 0u);
}

TEST(ResidueNames, NameOfEveryNumberLooksItselfUp) {
  int named = 0;
  // Runs past 158, so numbers outside the table must give null and not read beyond it.
  for (KxResidueIndex i = 0; i <= 200; ++i) {
    const char* name = KxGetResidueName(i);
    if (!name) continue;
    ++named;
    EXPECT_EQ(std::strlen(name), 3u) << i;
    // Round trip: each name must find its own number, so no alias or repeated spelling may shadow
    // it.
    EXPECT_EQ(KxGetResidueIndexFromName(name), i) << name;
  }
  EXPECT_EQ(named, 109);  // 1-128 less the 19 unused numbers
  EXPECT_STREQ(KxGetResidueName(113), "HOH");
  EXPECT_STREQ(KxGetResidueName(118), "PEO");
  EXPECT_EQ(KxGetResidueName(34), nullptr);
  EXPECT_EQ(KxGetResidueName(134), nullptr);  // ions are found by name only
  EXPECT_EQ(KxGetResidueName(0), nullptr);
}

TEST(ResidueNames, AminoAcidCodesAndStandardSet) {
  // Entry i - 1 is the expected code of number i.
  const std::string letters = "ARNDCQEGHILKMFPSTWYVXBZDCCCEHHHKY";
  for (KxResidueIndex i = 1; i <= 33; ++i) EXPECT_EQ(KxGetAminoAcidOneLetterCode(i), letters[i - 1]) << i;
  // 0, the first non-amino number, a nucleotide, water and a large number all give the zero
  // character.
  for (KxResidueIndex i : {0u, 34u, 35u, 113u, 1000u}) EXPECT_EQ(KxGetAminoAcidOneLetterCode(i), '\0') << i;
  EXPECT_EQ(KxGetAminoAcidOneLetterCode(29), 'H');
  for (KxResidueIndex i = 0; i <= 40; ++i)
    EXPECT_EQ(KxIsStandardAminoAcidIndex(i), i >= 1 && i <= 31 && i != 21) << i;
  KxResidue r;
  EXPECT_FALSE(KxIsStandardAminoAcid(r));  // "UNL"
  r.name = "GLX";
  // "GLX" (23) is ambiguous but still counts as standard.
  EXPECT_TRUE(KxIsStandardAminoAcid(r));
}

TEST(PDBAtomNames, LookupRules) {
  struct Case {
    const char* name;
    KxPDBAtomIndex index;
  };
  const Case cases[] = {
      // canonical names; blanks are significant
      {" CA ", 2}, {"CA  ", 0}, {"CA", 0}, {" CA", 0}, {"", 0}, {"SE  ", 21}, {" OXT", 44},
      // ions: the last two characters are not looked at
      {"NA  ", 157}, {"NAXY", 157}, {"NA", 157}, {"CL  ", 158}, {"CLZZ", 158},
      // asterisk for the prime, on sugar and phosphate names only
      {" C1*", 62}, {" C1'", 62}, {" O5*", 53}, {" C2*", 59}, {" CA*", 0},
      // hydrogens with one leading character
      {" H  ", 45}, {"1H  ", 46}, {"2H  ", 47}, {"3H  ", 48}, {"4H  ", 0}, {"XH  ", 0}, {"1H X", 46},
      {" H' ", 153}, {"2H'X", 153},
      {" HN ", 45}, {"1HN ", 151}, {"2HNX", 152}, {" HN1", 151}, {"XHN2", 152}, {" HN3", 0}, {"XHN ", 0},
      {" HZ ", 138}, {" HZ1", 139}, {" HZ2", 140}, {" HZ3", 141}, {" HZ9", 139},
      {"1HA ", 104}, {"2HA ", 105}, {"3HA ", 0}, {" HA ", 103}, {"1HB ", 107}, {"3HBX", 109}, {"1HZ ", 139}, {"3HZ ", 141},
      {"1HG ", 111}, {"3HG ", 113}, {"1HG1", 114}, {"HG11", 114}, {"3HG1", 116}, {"1HG2", 117}, {"3HG2", 119}, {"1HG3", 0},
      {"1HD ", 121}, {"2HD1", 125}, {"3HD2", 129},
      {"1HE ", 131}, {"1HE1", 134}, {"2HE1", 135}, {"3HE1", 0}, {"2HE2", 137}, {"3HE2", 0},
      {"1HH ", 0}, {"2HH ", 143}, {"1HH1", 144}, {"2HH2", 147}, {"3HH3", 150}, {"3HH1", 0},
      {"1HX ", 0}, {" HG1", 111}, {" H1P", 154},
      // first characters that are not hydrogen prefixes
      {"HH22", 147}, {"DH22", 147}, {"DH11", 144}, {"DH23", 0}, {"DH2 ", 0}, {"BH  ", 0}, {"THZ ", 0},
      // bytes of any value
      {"\xc8H  ", 0}, {"\xff\xff\xff\xff", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KxGetPDBAtomIndexFromName(c.name), c.index) << '"' << c.name << '"';
  EXPECT_EQ(KxGetPDBAtomIndexFromName(nullptr), 0u);
}

TEST(PDBAtomNames, EveryNameLooksItselfUp) {
  int named = 0;
  for (KxPDBAtomIndex i = 0; i <= 200; ++i) {
    const char* name = KxGetPDBAtomName(i);
    if (!name) continue;
    ++named;
    EXPECT_EQ(std::strlen(name), 4u) << i;
    EXPECT_EQ(KxGetPDBAtomIndexFromName(name), i) << name;
  }
  // 154 is the 158 numbers less the unused 49 and 100-102.
  EXPECT_EQ(named, 154);
  EXPECT_EQ(KxGetPDBAtomName(49), nullptr);
  EXPECT_STREQ(KxGetPDBAtomName(157), "NA  ");
}

// The bond-order step and the alpha carbon test tell the backbone nitrogen
// and alpha carbon by the name's first four characters: no other name may
// look up as either.
TEST(PDBAtomNames, OnlyTheirOwnNamesLookUpAsBackboneNitrogenOrAlphaCarbon) {
  const KxPDBAtomIndex n = KxGetPDBAtomIndexFromName(" N  ");
  const KxPDBAtomIndex ca = KxGetPDBAtomIndexFromName(" CA ");
  ASSERT_NE(n, 0u);
  ASSERT_NE(ca, 0u);
  // The characters the rules branch on, plus the terminator so that shorter names are covered: 11
  // to the fourth power, 14641 names.
  const char alphabet[] = {' ', 'N', 'C', 'A', 'H', 'D', '1', '2', '*', '\'', '\0'};
  char name[6] = {};
  name[4] = 'X';  // past the four characters looked at
  for (char c0 : alphabet)
    for (char c1 : alphabet)
      for (char c2 : alphabet)
        for (char c3 : alphabet) {
          name[0] = c0, name[1] = c1, name[2] = c2, name[3] = c3;
          const KxPDBAtomIndex i = KxGetPDBAtomIndexFromName(name);
          // strncmp stops at a terminator, so a name that ends early never counts as either
          // backbone name.
          const bool named = std::strncmp(name, " N  ", 4) == 0 || std::strncmp(name, " CA ", 4) == 0;
          EXPECT_EQ(i == n || i == ca, named) << '"' << name << '"';
          // The inline shortcut must agree with the full lookup on every generated name.
          EXPECT_EQ(KxIsAlphaCarbonName(name), i == ca) << '"' << name << '"';
        }
}

TEST(ResidueNames, AtomLookupsAndElementPredicates) {
  KxGraphMolecule mol;
  KxAtomBase* c = mol.NewAtom(6);
  KxAtomBase* n = mol.NewAtom(7);
  c->SetName(" CA ");
  // "N" is not in four-column form, so below it looks up as 0.
  n->SetName("N");
  EXPECT_EQ(KxGetPDBAtomIndex(*c), 2u);
  EXPECT_EQ(KxGetPDBAtomIndex(*n), 0u);
  EXPECT_EQ(KxGetAtomResidueIndex(*c), 97u);  // the default record, "UNL"
  KxResidue r;
  r.name = " DA";
  // The residue name " DA" maps to 41.
  KxAtomSetResidue(*n, r);
  EXPECT_EQ(KxGetAtomResidueIndex(*n), 41u);

  KxIsCarbon isC;
  KxIsNitrogen isN;
  EXPECT_TRUE(isC(*c));
  EXPECT_FALSE(isC(*n));
  EXPECT_TRUE(isN(*n));
  // CreateCopy returns a new predicate that the unique_ptr owns; the copy still tests for
  // nitrogen.
  std::unique_ptr<KxUnaryPredicate<KxAtomBase>> copy(isN.CreateCopy());
  EXPECT_FALSE((*copy)(*c));
}

}  // namespace
}  // namespace KxChem
