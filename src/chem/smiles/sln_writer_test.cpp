/*
 * Checks the SLN writer against exact expected strings. The Sln helper builds a molecule from
 * SMILES-like text, assigns Tripos aromatic flags and writes it under a flavour that defaults to
 * 0x10, so titles appear and aromatic bonds come out as ':'. The last test instead edits one
 * molecule in place and rewrites it after each change, so every expectation there depends on the
 * edits made before it.
 */
#include "chem/smiles/sln_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/perception/aromaticity.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"

namespace {

using KxChem::KxMolBase;

std::string Sln(const char* text, unsigned flavour = 0x10) {
  auto mol = kxtest::BuildMol(text);
  // The writer reads these flags: benzene under 0x10 is expected with ':' bonds, while adding 0x08
  // gives '=' and plain bonds instead.
  KxChem::KxAssignAromaticFlags(*mol, KxChem::KxAroModel::Tripos, true, 0, false);
  std::string out;
  KxChem::KxGenerateSln(out, *mol, flavour);
  return out;
}

TEST(SlnWriter, Texts) {
  EXPECT_EQ(Sln("C1CCCCC1"), "C[1]H2CH2CH2CH2CH2CH2@1");
  EXPECT_EQ(Sln("CC(C)C"), "CH3CH(CH3)CH3");
  EXPECT_EQ(Sln("[NH4+]"), "N[+]H4");
}

TEST(SlnWriter, BondsChargesAndParts) {
  struct Case {
    const char* in;
    unsigned flavour;
    const char* out;
  } cases[] = {
      {"C1=CC=CC=C1", 0x10, "C[1]H:CH:CH:CH:CH:CH:@1"},
      {"C1=CC=CC=C1", 0x18, "C[1]H=CHCH=CHCH=CH@1"},
      {"[C-]1CCCC1", 0x10, "C[1:-]CH2CH2CH2CH2@1"},
      {"[C-]1CCCC1", 0x14, "C[1]H2CH2CH2C[-]CH2@1"},
      {"[Fe+2]", 0x10, "Fe[+2]"},
      {"CC.O", 0x10, "CH3CH3.OH2"},
      {"C#N", 0x10, "CH#N"},
      {"OC(C)=O", 0x10, "OHC(=O)CH3"},  // the heavier bond numbered first
  };
  for (const Case& c : cases) EXPECT_EQ(Sln(c.in, c.flavour), c.out) << c.in << " flavour " << c.flavour;
}

TEST(SlnWriter, AtomsTitlesAndHydrogens) {
  auto mol = kxtest::BuildMol("CC");
  std::vector<KxChem::KxAtomBase*> a = kxtest::AtomsOf(*mol);
  // Atomic number 0 is written as "Any"; the second carbon's implicit count is set to 2 just
  // below, so it reads CH2 next to it.
  KxChem::KxAtomBase* star = mol->NewAtom(0);
  mol->NewBond(a[1], star, 1);
  a[1]->SetImplicitHCount(2);
  a[0]->SetIsotope(13);
  a[0]->SetPartialCharge(-0.25);
  auto sln = [&](unsigned flavour) {
    std::string out;
    KxChem::KxGenerateSln(out, *mol, flavour);
    return out;
  };
  EXPECT_EQ(sln(0x10), "CH3CH2Any");
  // 0x01 alone adds the isotope as "I=13"; 0x21 also adds "fcharge" with four decimals, and the
  // two attributes are joined by ';'.
  EXPECT_EQ(sln(0x01), "C[I=13]H3CH2Any");
  EXPECT_EQ(sln(0x21), "C[I=13;fcharge=-0.2500]H3CH2Any");
  mol->SetTitle("tab\there");
  EXPECT_EQ(sln(0x00), "CH3CH2Any");  // the title only with 0x10
  // A title with a space or ';' is quoted and one with a tab is not. An empty title writes
  // nothing. A title is cut at its first CR or LF, so "\nM  END" becomes empty and is dropped.
  const struct {
    const char* title;
    const char* sln;
  } titles[] = {
      {"two words", "CH3CH2Any<name=\"two words\">"},
      {"a;b", "CH3CH2Any<name=\"a;b\">"},
      {"tab\there", "CH3CH2Any<name=tab\there>"},
      {"", "CH3CH2Any"},
      // A title never adds a line: it is cut at its first line break.
      {"a b\nM  END", "CH3CH2Any<name=\"a b\">"},
      {"x\r\n$$$$", "CH3CH2Any<name=x>"},
      {"\nM  END", "CH3CH2Any"},
  };
  for (const auto& t : titles) {
    mol->SetTitle(t.title);
    EXPECT_EQ(sln(0x10), t.sln) << t.title;
  }

  auto empty = kxtest::BuildMol("C");
  empty->Clear();
  empty->SetTitle("nothing");
  // Starting from "old" shows that the output replaces the string rather than adding to it.
  std::string out = "old";
  KxChem::KxGenerateSln(out, *empty, 0x10);
  EXPECT_EQ(out, "<name=nothing>");

  // Explicit hydrogens stay atoms with 0x02, joined by '-'.
  auto water = kxtest::BuildMol("[O]");
  KxChem::KxAtomBase* o = kxtest::AtomsOf(*water)[0];
  // Two explicit hydrogens on oxygen: with 0x02 the first becomes a branch and the second the main
  // chain, each bond written as '-'.
  water->NewBond(o, water->NewAtom(1), 1);
  water->NewBond(o, water->NewAtom(1), 1);
  std::string h;
  KxChem::KxGenerateSln(h, *water, 0x02);
  EXPECT_EQ(h, "O(-H)-H");
  KxChem::KxGenerateSln(h, *water, 0x00);
  EXPECT_EQ(h, "OH2");
}

}  // namespace
