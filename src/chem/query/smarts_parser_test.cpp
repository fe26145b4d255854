/*
 * Tests a SMARTS parser by parsing texts into query molecules and checking the results as printed
 * expression trees on atoms and bonds. Further checks cover the single error block written to
 * stderr, titles and tag data, groups and reaction roles, and the ring and optimisation passes
 * chosen by flags. The last tests match through a substructure search built from text. ParseText
 * is the common entry point: it makes an empty query, captures stderr around KxParseSmarts and
 * returns the success flag with the captured text. AtomTrees and BondTrees turn each expression
 * into a Show string so that whole molecules compare as string vectors.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/query/expr.h"
#include "chem/query/query_test_util.h"
#include "chem/query/smarts_passes.h"
#include "chem/query/sub_search.h"
#include "system/generic_data.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace KxChem {
namespace {

// A compact text of a tree, for comparing whole trees at once.
std::string Show(const KxExprBase* e) {
  // A null child prints as "null", so a missing operand shows up in the text instead of being
  // dereferenced.
  if (!e) return "null";
  // Generic lambda shared by And and Or, since both expose GetLeft and GetRight; it recurses into
  // Show for each side.
  auto two = [](const char* name, const auto* node) {
    return std::string(name) + "(" + Show(node->GetLeft()) + "," + Show(node->GetRight()) + ")";
  };
  // The first cast that succeeds decides the token, so each node gets exactly one short name.
  if (auto* n = dynamic_cast<const KxAndExpr*>(e)) return two("And", n);
  if (auto* n = dynamic_cast<const KxOrExpr*>(e)) return two("Or", n);
  if (auto* n = dynamic_cast<const KxNotExpr*>(e)) return "Not(" + Show(n->GetOperand()) + ")";
  if (dynamic_cast<const KxConstExpr*>(e)) return "Const";
  if (dynamic_cast<const KxDefaultEdgeExpr*>(e)) return "Edge";
  if (dynamic_cast<const KxRecursExpr*>(e)) return "Recurs";
  if (auto* n = dynamic_cast<const KxElementExpr*>(e)) return "El" + std::to_string(n->GetAtomicNum());
  // Lowercase "a" marks aromatic and "A" aliphatic, followed by the atomic number: "c" prints as
  // a6 and "C" inside a bracket as A6.
  if (auto* n = dynamic_cast<const KxAromElemExpr*>(e))
    return std::string(n->GetAromatic() ? "a" : "A") + std::to_string(n->GetAtomicNum());
  if (auto* n = dynamic_cast<const KxAromaticExpr*>(e)) return n->GetAromatic() ? "Arom" : "Aliph";
  if (auto* n = dynamic_cast<const KxMassExpr*>(e)) return "Mass" + std::to_string(n->GetMass());
  // A bound of -1 appears where none was written: "[CH]" gives H(-1,-1) and "[CH{2,}]" gives
  // H(2,-1).
  if (auto* n = dynamic_cast<const KxHCountExpr*>(e))
    return "H(" + std::to_string(n->GetMin()) + "," + std::to_string(n->GetMax()) + ")";
  if (auto* n = dynamic_cast<const KxChargeExpr*>(e)) return "Chg" + std::to_string(n->GetValue());
  if (auto* n = dynamic_cast<const KxConnectExpr*>(e)) return "X" + std::to_string(n->GetValue());
  if (auto* n = dynamic_cast<const KxDegreeExpr*>(e)) return "D" + std::to_string(n->GetValue());
  if (auto* n = dynamic_cast<const KxImplicitExpr*>(e)) return "h" + std::to_string(n->GetValue());
  if (auto* n = dynamic_cast<const KxValenceExpr*>(e)) return "v" + std::to_string(n->GetValue());
  if (auto* n = dynamic_cast<const KxHybExpr*>(e)) return "Hyb" + std::to_string(n->GetValue());
  if (auto* n = dynamic_cast<const KxRingExpr*>(e)) return n->GetInRing() ? "Ring" : "NoRing";
  if (auto* n = dynamic_cast<const KxSizeExpr*>(e)) return "Size" + std::to_string(n->GetSize());
  if (auto* n = dynamic_cast<const KxRingBondCountExpr*>(e)) return "RBC" + std::to_string(n->GetValue());
  if (auto* n = dynamic_cast<const KxStereoExpr*>(e)) return "St" + std::to_string(n->GetStereo());
  if (auto* n = dynamic_cast<const KxBondOrderExpr*>(e)) return "BO" + std::to_string(n->GetOrder());
  if (auto* n = dynamic_cast<const KxFormalChargeChangeExpr*>(e)) return "dChg" + std::to_string(n->GetChange());
  if (auto* n = dynamic_cast<const KxHCountChangeExpr*>(e))
    return "dH(" + std::to_string(n->GetBefore()) + "," + std::to_string(n->GetChange()) + ")";
  if (auto* n = dynamic_cast<const KxAtomParityChangeExpr*>(e)) return "dPar" + std::to_string(n->GetChange());
  // Any node type not listed prints as "?" and its type number, so an unexpected node makes the
  // comparison fail visibly.
  return "?" + std::to_string(e->GetType());
}

// Result of one parse: the query holder, the parser's return value and all stderr output from the
// call.
struct Parsed {
  KxQMolHolder q;
  bool ok = false;
  std::string err;  // everything printed
};

// Flags are passed straight through; the tests use 1 for the ring pass and 3 for the ring pass
// plus optimisation.
Parsed ParseText(const char* text, unsigned flags = 0) {
  Parsed p;
  KxMakeQMol(p.q, KxQMolBaseType::Query);
  // The capture must exist before the parse so that every warning lands in err; it is read before
  // it goes out of scope.
  kxtest::StderrCapture cap;
  p.ok = KxParseSmarts(*p.q, text, flags);
  p.err = cap.Text();
  return p;
}

// One string per atom, in the order of kxtest::AtomsOf; the cast relies on every atom of a query
// molecule being a KxQAtomBase.
std::vector<std::string> AtomTrees(const KxMolBase& q) {
  std::vector<std::string> out;
  for (KxAtomBase* a : kxtest::AtomsOf(q)) out.push_back(Show(static_cast<KxQAtomBase*>(a)->GetExpr()));
  return out;
}
std::vector<std::string> BondTrees(const KxMolBase& q) {
  std::vector<std::string> out;
  for (KxBondBase* b : kxtest::BondsOf(q)) out.push_back(Show(static_cast<KxQBondBase*>(b)->GetExpr()));
  return out;
}

std::string Tag(const KxBase& item, const char* name) {
  const uint32_t tag = KxSystem::KxGetTagId(name);
  return item.HasData(tag) ? item.GetData<std::string>(tag) : std::string("<none>");
}

using Strings = std::vector<std::string>;

// Each text must parse silently into exactly one atom. For example, "[Sc]" is scandium (El21),
// while "[SC]" is the And of aliphatic sulfur and aliphatic carbon. "[13?C]" stores the mass as
// -13. "[r0]" becomes NoRing, and both "[R2]" and "[x2]" give RBC2. A trailing "&" or a "{LG}"
// adds no node.
TEST(SmartsParser, AtomTrees) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"[2H+]", "And(And(Mass2,El1),Chg1)"},
      {"[H]", "El1"},
      {"[H+]", "And(El1,Chg1)"},
      {"[+H2]", "And(Chg1,H(2,2))"},
      {"[CH]", "And(A6,H(-1,-1))"},
      {"[C,N;!a]", "And(Or(A6,A7),Not(Arom))"},
      {"[!!C]", "Not(Not(A6))"},
      {"[Sc]", "El21"},
      {"[SC]", "And(A16,A6)"},
      {"[si]", "a14"},
      {"[Si]", "El14"},
      {"[as]", "a33"},
      {"[Co]", "El27"},
      {"[r5]", "Size5"},
      {"[r0]", "NoRing"},
      {"[R2]", "RBC2"},
      {"[x2]", "RBC2"},
      {"[R]", "Ring"},
      {"[13?C]", "And(Mass-13,A6)"},
      {"[CH{1,3}]", "And(A6,H(1,3))"},
      {"[CH{2,}]", "And(A6,H(2,-1))"},
      {"[CH{,1}]", "And(A6,H(-1,1))"},
      {"[CH{2}]", "And(A6,H(2,2))"},
      {"[C&]", "A6"},
      {"[C{LG}]", "A6"},
      {"[CH1{LG}]", "And(A6,H(1,1))"},
      {"[#6X3v4^2h1D2]", "And(And(And(And(And(El6,X3),v4),Hyb2),h1),D2)"},
      {"[N+++]", "And(A7,Chg3)"},
      {"[O-2]", "And(A8,Chg-2)"},
      {"[#200]", "El200"},
      {"[$(CO),$(C=O)]", "Or(Recurs,Recurs)"},
      {"*", "Const"},
      {"Cl", "El17"},
      {"c", "a6"},
      {"A", "Aliph"},
  };
  for (const auto& c : cases) {
    const Parsed p = ParseText(c.text);
    ASSERT_TRUE(p.ok) << c.text;
    EXPECT_EQ(p.err, "") << c.text;
    EXPECT_EQ(AtomTrees(*p.q), Strings{c.tree}) << c.text;
  }
}

// The SMARTSExpr tag keeps the bond text exactly as written. "-" and "=" become the order ANDed
// with Aliph, while "#", "$", "~" and ":" map to a single node. An unwritten bond gives Edge and
// has no tag.
TEST(SmartsParser, BondTrees) {
  const struct {
    const char* text;
    const char* tree;
    const char* tag;
  } cases[] = {
      {"C-,=C", "Or(And(BO1,Aliph),And(BO2,Aliph))", "-,="},
      {"C-;!@C", "And(And(BO1,Aliph),Not(Ring))", "-;!@"},
      {"C\\\\C", "St1", "\\\\"},
      {"C#C", "BO3", "#"},
      {"C$C", "BO4", "$"},
      {"C~C", "Const", "~"},
      {"c:c", "Arom", ":"},
      {"CC", "Edge", "<none>"},
      {"C-&C", "And(BO1,Aliph)", "-&"},
  };
  for (const auto& c : cases) {
    const Parsed p = ParseText(c.text);
    ASSERT_TRUE(p.ok) << c.text;
    EXPECT_EQ(BondTrees(*p.q), Strings{c.tree}) << c.text;
    // Index 0 is enough because each case has exactly one bond.
    EXPECT_EQ(Tag(*kxtest::BondsOf(*p.q)[0], "SMARTSExpr"), c.tag) << c.text;
  }
}

// Every failure prints the three-line block once, the caret under the
// offending character.
TEST(SmartsParser, ErrorsReportOnceWithCaret) {
  // Seventy nested "[$(...)]" wrappers around "C", deep enough to pass the parser's nesting limit.
  const std::string deep = [] {
    std::string s = "C";
    for (int i = 0; i < 70; ++i) s = "[$(" + s + ")]";
    return s;
  }();
  // The caret is the character offset from the start of the text. For example, "[Q]" puts it at 1
  // under Q, and "=C" puts it at 0 because a leading bond has nothing to attach to.
  const struct {
    std::string text;
    size_t caret;
  } cases[] = {
      {"C%1C", 2},        {"[Q]", 1},          {"[CQ]", 2},         {"[Ex]", 2},        {"[$(CC]", 6},
      {"[$()]", 3},       {"[C:]", 3},         {"C1CC", 4},         {"C>C", 3},         {"C>C>C>C", 5},
      {"[13C?]", 4},      {"[b]", 1},          {"[C{+1}]", 2},      {"[Z]", 1},         {"[#]", 1},
      {"[CD]", 2},        {"[Ct]", 2},         {"[t]", 1},          {"[$C]", 2},        {"C(C", 3},
      {"C)", 1},          {"=C", 0},           {"C.=C", 2},         {"1C", 0},          {"C=?C", 2},
      {"(C.(C", 3},   {"C(.C)", 2},        {"C>(C>C)", 4},      {"C11", 2},         {"H", 0},
      {"[v]", 1},         {"[CH{3,1}]", 3},    {"[CH{LG}]", 4},     {"[C:99999999999]", 12},
      {"[#4294967296]", 11}, {"[C+2147483648]", 12}, {"[99999999999C]", 10}, {"C>>[C{+99999999999}]", 16},
      {"[CH{1,99999999999}]", 15},
  };
  for (const auto& c : cases) {
    const Parsed p = ParseText(c.text.c_str());
    EXPECT_FALSE(p.ok) << c.text;
    // Expected block: a fixed message, the full text, then spaces up to the caret, with each line
    // prefixed "Warning: ".
    const std::string want = "Warning: Unable to parse SMARTS\nWarning: " + c.text + "\nWarning: " +
                             std::string(c.caret, ' ') + "^\n";
    EXPECT_EQ(p.err, want) << c.text;
    // Every failed parse leaves __query_source set to 3 on the query, whereas the empty and null
    // texts below leave it unset.
    EXPECT_EQ(p.q->GetData<unsigned int>(KxSystem::KxGetTagId("__query_source")), 3u) << c.text;
  }
  // An inner pattern reports its own text, once; nesting beyond the limit
  // is refused without exhausting the stack.
  const Parsed inner = ParseText("C[$(C[Q])]");
  EXPECT_FALSE(inner.ok);
  // The error echoes only the inner pattern "C[Q]", with the caret at 2 under Q, and not the outer
  // text.
  EXPECT_EQ(inner.err, "Warning: Unable to parse SMARTS\nWarning: C[Q]\nWarning:   ^\n");
  const Parsed tooDeep = ParseText(deep.c_str());
  EXPECT_FALSE(tooDeep.ok);
  EXPECT_NE(tooDeep.err.find("Unable to parse SMARTS"), std::string::npos);
  // find equal to rfind proves the message appears exactly once, even though the failure happens
  // many levels deep.
  EXPECT_EQ(tooDeep.err.find("Unable to parse SMARTS"), tooDeep.err.rfind("Unable to parse SMARTS"));
}

TEST(SmartsParser, GraphTitleAndTags) {
  // Empty input is a successful parse with no atoms, and it does not set the source tag.
  const Parsed empty = ParseText("");
  EXPECT_TRUE(empty.ok);
  EXPECT_FALSE(empty.q->HasData(KxSystem::KxGetTagId("__query_source")));
  KxQMolHolder q;
  KxMakeQMol(q, KxQMolBaseType::Query);
  // A null text also succeeds, even with both passes requested.
  EXPECT_TRUE(KxParseSmarts(*q, nullptr, 3));
  EXPECT_FALSE(q->HasData(KxSystem::KxGetTagId("__query_source")));

  const Parsed cco = ParseText("CCO");
  EXPECT_EQ(cco.q->NumAtoms(), 3u);
  EXPECT_EQ(BondTrees(*cco.q), (Strings{"Edge", "Edge"}));
  // With no name after the pattern, the title is the pattern itself. After whitespace the rest
  // becomes the title, inner spaces kept, so "CCO \tname x" gives "name x".
  EXPECT_STREQ(cco.q->GetTitle(), "CCO");
  EXPECT_STREQ(ParseText("CCO \tname x").q->GetTitle(), "name x");
  // A leading blank leaves the pattern empty, so no atoms are made and everything after it becomes
  // the title.
  const Parsed blank = ParseText(" CCO");
  EXPECT_TRUE(blank.ok);
  EXPECT_EQ(blank.q->NumAtoms(), 0u);
  EXPECT_STREQ(blank.q->GetTitle(), "CCO");

  const Parsed ring = ParseText("C1CC1");
  const auto bonds = kxtest::BondsOf(*ring.q);
  ASSERT_EQ(bonds.size(), 3u);
  // The ring-closure bond is listed first and joins atoms 0 and 2.
  EXPECT_EQ(bonds[0]->GetBgnIdx(), 0u);
  EXPECT_EQ(bonds[0]->GetEndIdx(), 2u);
  // The closure bond symbol may be written at either digit and gives the same tree and tag.
  for (const char* text : {"C=1CC1", "C1CC=1"}) {
    const Parsed p = ParseText(text);
    EXPECT_EQ(BondTrees(*p.q)[0], "And(BO2,Aliph)") << text;
    EXPECT_EQ(Tag(*kxtest::BondsOf(*p.q)[0], "SMARTSExpr"), "=") << text;
  }
  // The bond written at the closing digit wins.
  EXPECT_EQ(BondTrees(*ParseText("C-1CC=1").q)[0], "And(BO2,Aliph)");
  // "%12" is one two-digit ring label, and "%05" pairs with "5" because both name ring 5.
  EXPECT_EQ(ParseText("C%12CC%12").q->NumBonds(), 3u);
  EXPECT_EQ(ParseText("C%05CC5").q->NumBonds(), 3u);

  // The trailing bond is dropped; the parse succeeds quietly.
  const Parsed trailing = ParseText("CC=");
  EXPECT_TRUE(trailing.ok);
  EXPECT_EQ(trailing.err, "");
  EXPECT_EQ(trailing.q->NumBonds(), 1u);

  // The atom tag holds the full bracket text including "{LG}" and the map; only the "{LG}" atom
  // gets LeavingGroup data.
  const Parsed tags = ParseText("[Cl{LG}]C[Br:7]");
  const auto atoms = kxtest::AtomsOf(*tags.q);
  EXPECT_EQ(Tag(*atoms[0], "SMARTSExpr"), "[Cl{LG}]");
  EXPECT_EQ(Tag(*atoms[1], "SMARTSExpr"), "C");
  EXPECT_EQ(Tag(*atoms[2], "SMARTSExpr"), "[Br:7]");
  const uint32_t lg = KxSystem::KxGetTagId("LeavingGroup");
  EXPECT_TRUE(atoms[0]->HasData(lg));
  EXPECT_FALSE(atoms[1]->HasData(lg));
  EXPECT_FALSE(atoms[2]->HasData(lg));
  // The number after ":" becomes the atom's map index.
  EXPECT_EQ(atoms[2]->GetMapIdx(), 7u);

  const Parsed map0 = ParseText("[C:0]");
  EXPECT_TRUE(map0.ok);
  // Map index 0 is accepted with a warning, and the index stays 0.
  EXPECT_EQ(map0.err, "Warning: invalid map index '0' used\n");
  EXPECT_EQ(kxtest::AtomsOf(*map0.q)[0]->GetMapIdx(), 0u);
}

TEST(SmartsParser, ComponentsAndReactions) {
  const Parsed groups = ParseText("(C.C).C");
  ASSERT_TRUE(groups.ok);
  std::vector<unsigned> g;
  // Data id 56 holds the group number; atoms with no such data are counted as 0, so "(C.C).C"
  // yields 1,1,0.
  for (KxAtomBase* a : kxtest::AtomsOf(*groups.q)) g.push_back(a->HasData(56) ? a->GetData<unsigned int>(56) : 0);
  EXPECT_EQ(g, (std::vector<unsigned>{1, 1, 0}));
  const Parsed branch = ParseText("(C)(C)");
  EXPECT_TRUE(branch.ok);
  // Two adjacent groups are still joined by one bond between their atoms.
  EXPECT_EQ(branch.q->NumBonds(), 1u);
  EXPECT_TRUE(ParseText("(CC").ok);  // an open group is accepted

  const Parsed rxn = ParseText("CC>N>C");
  ASSERT_TRUE(rxn.ok);
  EXPECT_TRUE(rxn.q->IsRxn());
  std::vector<unsigned> roles;
  for (KxAtomBase* a : kxtest::AtomsOf(*rxn.q)) roles.push_back(a->GetRxnRole());
  // The three ">"-separated parts give roles 1, 2 and 3 in order; the only bond is inside "CC".
  EXPECT_EQ(roles, (std::vector<unsigned>{1, 1, 2, 3}));
  EXPECT_EQ(rxn.q->NumBonds(), 1u);
  EXPECT_FALSE(ParseText("CC").q->IsRxn());

  const Parsed change = ParseText("C>>[C{+1H-1@@}]");
  ASSERT_TRUE(change.ok);
  // In a product atom, "{+1H-1@@}" adds a charge change, a hydrogen change with "before" -1, and
  // parity change 2, while "@" gives 3.
  EXPECT_EQ(AtomTrees(*change.q)[1], "And(And(And(A6,dChg1),dH(-1,-1)),dPar2)");
  EXPECT_EQ(AtomTrees(*ParseText(">>[C{-2@}]").q)[0], "And(And(A6,dChg-2),dPar3)");
}

TEST(SmartsParser, FirstAtomChirality) {
  // The stereo value depends on where the atom stands and whether H is written: "[C@H]" as the
  // first atom gives St2, but after a neighbour it gives St3.
  EXPECT_EQ(AtomTrees(*ParseText("[C@H](F)(Cl)Br").q)[0], "And(And(A6,St2),H(-1,-1))");
  EXPECT_EQ(AtomTrees(*ParseText("F[C@H](Cl)Br").q)[1], "And(And(A6,St3),H(-1,-1))");
  EXPECT_EQ(AtomTrees(*ParseText("C.[C@@H1](F)(Cl)Br").q)[1], "And(And(A6,St3),H(1,1))");
  EXPECT_EQ(AtomTrees(*ParseText("[C@](F)(Cl)(Br)I").q)[0], "And(A6,St3)");
}

// The pass rewrites the double bond from the "/" and "\\" marks around it. Same marks give St4,
// opposite marks give St3, and "?" variants give St8 or St7. Conflicting marks, or a mark on the
// double bond's own neighbour bond pattern as in "F/C/=C/F", replace the bond with Not(Const).
TEST(SmartsPasses, DoubleBondStereo) {
  const char* const dbl = "And(BO2,Aliph)";
  const struct {
    const char* text;
    std::string tree;  // of the double bond
  } cases[] = {
      {"F/C=C/F", std::string("And(") + dbl + ",St4)"},
      {"F/C=C\\F", std::string("And(") + dbl + ",St3)"},
      {"F/C=C/?F", std::string("And(") + dbl + ",St8)"},
      {"F\\?C=C/F", std::string("And(") + dbl + ",St7)"},
      {"F/C(/F)=C/F", std::string("And(") + dbl + ",St4)"},
      {"F/C(\\F)=C/F", "Not(Const)"},
      {"F/C=CF", dbl},
      {"FC(/F)=C/F", std::string("And(") + dbl + ",St4)"},
      {"F/C/=C/F", "Not(Const)"},
      {"C/=C", "And(St2,And(BO2,Aliph))"},
      {"C1/C=C/CCCCC1", std::string("And(") + dbl + ",St4)"},
  };
  for (const auto& c : cases) {
    const Parsed p = ParseText(c.text);
    ASSERT_TRUE(p.ok) << c.text;
    std::string found;
    for (KxBondBase* b : kxtest::BondsOf(*p.q)) {
      const std::string t = Show(static_cast<KxQBondBase*>(b)->GetExpr());
      // Keeps the last bond that shows BO2 or is Not(Const); each case has exactly one such bond.
      if (t.find("BO2") != std::string::npos || t == "Not(Const)") found = t;
    }
    EXPECT_EQ(found, c.tree) << c.text;
  }
}

TEST(SmartsPasses, RingPass) {
  // With flag 1, Ring is ANDed on the left of every ring atom and bond. Aromatic atoms stay a6, a
  // lone "*" becomes just Ring, "[R]" is not doubled, and acyclic "CC" is unchanged.
  const Parsed tri = ParseText("C1CC1", 1);
  EXPECT_EQ(AtomTrees(*tri.q), Strings(3, "And(Ring,A6)"));
  EXPECT_EQ(BondTrees(*tri.q), Strings(3, "And(Ring,Edge)"));
  EXPECT_EQ(AtomTrees(*ParseText("c1ccccc1", 1).q), Strings(6, "a6"));
  EXPECT_EQ(AtomTrees(*ParseText("*1**1", 1).q), Strings(3, "Ring"));
  EXPECT_EQ(BondTrees(*ParseText("*~1~*~*1", 1).q), Strings(3, "And(Ring,Const)"));
  EXPECT_EQ(AtomTrees(*ParseText("[R]1CC1", 1).q)[0], "Ring");
  const Parsed chain = ParseText("CC", 1);
  EXPECT_EQ(AtomTrees(*chain.q), Strings(2, "A6"));
  EXPECT_EQ(BondTrees(*chain.q), Strings{"Edge"});
}

// With flags 3 the optimisation follows the ring pass.
TEST(SmartsPasses, OptimisedForms) {
  // With flags 3, a carbon with three neighbours becomes one combined node with atomic number 6
  // and minimum degree 3, while a terminal carbon stays A6.
  const Parsed branched = ParseText("C(C)(C)C", 3);
  const auto atoms = kxtest::AtomsOf(*branched.q);
  const auto* centre = dynamic_cast<const KxAromElemMinDegreeExpr*>(static_cast<KxQAtomBase*>(atoms[0])->GetExpr());
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->GetAtomicNum(), 6u);
  EXPECT_EQ(centre->GetMin(), 3u);
  EXPECT_EQ(AtomTrees(*branched.q)[1], "A6");
  // The ring single bond becomes an aromatic-aware bond-order node ANDed with Ring.
  const Parsed ringBond = ParseText("C-@C", 3);
  const KxExprBase* bond = static_cast<KxQBondBase*>(kxtest::BondsOf(*ringBond.q)[0])->GetExpr();
  ASSERT_EQ(bond->GetType(), KxExprType::And);
  EXPECT_EQ(static_cast<const KxAndExpr*>(bond)->GetLeft()->GetType(), KxExprType::AromBondOrder);
  EXPECT_EQ(Show(static_cast<const KxAndExpr*>(bond)->GetRight()), "Ring");
}

// Counts of unique matches through the search built from text.
size_t Count(const char* smarts, const char* target) {
  KxSubSearch s(smarts);
  // The true argument selects unique matches; the count is the number of target index sets
  // returned.
  return kxtest::TargetIdx(s.Match(*kxtest::Mol(target), true)).size();
}

TEST(SmartsSearch, MatchesThroughTheSearch) {
  const struct {
    const char* smarts;
    const char* target;
    size_t count;
  } cases[] = {
      {"[OX2H]", "CCO", 1},
      {"[CX3]=[OX1]", "CC(=O)O", 1},
      {"[CX3](=O)[OX2H1]", "CC(=O)O", 1},
      {"c1ccccc1", "c1ccccc1C", 1},
      {"[R]", "C1CC1CC", 3},
      {"[!R]", "C1CC1CC", 2},
      {"C@C", "C1CC1CC", 3},
      {"[$(CO)]", "CCO", 1},
      {"[C;!$(C=O)]", "CC(=O)C", 2},
      {"[$([CH3][$(C=O)])]", "CC(=O)C.CCC", 2},
      {"[#7;H2]", "NCC(N)=O", 2},
      {"[N;H2;!$(NC=O)]", "NCC(N)=O", 1},
      {"[r3]", "C1CC1C1CCCC1", 3},
      {"Cl", "CCl", 1},
      {"[Q]", "CCl", 0},
      {"[#200]", "CCl", 0},
  };
  for (const auto& c : cases) {
    // Silences warnings, since "[Q]" fails to parse and must simply count 0.
    kxtest::StderrCapture quiet;
    EXPECT_EQ(Count(c.smarts, c.target), c.count) << c.smarts << " on " << c.target;
  }
  // A text that fails gives a search that matches nothing and says so.
  kxtest::StderrCapture quiet;
  // The unbalanced branch makes the search report failure and match nothing.
  KxSubSearch broken("C(C");
  EXPECT_TRUE(broken.IsFailed());
  EXPECT_FALSE(broken.SingleMatch(*kxtest::Mol("CCC")));
  // The recursive pattern is asked through AtomMatch with its first atom on
  // the given atom.
  KxSubSearch carbonylCarbon("C=O");
  const auto acid = kxtest::Mol("CC(=O)O");
  const auto atoms = kxtest::AtomsOf(*acid);
  // AtomMatch anchors the pattern's first atom: the methyl carbon has no "=O" neighbour, but the
  // carbonyl carbon does.
  EXPECT_FALSE(carbonylCarbon.AtomMatch(*atoms[0]));
  EXPECT_TRUE(carbonylCarbon.AtomMatch(*atoms[1]));
}

}  // namespace
}  // namespace KxChem
