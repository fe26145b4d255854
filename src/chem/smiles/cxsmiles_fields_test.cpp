// The extended `|...|` field: stereo groups, the relative-stereo mark, what
// stays title text and how reading it fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/group.h"
#include "chem/smiles/smiles_test_util.h"
#include "test_support.h"

namespace {

using kxsmilestest::Atoms;
using kxsmilestest::Opts;
using kxsmilestest::Parse;
using KxChem::KxAtomBase;
using KxChem::KxGroupBase;

// Parse options for every test that expects the `|...|` field to be read; a parse without them
// keeps the field as title text.
const KxChem::KxSmilesParseOptions kExtended = Opts(false, true);

// Plain snapshot of one group: `type` is what GetGroupType gives (the tests see 1 for `a`, 2 for
// `o`, 3 for `&`).
struct Group {
  unsigned type;
  std::vector<unsigned> atoms;  // atom indices
};

// Copies each group in iteration order into values, so a test can compare whole groups and atom
// lists with EXPECT_EQ.
std::vector<Group> Groups(const KxChem::KxMolBase& mol) {
  std::vector<Group> out;
  std::unique_ptr<KxSystem::KxIterBase<KxGroupBase>> it(mol.GetGroups());
  for (; it->IsValid(); it->Next()) {
    Group g{it->Current().GetGroupType(), {}};
    std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> a(it->Current().GetAtoms());
    for (; a->IsValid(); a->Next()) g.atoms.push_back(a->Current().GetIdx());
    out.push_back(g);
  }
  return out;
}

bool Parity(const KxChem::KxMolBase& mol) { return mol.GetData<bool>(KxChem::KxMDLParityTag()); }
bool HasParity(const KxChem::KxMolBase& mol) { return mol.HasData(KxChem::KxMDLParityTag()); }

// `&1:1` names written atom 1, the chiral carbon, so one `&` group of that atom results. The
// parity data is present and true although no `r` was written. The field is consumed, so the title
// stays empty and nothing is warned.
TEST(CxSmilesFields, AndGroupOnAChiralCarbon) {
  kxtest::StderrCapture err;
  auto p = Parse("C[C@H](O)CC |&1:1|", kExtended);
  ASSERT_TRUE(p.ok);
  const auto groups = Groups(*p.mol);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].type, 3u);
  EXPECT_EQ(groups[0].atoms, std::vector<unsigned>{1});
  EXPECT_TRUE(HasParity(*p.mol));
  EXPECT_TRUE(Parity(*p.mol));
  EXPECT_STREQ(p.mol->GetTitle(), "");
  EXPECT_EQ(err.Text(), "");
}

// Text after the field and its blank becomes the title.
TEST(CxSmilesFields, FieldThenTitle) {
  auto p = Parse("C[C@H](O)CC |o1:1| name here", kExtended);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(Groups(*p.mol).size(), 1u);
  EXPECT_STREQ(p.mol->GetTitle(), "name here");
}

// Written index 3 skips the chiral carbon's hydrogen and lands on atom 4, a CH2 without stereo.
// Its `&2` group is dropped, the `o1` group stays, the whole field is kept as title and three
// warning lines are printed.
TEST(CxSmilesFields, GroupWithoutStereoIsDroppedAndFieldBecomesTitle) {
  kxtest::StderrCapture err;
  auto p = Parse("C[C@H](O)CC |o1:1,&2:3|", kExtended);
  ASSERT_TRUE(p.ok);
  const auto groups = Groups(*p.mol);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].type, 2u);
  EXPECT_STREQ(p.mol->GetTitle(), "|o1:1,&2:3|");
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Warning: Problem parsing SMILES:");
  EXPECT_EQ(lines[1], "Warning: Probable enhanced stereogroup definition issue.");
  EXPECT_EQ(lines[2], "Warning: C[C@H](O)CC |o1:1,&2:3|");
}

// Both `a` clauses share the absolute label, so they fill one group rather than two.
TEST(CxSmilesFields, IndicesSkipStereoHydrogens) {
  auto p = Parse("C[C@H](O)[C@@H](O)C |a:1,a:3|", kExtended);
  ASSERT_TRUE(p.ok);
  const auto groups = Groups(*p.mol);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].type, 1u);
  // Atom 2 is the first carbon's hydrogen, so written index 3 is atom 4.
  EXPECT_EQ(groups[0].atoms, (std::vector<unsigned>{1, 4}));

  // The hydrogen of a leading chiral atom becomes atom 1, right after it.
  p = Parse("[C@H](F)(Cl)Br |&1:0|", kExtended);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(Groups(*p.mol).size(), 1u);
  EXPECT_EQ(Groups(*p.mol)[0].atoms, std::vector<unsigned>{0});
  // Index 1 names the fluorine (atom 2), which has no stereo: the group goes.
  kxtest::StderrCapture err;
  // The parse still succeeds although the group is dropped.
  p = Parse("[C@H](F)(Cl)Br |&1:0,1|", kExtended);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(Groups(*p.mol).size(), 0u);
}

// Neither carbon has stereo. The two `a` clauses form one group, so one warning is printed; the
// dropped group leaves the field as title.
TEST(CxSmilesFields, GroupsWithoutStereoAtoms) {
  kxtest::StderrCapture err;
  auto p = Parse("CC |a:0,a:1|", kExtended);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(Groups(*p.mol).size(), 0u);
  EXPECT_STREQ(p.mol->GetTitle(), "|a:0,a:1|");
  EXPECT_EQ(err.CountStartingWith("Warning: Probable enhanced stereogroup definition issue."), 1);

  // Repeated `o1` clauses likewise join one group, which is dropped.
  p = Parse("CC |o1:0,o1:1|", kExtended);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(Groups(*p.mol).size(), 0u);
}

// `r` stores parity false. An empty `||` field sets nothing from its content and leaves the title
// empty. A plain title stores no parity data at all.
TEST(CxSmilesFields, RelativeMarkAndEmptyField) {
  auto p = Parse("CC |r|", kExtended);
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(HasParity(*p.mol));
  EXPECT_FALSE(Parity(*p.mol));
  EXPECT_EQ(Groups(*p.mol).size(), 0u);
  EXPECT_STREQ(p.mol->GetTitle(), "");

  p = Parse("CC ||", kExtended);
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(Parity(*p.mol));
  EXPECT_STREQ(p.mol->GetTitle(), "");

  p = Parse("CC title", kExtended);
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(HasParity(*p.mol));
}

// Fields outside the narrow grammar, or not closed where expected, stay whole as title; `warns`
// records which of them print the CXSMILES-like warning.
TEST(CxSmilesFields, TextThatStaysTitle) {
  struct Case {
    const char* text;
    const char* title;
    bool warns;
  };
  const Case cases[] = {
      {"CC |$_R1;$|", "|$_R1;$|", true},
      {"CC |(0,1,2)| t", "|(0,1,2)| t", true},
      {"CC |a:0 x", "|a:0 x", true},
      {"CC |a:0|x", "|a:0|x", true},
      {"CC |x|", "|x|", false},
      {"CC |", "|", false},
      {"CC |a", "|a", false},
      {"CC || x", "|| x", false},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so one case's warnings are not counted in the next.
    kxtest::StderrCapture err;
    auto p = Parse(c.text, kExtended);
    EXPECT_TRUE(p.ok) << c.text;
    EXPECT_STREQ(p.mol->GetTitle(), c.title) << c.text;
    EXPECT_EQ(Groups(*p.mol).size(), 0u) << c.text;
    const auto lines = err.Lines();
    if (c.warns) {
      ASSERT_EQ(lines.size(), 1u) << c.text;
      EXPECT_EQ(lines[0], std::string("Warning: Problem parsing ambiguous or unsupported CXSMILES-like TITLE: ") + c.title)
          << c.text;
    } else {
      EXPECT_EQ(lines.size(), 0u) << c.text;
    }
  }
  // Without the option the field is title text, silently.
  kxtest::StderrCapture err;
  auto p = Parse("CC |a:0|");
  EXPECT_STREQ(p.mol->GetTitle(), "|a:0|");
  EXPECT_EQ(err.Text(), "");
}

// Traced through the parser: `a:5` and `&1:4` name no atom, so the group is empty. A second
// `o0`/`&0` reuses the empty label. `a0`, `o:0` and `&|` break the clause syntax, and `o1|` has no
// indices. 4294967296 exceeds 32 bits and names no atom, and the `o` number is too large to read.
TEST(CxSmilesFields, UnreadableFieldsFailTheParse) {
  for (const char* text : {"CC |a:5|", "CC |o0:0,o0:1|", "CC |o0:0,&0:1|", "CC |a0|", "CC |o:0|", "CC |&|",
                           "CC |o1|", "CC |&1:4294967296|", "CC |o99999999999:0|", "[C@H](F)(Cl)Br |&1:4|"}) {
    kxtest::StderrCapture err;
    auto p = Parse(text, kExtended);
    EXPECT_FALSE(p.ok) << text;
    const auto lines = err.Lines();
    // The third line is the caret line, checked below.
    ASSERT_GE(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], "Warning: Problem parsing SMILES:") << text;
    EXPECT_EQ(lines[1], std::string("Warning: ") + text) << text;
  }
  // The caret stands under the blank before the field.
  kxtest::StderrCapture err;
  // Two blanks before the field; the caret lands under the last one.
  EXPECT_FALSE(Parse("CC  |a:5|", kExtended).ok);
  EXPECT_EQ(err.Lines().at(2), "Warning:   ^");
}

// Written 7 plus the skipped hydrogen gives 8, past the molecule's six atoms, so it is skipped
// rather than failing the group.
TEST(CxSmilesFields, GroupIndexPastTheEndIsSkipped) {
  // Index 7 names no atom; the group keeps the one that exists.
  auto p = Parse("C[C@H](O)CC |&1:1,7|", kExtended);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(Groups(*p.mol).size(), 1u);
  EXPECT_EQ(Groups(*p.mol)[0].atoms, std::vector<unsigned>{1});
}

}  // namespace
