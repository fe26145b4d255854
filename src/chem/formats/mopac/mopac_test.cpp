/*
 * Checks the MOPAC writer's exact output, and the z-matrix state on its own. Each deck is rendered
 * into a string, so whole decks are compared: keyword line, comment, title, reference columns,
 * charge column and the closing empty line.
 */
#include "chem/formats/mopac/mopac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/mol_text_test_util.h"

namespace KxChem {
namespace {

using kxtest::MakeWater;

std::string Write(KxMolBase& mol, unsigned options) {
  return kxtest::WriteToText(KxFormat::MOPAC, [&](kxmolostream& out) { KxWriteMOPACFile(out, mol, options); });
}

// Flavor 2 asks for the charge column, yet the lines end without it, because the column needs some
// atom with a non-zero partial charge.
TEST(MOPACWrite, WaterInTheDefaultFlavor) {
  KxMol mol(1);
  MakeWater(*mol);
  // The third line measures from the first hydrogen: references follow
  // molecule order, not the bonds.
  EXPECT_EQ(Write(*mol, 2),
            "AM1\n\nwater\n"
            "   O    0.00000 1    0.00000 1    0.00000 1    0    0    0\n"
            "   H    0.95778 1    0.00000 1    0.00000 1    1    0    0\n"
            "   H    1.51440 1   37.76008 1    0.00000 1    2    1    0\n"
            "\n");
}

// The title's line feed and the comment's carriage return cut both texts, and element 0 prints as
// Xx. The second internal line holds its distance from the oxygen: sqrt(1 + 4 + 9) ≈ 3.74166.
TEST(MOPACWrite, KeywordsChargesAndCartesianLines) {
  KxMol mol(1);
  mol->SetTitle("ion\nforged line");
  KxSetMolComment(*mol, "note\rmore");
  kxtest::AddAtomAt(*mol, 8, 0.0, 0.0, 0.0)->SetFormalCharge(-1);
  kxtest::AddAtomAt(*mol, 0, 1.0, 2.0, 3.0);
  EXPECT_EQ(Write(*mol, 0),
            "CHARGE=-1 AM1\nnote\nion\n"
            "   O    0.00000 1    0.00000 1    0.00000 1    0    0    0\n"
            "  Xx    3.74166 1    0.00000 1    0.00000 1    1    0    0\n"
            "\n");
  // Bit 0x1 puts "XYZ " ahead of the charge keyword and drops the three reference columns.
  EXPECT_EQ(Write(*mol, 1),
            "XYZ CHARGE=-1 AM1\nnote\nion\n"
            "   O    0.00000 1    0.00000 1    0.00000 1\n"
            "  Xx    1.00000 1    2.00000 1    3.00000 1\n"
            "\n");

  // Partial charges decide the net charge and, under bit 0x2, end each
  // internal line; Cartesian lines never carry them.
  KxMol charged(1);
  kxtest::AddAtomAt(*charged, 6, 0.0, 0.0, 0.0)->SetPartialCharge(0.25);
  kxtest::AddAtomAt(*charged, 1, 1.0, 0.0, 0.0);
  // The net charge comes out 0, so there is no CHARGE keyword. The empty comment and title still
  // give two empty lines, and the hydrogen's column shows 0.00000.
  EXPECT_EQ(Write(*charged, 2),
            "AM1\n\n\n"
            "   C    0.00000 1    0.00000 1    0.00000 1    0    0    0  0.25000\n"
            "   H    1.00000 1    0.00000 1    0.00000 1    1    0    0  0.00000\n"
            "\n");
  // With both bits set, Cartesian output wins and the charge column is dropped.
  EXPECT_EQ(Write(*charged, 3),
            "XYZ AM1\n\n\n"
            "   C    0.00000 1    0.00000 1    0.00000 1\n"
            "   H    1.00000 1    0.00000 1    0.00000 1\n"
            "\n");
}

TEST(MOPACWrite, ReferencesFollowMoleculeOrder) {
  KxMol mol(1);
  for (int i = 0; i < 6; ++i) kxtest::AddAtomAt(*mol, 6, 1.5 * i, (i % 2) * 1.0, (i / 2) * 0.7);
  const std::string text = Write(*mol, 0);
  std::vector<std::string> refs;
  size_t pos = 0;
  // Skips the keyword, comment and title lines. The last 15 characters of each geometry line are
  // the three %4d fields, each with its leading blank.
  for (int line = 0; line < 3; ++line) pos = text.find('\n', pos) + 1;
  for (int i = 0; i < 6; ++i) {
    const size_t end = text.find('\n', pos);
    refs.push_back(text.substr(end - 15, 15));
    pos = end + 1;
  }
  EXPECT_EQ(refs, (std::vector<std::string>{"    0    0    0", "    1    0    0", "    2    1    0",
                                             "    3    2    1", "    4    3    2", "    5    4    3"}));
}

TEST(ZMatrix, InternalCoordinatesCycleThroughTheSlots) {
  const float points[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 1, 1}, {3, 1, 1}};
  KxZMatrixState state;
  float out[6][3];
  for (int i = 0; i < 6; ++i) {
    out[i][0] = points[i][0];
    out[i][1] = points[i][1];
    out[i][2] = points[i][2];
    KxToInternalCoords(state, out[i]);
  }
  // After six points the step is 3, because step 5 wraps back to 3 instead of going on to 6.
  EXPECT_EQ(state.step, 3u);
  EXPECT_FLOAT_EQ(out[1][0], 1.0f);
  EXPECT_FLOAT_EQ(out[2][1], static_cast<float>(std::numbers::pi / 2));
  // 0-1-2-3 is a planar zigzag: anti, so exactly pi.
  EXPECT_FLOAT_EQ(out[3][2], static_cast<float>(std::numbers::pi));
  EXPECT_FLOAT_EQ(out[3][0], 1.0f);
  // The fifth point measures from the fourth, third and second.
  EXPECT_FLOAT_EQ(out[4][0], 1.0f);
  EXPECT_FLOAT_EQ(out[4][1], static_cast<float>(std::numbers::pi / 2));
  EXPECT_FLOAT_EQ(std::fabs(out[4][2]), static_cast<float>(std::numbers::pi / 2));
  EXPECT_FLOAT_EQ(out[5][0], 1.0f);

  KxZMatrixState done;
  // A step beyond 5 leaves both the point and the step as they were.
  done.step = 9;
  float p[3] = {1, 2, 3};
  KxToInternalCoords(done, p);
  EXPECT_EQ(done.step, 9u);
  EXPECT_EQ(p[2], 3.0f);
}

TEST(MOPACWrite, AntiDihedralPrintsAsHalfTurn) {
  KxMol mol(1);
  kxtest::AddAtomAt(*mol, 6, 0.0, 1.0, 0.0);
  kxtest::AddAtomAt(*mol, 6, 0.0, 0.0, 0.0);
  kxtest::AddAtomAt(*mol, 6, 1.0, 0.0, 0.0);
  kxtest::AddAtomAt(*mol, 6, 1.0, -1.0, 0.0);
  const std::string text = Write(*mol, 0);
  // The points are (0,1,0), (0,0,0), (1,0,0) and (1,-1,0). The last lies opposite the first across
  // the middle bond, so the dihedral is a half turn, printed as 180.00000 with references 3 2 1.
  EXPECT_NE(text.find("   C    1.00000 1   90.00000 1  180.00000 1    3    2    1\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace KxChem
