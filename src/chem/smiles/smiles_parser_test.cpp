// The SMILES grammar outside brackets, the finishing steps, strict mode and
// the error report.
#include "chem/smiles/smiles_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "chem/smiles/smiles_test_util.h"
#include "test_support.h"

namespace {

using kxsmilestest::Atoms;
using kxsmilestest::Bonds;
using kxsmilestest::Elements;
using kxsmilestest::Opts;
using kxsmilestest::Parse;
using KxChem::KxAtomBase;
using KxChem::KxBondBase;

// Empty text scans to success with nothing built. In strict mode previous_ is null and the first
// character is the terminator, so that message is chosen. The cursor never moved, so no echo or
// caret follows.
TEST(SmilesParser, EmptyTextIsAnEmptyMoleculeExceptInStrictMode) {
  auto p = Parse("");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.mol->NumAtoms(), 0u);

  kxtest::StderrCapture err;
  EXPECT_FALSE(Parse("", Opts(true)).ok);
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Warning: Problem parsing SMILES:");
  EXPECT_EQ(lines[1], "Warning: Empty string is not allowed in strict mode");
}

// The cursor stops just past ')', three characters in, so two spaces precede the caret.
TEST(SmilesParser, ErrorReportPutsCaretUnderLastCharacterRead) {
  kxtest::StderrCapture err;
  EXPECT_FALSE(Parse("CC)").ok);
  const auto lines = err.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Warning: Problem parsing SMILES:");
  EXPECT_EQ(lines[1], "Warning: CC)");
  EXPECT_EQ(lines[2], "Warning:   ^");
}

TEST(SmilesParser, QuietPrintsNothing) {
  kxtest::StderrCapture err;
  // Quiet stops the parse report and the Kekule messages alike.
  EXPECT_FALSE(Parse("CC)", Opts(false, false, true)).ok);
  EXPECT_EQ(err.Text(), "");
}

// 3001 characters reach kEchoLimit (2048). The ')' failure carries no message of its own, so only
// the header is left.
TEST(SmilesParser, LongFailingInputIsNotEchoed) {
  std::string text(3000, 'C');
  text += ')';
  kxtest::StderrCapture err;
  EXPECT_FALSE(Parse(text.c_str()).ok);
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 1u);  // no message of its own, no echo, no caret
  EXPECT_EQ(lines[0], "Warning: Problem parsing SMILES:");
}

TEST(SmilesParser, FailuresAndTheirMessages) {
  struct Case {
    const char* smiles;
    bool strict;
    const char* message;  // second report line, or null when the scan stopped on a character
    int caret;            // column of the caret in the echoed input, -1 when none
  };
  // In "C%1CC" the cursor stops after '%', column 1. In "C1C1" the closing digit fails on the
  // already-bonded pair, so the ring stays open. In "C=1CC-1" the conflicting closing symbol stays
  // pending. "C>C>C>C" fails on the third '>' with role 3 already reached, so it has no message.
  const Case cases[] = {
      {"C1CC", false, "Unclosed ring.", 3},
      {"CC(", false, "Unclosed branch.", 2},
      {"CC=", false, "Bond without end atom.", 2},
      {"CC>CC", false, "Incorrect reaction role.", 4},
      {"C>C>C>C", false, nullptr, 5},
      {"CC)", false, nullptr, 2},
      {"C%1CC", false, nullptr, 1},
      {"C=1CC-1", false, "Bond without end atom.", 6},
      {"CC|a:0|", false, nullptr, 2},
      {"C.", true, "Strict mode without previous atom.", 1},
      {" C", true, "Leading space is not allowed in strict mode", 0},
      {"D", true, "Strict mode without previous atom.", 0},
      {"CBR", true, nullptr, 2},
      {"C==C", true, "Bond without end atom.", 2},
      {"C=/C", true, "Bond without end atom.", 2},
      {"(C)", true, "Strict mode without previous atom.", 0},
      {"C&1.C&1", true, nullptr, 1},
      {"C{R}", true, nullptr, 1},
      {"bc", true, "Strict mode without previous atom.", 0},
      {"C1C>C1", false, "Unclosed ring.", 3},
      {"C1C1", false, "Unclosed ring.", 3},
      {"C\x80", false, nullptr, 1},
      {"C}", false, nullptr, 1},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    // Each case must fail and begin with the report header.
    EXPECT_FALSE(Parse(c.smiles, Opts(c.strict)).ok) << c.smiles;
    const auto lines = err.Lines();
    ASSERT_GE(lines.size(), 1u) << c.smiles;
    EXPECT_EQ(lines[0], "Warning: Problem parsing SMILES:") << c.smiles;
    size_t at = 1;
    if (c.message) {
      ASSERT_GE(lines.size(), 2u) << c.smiles;
      EXPECT_EQ(lines[1], std::string("Warning: ") + c.message) << c.smiles;
      at = 2;
    }
    // The echo follows the message line, or the header when there is none, and the caret line
    // comes last.
    if (c.caret >= 0) {
      ASSERT_GE(lines.size(), at + 2) << c.smiles;
      EXPECT_EQ(lines[at], std::string("Warning: ") + c.smiles) << c.smiles;
      EXPECT_EQ(lines[at + 1], "Warning: " + std::string(static_cast<size_t>(c.caret), ' ') + "^") << c.smiles;
    }
  }
}

// The open ring's bond ends on atom 3, a dummy whose isotope is ring number 1; the parse still
// fails.
TEST(SmilesParser, UnclosedRingEndsOnADummyAtomNumberedByTheRing) {
  kxtest::StderrCapture err;
  auto p = Parse("C1CC");
  EXPECT_FALSE(p.ok);
  const auto atoms = Atoms(*p.mol);
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_EQ(atoms[3]->GetAtomicNum(), 0u);
  EXPECT_EQ(atoms[3]->GetIsotope(), 1u);
  EXPECT_TRUE(atoms[3]->IsConnected(atoms[0]));
}

TEST(SmilesParser, RingClosureBondSymbols) {
  // An opening symbol, a closing symbol, or both matching all give the ring bond between atoms 0
  // and 2 type 2.
  for (const char* smiles : {"C=1CC=1", "C=1CC1", "C1CC=1"}) {
    auto p = Parse(smiles);
    ASSERT_TRUE(p.ok) << smiles;
    const auto atoms = Atoms(*p.mol);
    KxBondBase* ring = p.mol->GetBond(atoms[0], atoms[2]);
    ASSERT_NE(ring, nullptr) << smiles;
    EXPECT_EQ(ring->GetIntType(), 2u) << smiles;
    EXPECT_EQ(ring->GetOrder(), 2u) << smiles;
  }
  // %10 is a two-digit ring number, giving two chain bonds plus the ring bond.
  auto p = Parse("C%10CC%10");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.mol->NumBonds(), 3u);
  EXPECT_TRUE(p.mol->GetBond(Atoms(*p.mol)[0], Atoms(*p.mol)[2])->IsInRing());
}

TEST(SmilesParser, ReactionRoles) {
  // The first '>' moves role_ from 0 to 2 and the second to 3. The leading CC get role 1 in
  // Finish, hence 1133.
  auto p = Parse("CC>>CC");
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.mol->IsRxn());
  std::string roles;
  for (KxAtomBase* a : Atoms(*p.mol)) roles += std::to_string(a->GetRxnRole());
  EXPECT_EQ(roles, "1133");

  p = Parse("C>O>[C@@H](F)(Cl)Br");
  ASSERT_TRUE(p.ok);
  roles.clear();
  for (KxAtomBase* a : Atoms(*p.mol)) roles += std::to_string(a->GetRxnRole());
  EXPECT_EQ(roles, "1233333");  // the stereo hydrogen shares its atom's role

  // Without '>' the reaction flag is never set.
  p = Parse("CC");
  EXPECT_FALSE(p.mol->IsRxn());
}

TEST(SmilesParser, TitleFollowsTheFirstBlank) {
  struct Case {
    const char* text;
    const char* title;
    unsigned atoms;
  };
  // In "\tthe rest" the leading tab is not skipped; it ends an empty word at once, and the whole
  // tail becomes the title.
  const Case cases[] = {
      {"C C", "C", 1},
      {"CC   two words  ", "two words", 2},
      {"\tthe rest", "the rest", 0},
      {"CC\tx y\t", "x y", 2},
      {"CC ", "", 2},
      {"CC |a:0|", "|a:0|", 2},  // not extended: the field is title text
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    auto p = Parse(c.text);
    EXPECT_TRUE(p.ok) << c.text;
    EXPECT_STREQ(p.mol->GetTitle(), c.title) << c.text;
    EXPECT_EQ(p.mol->NumAtoms(), c.atoms) << c.text;
    EXPECT_EQ(err.Text(), "") << c.text;
  }
}

TEST(SmilesParser, OrganicSubsetSpellings) {
  struct Case {
    const char* smiles;
    const char* elements;
  };
  // Non-strict spellings: "BR", "br" and "CL" read as halogens, D and T as hydrogen isotopes, and
  // "{R}" and "{t}" are skipped.
  const Case cases[] = {
      {"CBr", "6,35"}, {"CBR", "6,35"}, {"Cbr", "6,35"}, {"CCl", "6,17"}, {"CCL", "6,17"},
      {"B", "5"},      {"NOPSFI", "7,8,15,16,9,53"},     {"*C", "0,6"},   {"[2H]", "1"},
      {"D", "1"},      {"T", "1"},    {"HH", "1,1"},     {"C{R}C", "6,6"}, {"C{t}C", "6,6"},
  };
  for (const Case& c : cases) {
    auto p = Parse(c.smiles);
    EXPECT_TRUE(p.ok) << c.smiles;
    EXPECT_EQ(Elements(*p.mol), c.elements) << c.smiles;
  }
  auto d = Parse("D");
  auto h2 = Parse("[2H]");
  EXPECT_EQ(Atoms(*d.mol)[0]->GetIsotope(), 2u);
  EXPECT_EQ(Atoms(*h2.mol)[0]->GetIsotope(), 2u);
  EXPECT_EQ(Atoms(*Parse("t").mol)[0]->GetIsotope(), 3u);
  // 'b' followed by 'r' is bromine, not aromatic boron.
  EXPECT_FALSE(Atoms(*Parse("Cbr").mol)[1]->IsAromatic());

  auto benzyl = Parse("c1ccccc1Br");
  ASSERT_TRUE(benzyl.ok);
  const auto atoms = Atoms(*benzyl.mol);
  // An aromatic atom bonded to a non-aromatic one defaults to single.
  EXPECT_EQ(benzyl.mol->GetBond(atoms[5], atoms[6])->GetIntType(), 1u);
}

TEST(SmilesParser, BranchesAndDots) {
  // Both branches return to atom 1, leaving it four bonds, and '.' starts O unbonded: 4 bonds
  // among 6 atoms.
  auto p = Parse("CC(C)(C)C.O");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.mol->NumAtoms(), 6u);
  EXPECT_EQ(p.mol->NumBonds(), 4u);
  EXPECT_EQ(Atoms(*p.mol)[1]->GetExplicitDegree(), 4u);

  // A branch opened before any atom starts from the first atom.
  p = Parse("(C)C");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.mol->NumBonds(), 1u);
}

TEST(SmilesParser, AmpersandBonds) {
  // Both uses of number 1 pair across '.' into one single bond.
  auto p = Parse("C&1.C&1");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.mol->NumAtoms(), 2u);
  EXPECT_EQ(p.mol->NumBonds(), 1u);

  // An unmatched number ends on a dummy atom with that number as its map index.
  p = Parse("CC&1");
  ASSERT_TRUE(p.ok);
  auto atoms = Atoms(*p.mol);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(atoms[2]->GetAtomicNum(), 0u);
  EXPECT_EQ(atoms[2]->GetMapIdx(), 1u);
  EXPECT_TRUE(atoms[2]->IsConnected(atoms[1]));

  p = Parse("C&=%12.C&%12");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.mol->NumBonds(), 1u);
  EXPECT_EQ(Bonds(*p.mol)[0]->GetOrder(), 2u);

  // Refusals: types 2 and 3 disagree; the second &1 finds its own atom; 'x' is no number.
  kxtest::StderrCapture err;
  EXPECT_FALSE(Parse("C&=1.C&#1").ok);  // conflicting types
  EXPECT_FALSE(Parse("CC&1&1").ok);     // same atom
  EXPECT_FALSE(Parse("C&x").ok);
}

TEST(SmilesParser, ImplicitHydrogens) {
  struct Case {
    const char* smiles;
    const char* counts;  // implicit hydrogens per atom
  };
  // Benzene carbons sum 3+3=6 half units, valence 3, one H. Sulfur in "CS(=O)(=O)C" reaches 12 and
  // is skipped. "N(=O)=O" has nitrogen at valence 4, raised to 5, one H. Bracket atoms keep only
  // what they state.
  const Case cases[] = {
      {"c1ccccc1", "111111"}, {"c1cc[nH]c1", "11111"},  {"n1ccccc1", "011111"}, {"CS(=O)(=O)C", "30003"},
      {"C", "4"},             {"N", "3"},               {"O", "2"},             {"S", "2"},
      {"CS(=O)C", "3003"},    {"P(C)(C)(C)(C)C", "033333"}, {"ClC", "03"},    {"B", "3"},
      {"c", "3"},             {"[13CH4]", "4"},         {"[C]", "0"},           {"C=O", "20"},
      {"c1ccoc1", "11101"},   {"OO", "11"},             {"N(=O)=O", "100"},     {"*", "0"},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    // Kekule assignment is skipped and reports are silenced, so counts are read even where
    // kekulization would fail, as for a lone "c".
    auto p = Parse(c.smiles, Opts(false, false, true, true));
    std::string counts;
    for (KxAtomBase* a : Atoms(*p.mol)) counts += std::to_string(a->GetImplicitHCount());
    EXPECT_EQ(counts, c.counts) << c.smiles;
  }
}

TEST(SmilesParser, AromaticBondsInRingsAreFlagged) {
  // Two rings of six aromatic bonds each; the '-' between them is type 1 and unflagged, so 12 of
  // 13 bonds are flagged.
  auto p = Parse("c1ccccc1-c1ccccc1");
  ASSERT_TRUE(p.ok);
  unsigned flagged = 0;
  for (KxBondBase* b : Bonds(*p.mol)) flagged += b->IsAromatic() ? 1 : 0;
  EXPECT_EQ(flagged, 12u);
  // An aromatic-typed bond outside any ring keeps its type, unflagged.
  p = Parse("cc", Opts(false, false, true, true));
  EXPECT_EQ(Bonds(*p.mol)[0]->GetIntType(), 5u);
  EXPECT_FALSE(Bonds(*p.mol)[0]->IsAromatic());
}

TEST(SmilesParser, KekuleOrdersAndTheNoKekulizeOption) {
  // Kekule assignment gives benzene three double bonds.
  auto p = Parse("c1ccccc1");
  ASSERT_TRUE(p.ok);
  unsigned doubles = 0;
  for (KxBondBase* b : Bonds(*p.mol)) doubles += b->GetOrder() == 2 ? 1 : 0;
  EXPECT_EQ(doubles, 3u);

  {
    kxtest::StderrCapture err;
    // With noKekulize the orders stay 5 and the single warning is printed.
    p = Parse("c1ccccc1", Opts(false, false, false, true));
    EXPECT_TRUE(p.ok);
    for (KxBondBase* b : Bonds(*p.mol)) EXPECT_EQ(b->GetOrder(), 5u);
    const auto lines = err.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Warning: KxParseSmiles() : molecule has bond(s) with incorrect bond order due to skipping kekulization!");
  }
  {
    kxtest::StderrCapture err;
    // No bond has the aromatic type, so no warning appears.
    EXPECT_TRUE(Parse("C1=CC=CC=C1", Opts(false, false, false, true)).ok);
    EXPECT_EQ(err.Text(), "");
  }
  {
    kxtest::StderrCapture err;
    // The parse itself succeeds, but a five-membered ring of aromatic carbons cannot be kekulized,
    // so KxParseSmiles fails with two warnings.
    EXPECT_FALSE(Parse("c1cccc1").ok);
    const auto lines = err.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Warning: KxParseSmiles() : unable to Kekulize SMILES:");
    EXPECT_EQ(lines[1], "Warning: c1cccc1");
  }
}

TEST(SmilesParser, AppendsToTheMoleculeItIsGiven) {
  auto p = Parse("CCO");
  ASSERT_TRUE(p.ok);
  // Only atoms created by the second parse are in its atoms_, so the first parse's counts stay as
  // they were.
  ASSERT_TRUE(KxChem::KxParseSmiles(*p.mol, std::string("c1ccccc1"), false, false));
  EXPECT_EQ(p.mol->NumAtoms(), 9u);
  const auto atoms = Atoms(*p.mol);
  EXPECT_EQ(atoms[2]->GetImplicitHCount(), 1u);  // the first parse's atoms are left alone
  EXPECT_EQ(atoms[3]->GetImplicitHCount(), 1u);
}

TEST(SmilesParser, ParserObjectCanBeReused) {
  KxChem::KxSmilesParseOptions opts;
  KxChem::KxSmilesParser parser(opts);
  auto p = Parse("");
  kxtest::StderrCapture err;
  // The failed parse leaves branch state behind; Reset clears it on the next call.
  EXPECT_FALSE(parser.Parse(*p.mol, "C1CC("));
  p.mol->Clear();
  EXPECT_TRUE(parser.Parse(*p.mol, "CC"));
  EXPECT_EQ(p.mol->NumAtoms(), 2u);
}

TEST(SmilesParser, NullTextFailsSilently) {
  kxtest::StderrCapture err;
  auto p = Parse("");
  // The const char* overload returns false before any parser report.
  EXPECT_FALSE(KxChem::KxParseSmiles(*p.mol, static_cast<const char*>(nullptr), Opts()));
  EXPECT_EQ(err.Text(), "");
}

// No recursion and no quadratic step: a chain of a million atoms and ten
// thousand nested branches parse.
TEST(SmilesParser, LongChainsAndDeepBranches) {
  // Reset reserves room from the word length, so a million atoms are appended without regrowth.
  std::string chain(1000000, 'C');
  auto p = Parse(chain.c_str());
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.mol->NumAtoms(), 1000000u);
  EXPECT_EQ(p.mol->NumBonds(), 999999u);

  std::string nested;
  // Ten thousand '(' sit on the explicit stack in branches_ rather than in recursion.
  for (int i = 0; i < 10000; ++i) nested += "C(";
  nested += "C";
  for (int i = 0; i < 10000; ++i) nested += ")";
  p = Parse(nested.c_str());
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.mol->NumAtoms(), 10001u);
  EXPECT_EQ(p.mol->NumBonds(), 10000u);

  std::string rings;
  // Ring number 1 is closed and reopened 100000 times, since a slot is reusable once closed.
  for (int i = 0; i < 100000; ++i) rings += "C1CC1";
  p = Parse(rings.c_str(), Opts(false, false, true));
  EXPECT_TRUE(p.ok);
}

}  // namespace
