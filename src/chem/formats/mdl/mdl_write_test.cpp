/*
 * Tests that pin the molfile writer's exact text and, where fidelity matters, read that text back.
 * Each test builds a small KxMol and writes it with Write under a chosen flavor. It then matches
 * whole lines or fragments, or parses the text with ReadOne and compares atoms by their zero-based
 * position from Atoms. Flavor bits reach the writer as shown in its header: 0x800 drops the date
 * from the program line, 0x8 forces V3000, 0x1 and 0x2 ask for charge and isotope property lines,
 * and 0x100 asks for the layout step.
 */
#include <gtest/gtest.h>

#include "chem/formats/mdl/mdl_internal.h"
#include "chem/formats/mdl/mdl_test_util.h"
#include "system/generic_data.h"
#include "test_support.h"

namespace KxChem {
namespace {

using mdltest::Atoms;
using mdltest::ReadOne;
using mdltest::Write;

TEST(MolfileWriter, MethaneSDText) {
  KxMol m(1);
  m->NewAtom(6u)->SetImplicitHCount(4);
  // The SD record as the write dispatch completes it with "$$$$".
  EXPECT_EQ(Write(*m, 0x4817) + "$$$$\n",
            "\n"
            "  -KxChem-          2D\n"
            "\n"
            "  1  0  0     0  0  0  0  0  0999 V2000\n"
            "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
            "M  END\n"
            "$$$$\n");
}

TEST(MolfileWriter, EmptyMoleculeAndForcedV3000) {
  KxMol m(1);
  EXPECT_EQ(Write(*m), "\n  -KxChem-          2D\n\n  0  0  0     0  0  0  0  0  0999 V2000\nM  END\n");
  // With no atoms the V3000 table adds nothing, so only the V3000 counts line comes before "M
  // END".
  EXPECT_EQ(Write(*m, 0x4117 | 0x800 | 0x8), "\n  -KxChem-          2D\n\n  0  0  0     0  0            999 V3000\nM  END\n");
}

TEST(MolfileWriter, ProgramLineHasTheDateUnlessAsked) {
  KxMol m(1);
  const std::string dated = Write(*m, 0x4117);
  const std::string line = dated.substr(dated.find('\n') + 1, 22);
  EXPECT_EQ(line.substr(0, 10), "  -KxChem-");
  // Columns 10 to 19 hold month, day, year, hour and minute as two digits each.
  for (int i = 10; i < 20; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
  EXPECT_EQ(line.substr(20), "2D");
  // Two writes can compare equal only if the default flavor leaves out the time stamp.
  EXPECT_EQ(Write(*m), Write(*m));
}

TEST(MolfileWriter, ChargeCodesRadicalsAndValenceFields) {
  KxMol m(1);
  KxAtomBase* c = m->NewAtom(6u);  // CH2- with one bond: a doublet radical
  KxAtomBase* n = m->NewAtom(7u);  // N+ with three bonds and no H
  KxAtomBase* x = m->NewAtom(6u);
  KxAtomBase* y = m->NewAtom(6u);
  m->NewBond(c, n, 1);
  m->NewBond(n, x, 1);
  m->NewBond(n, y, 1);
  c->SetImplicitHCount(2);
  n->SetFormalCharge(1);
  x->SetImplicitHCount(3);
  y->SetImplicitHCount(3);
  const std::string text = Write(*m);
  // The carbon has one bond and two implicit H, one fewer than its default valence gives and with
  // no charge, so code 4 marks it and a radical value of 2 is recorded for "M  RAD".
  EXPECT_NE(text.find(" C   0  4  0  0  0  0  0  0  0  0  0  0\n"), std::string::npos) << text;
  // The H count of this N+ differs from the default model, so charge code 3 is followed by valence
  // field 3, its three bonds plus zero H.
  EXPECT_NE(text.find(" N   0  3  0  0  0  3  0  0  0  0  0  0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("M  CHG  1   2   1\nM  RAD  1   1   2\n"), std::string::npos) << text;

  bool ok = false;
  KxMol back = ReadOne(text, &ok);
  ASSERT_TRUE(ok);
  const auto a = Atoms(*back);
  EXPECT_EQ(a[0]->GetImplicitHCount(), 2u);
  EXPECT_EQ(a[1]->GetFormalCharge(), 1);
  EXPECT_EQ(a[1]->GetImplicitHCount(), 0u);
}

TEST(MolfileWriter, NineChargesAndWideIsotopes) {
  KxMol m(1);
  for (int i = 0; i < 9; ++i) m->NewAtom(11u)->SetFormalCharge(1);
  KxAtomBase* u = m->NewAtom(92u);
  u->SetIsotope(235);  // 3 below 238: a mass difference
  KxAtomBase* c = m->NewAtom(6u);
  c->SetIsotope(12);  // the default mass: only an "M  ISO" line keeps it
  c->SetFormalCharge(5);
  // Bits 0x1 and 0x2 are cleared, yet a charge of +5 has no atom-block code and an isotope at the
  // default mass has no mass difference, so both kinds of property lines are still written for
  // every atom with a value.
  const std::string text = Write(*m, 0x4817 & ~0x3u);
  // Ten charged atoms split into a line of eight and a line of two; atom 11 is the carbon.
  EXPECT_NE(text.find("M  CHG  8   1   1   2   1   3   1   4   1   5   1   6   1   7   1   8   1\n"
                      "M  CHG  2   9   1  11   5\n"),
            std::string::npos)
      << text;
  // 235 against 238 gives -3, inside the -3 to 4 range the two-column field takes.
  EXPECT_NE(text.find(" U  -3"), std::string::npos) << text;
  EXPECT_NE(text.find("M  ISO  2  10 235  11  12\n"), std::string::npos) << text;
  bool ok = false;
  KxMol back = ReadOne(text, &ok);
  ASSERT_TRUE(ok);
  // Atoms is zero-based, so index 10 is output atom 11, the carbon.
  EXPECT_EQ(Atoms(*back)[10]->GetIsotope(), 12u);
  EXPECT_EQ(Atoms(*back)[10]->GetFormalCharge(), 5);
  EXPECT_EQ(Atoms(*back)[9]->GetIsotope(), 235u);
}

TEST(MolfileWriter, WedgeKeepsItsDirectionOtherBondsAscend) {
  KxMol m(1);
  KxAtomBase* a = m->NewAtom(6u);
  KxAtomBase* b = m->NewAtom(8u);
  KxAtomBase* c = m->NewAtom(7u);
  KxBondBase* wedge = m->NewBond(b, a, 1);
  wedge->SetData<unsigned>(mdl_internal::kBondStereoTag, mdl_internal::kMarkWedge);
  m->NewBond(c, a, 1);
  // Without the layout step (bit 0x100), which would draw the molecule and
  // its marks afresh, the mark is written as it stands.
  const std::string text = Write(*m, 0x4817 & ~0x100u);
  // The wedge was made from atom 2 (O) to atom 1 (C) and keeps "2 1" with stereo 1; the unmarked
  // bond from 3 to 1 is written ascending as "1 3".
  EXPECT_NE(text.find("\n  2  1  1  1  0  0  0\n  1  3  1  0  0  0  0\n"), std::string::npos) << text;
}

TEST(MolfileWriter, LargeMoleculesGoToV3000) {
  // 1000 atoms, or 999 atoms with more than 999 bonds: the three-column
  // counts cannot hold them.
  for (int bonds : {0, 1000}) {
    KxMol m(1);
    const int atoms = bonds ? 999 : 1000;
    std::vector<KxAtomBase*> made;
    for (int i = 0; i < atoms; ++i) made.push_back(m->NewAtom(6u));
    // For i below 999 this closes a ring of 999 bonds, with 998 joined back to 0; i = 999 adds the
    // chord 0-2, since (999 + 1 + 1) % 999 = 2, giving 1000 distinct bonds.
    for (int i = 0; i < bonds; ++i) m->NewBond(made[static_cast<size_t>(i % 999)], made[static_cast<size_t>((i + 1 + i / 999) % 999)], 1);
    ASSERT_EQ(m->NumBonds(), static_cast<unsigned>(bonds));
    const std::string text = Write(*m);
    EXPECT_NE(text.find("999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS " + std::to_string(atoms) + " " +
                        std::to_string(bonds) + " 0 0 0\n"),
              std::string::npos);
    bool ok = false;
    KxMol back = ReadOne(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back->NumAtoms(), static_cast<unsigned>(atoms));
    EXPECT_EQ(back->NumBonds(), static_cast<unsigned>(bonds));
  }
  KxMol small(1);
  for (int i = 0; i < 999; ++i) small->NewAtom(6u);
  // 999 atoms still fit the three-column count, so the table stays V2000.
  EXPECT_NE(Write(*small).find("999  0  0     0  0  0  0  0  0999 V2000"), std::string::npos);
}

TEST(MolfileWriter, FixedFieldsNeverWiden) {
  // A parity outside 0-3 (set by data, never by the reader) is not written
  // into its one-column field; a four-digit mapping number moves the table
  // to V3000 instead of widening its three columns.
  KxMol m(1);
  KxAtomBase* a = m->NewAtom(6u);
  a->SetImplicitHCount(3);
  a->SetData<unsigned int>(mdl_internal::AtomParityTag(), 12u);
  KxAtomBase* b = m->NewAtom(8u);
  b->SetImplicitHCount(1);
  m->NewBond(a, b, 1);
  std::string text = Write(*m);
  EXPECT_NE(text.find("    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"), std::string::npos)
      << text;
  // The V3000 table gets no CFG= entry for that parity either.
  EXPECT_EQ(Write(*m, 0x4117 | 0x800 | 0x8).find("CFG="), std::string::npos);

  b->SetMapIdx(1234);
  text = Write(*m);
  ASSERT_NE(text.find(" V3000\n"), std::string::npos) << text;
  bool ok = false;
  KxMol back = ReadOne(text, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Atoms(*back)[1]->GetMapIdx(), 1234u);
  // 999 is the largest mapping number the three-column V2000 field holds.
  b->SetMapIdx(999);
  EXPECT_NE(Write(*m).find(" V2000\n"), std::string::npos);
}

TEST(MolfileWriter, ClampedCoordinatesWarnOncePerMolecule) {
  KxMol m(1);
  m->SetTitle("far");
  const float far[3] = {123456.0f, -12345.0f, 1.0f};
  m->SetCoords(m->NewAtom(6u), far);
  m->SetCoords(m->NewAtom(6u), far);
  m->SetDimension(3);
  kxtest::StderrCapture err;
  const std::string text = Write(*m);
  // 123456.0000 and -12345.0000 need eleven columns, so each is clamped to its ten-column bound.
  EXPECT_NE(text.find("99999.9999-9999.9999    1.0000 C "), std::string::npos) << text;
  // Both atoms are clamped, but the clamp is only recorded inside the loop and warned about once
  // after it.
  EXPECT_EQ(err.CountStartingWith("Warning: Coordinates of far do not fit"), 1) << err.Text();
}

TEST(MolfileWriter, TitleAndCommentCannotForgeLines) {
  KxMol m(1);
  m->SetTitle("evil\n  -fake\n\nM  END\n$$$$");
  KxSetMolComment(*m, "note\r\n$$$$");
  const std::string text = Write(*m);
  // The title is cut at its first line feed and the comment at its carriage return, so none of the
  // embedded header, "M  END" or "$$$$" text reaches the output.
  EXPECT_EQ(text.substr(0, 5), "evil\n");
  EXPECT_NE(text.find("2D\nnote\n  0  0"), std::string::npos) << text;
  EXPECT_EQ(text.find("$$$$"), std::string::npos);
  std::string longTitle(100, 'a');
  m->SetTitle(longTitle);
  kxtest::StderrCapture err;
  EXPECT_EQ(Write(*m).substr(0, 81), std::string(80, 'a') + "\n");
  // The warning quotes the whole title, as it stood before being cut to 80 characters.
  EXPECT_NE(err.Text().find("Truncating title to 80 characters for " + longTitle), std::string::npos);
}

TEST(V3000Writer, ContinuedLinesBreakAfterBlanks) {
  std::string text = "MDLV30/STEABS ATOMS=(30";
  for (int i = 1; i <= 30; ++i) text += " " + std::to_string(100 + i);
  text += ")";
  std::string out;
  KxMDLWriteV3000Line(out, "M  V30 ", text);
  std::string joined;
  size_t start = 0;
  while (start < out.size()) {
    const size_t nl = out.find('\n', start);
    const std::string line = out.substr(start, nl - start);
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.substr(0, 7), "M  V30 ");
    if (nl + 1 < out.size()) {
      EXPECT_EQ(line.substr(line.size() - 2), " -") << line;
      // Dropping the seven-column prefix and only the final "-" keeps the blank before it, the
      // text's own blank at the break, so joining must rebuild the input exactly.
      joined += line.substr(7, line.size() - 8);
    } else {
      joined += line.substr(7);
    }
    start = nl + 1;
  }
  EXPECT_EQ(joined, text);
  out.clear();
  KxMDLWriteV3000Line(out, "M  V30 ", "short");
  // Text that fits within 80 columns is written as one line with no continuation.
  EXPECT_EQ(out, "M  V30 short\n");
}

TEST(V3000Writer, AtomPropertiesAndGroupsRoundTrip) {
  KxMol m(1);
  KxAtomBase* c = m->NewAtom(6u);
  KxAtomBase* o = m->NewAtom(8u);
  KxAtomBase* n = m->NewAtom(7u);
  m->NewBond(c, o, 2);
  m->NewBond(c, n, 1);
  c->SetImplicitHCount(0);  // one fewer than the model: RAD=2
  n->SetFormalCharge(-1);
  n->SetImplicitHCount(1);
  o->SetIsotope(18);
  m->NewGroup(3, std::vector<KxAtomBase*>{c});
  m->NewGroup(2, std::vector<KxAtomBase*>{n});
  const std::string text = Write(*m, 0x4117 | 0x800 | 0x8);
  // No coordinates: the writer draws the molecule with the 2D layout.
  EXPECT_NE(text.find("M  V30 1 C 0.000000 0.000000 0.000000 0 RAD=2 VAL=3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("M  V30 2 O 1.000000 0.000000 0.000000 0 MASS=18\n"), std::string::npos) << text;
  // The layout put O and N one unit from C, 120 degrees apart.
  EXPECT_NE(text.find("M  V30 3 N -0.500000 -0.866025 0.000000 0 CHG=-1\n"), std::string::npos) << text;
  // Group type 3 is written as STERAC and type 2 as STEREL, each numbered 1 and listing output
  // atom numbers.
  EXPECT_NE(text.find("M  V30 MDLV30/STERAC1 ATOMS=(1 1)\nM  V30 MDLV30/STEREL1 ATOMS=(1 3)\n"), std::string::npos)
      << text;
  bool ok = false;
  KxMol back = ReadOne(text, &ok);
  ASSERT_TRUE(ok);
  const auto a = Atoms(*back);
  EXPECT_EQ(a[0]->GetImplicitHCount(), 0u);
  EXPECT_EQ(a[1]->GetIsotope(), 18u);
  EXPECT_EQ(a[2]->GetFormalCharge(), -1);
  EXPECT_EQ(a[2]->GetImplicitHCount(), 1u);
  EXPECT_EQ(back->NumGroups(), 2u);
}

}  // namespace
}  // namespace KxChem
