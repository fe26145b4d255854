/*
 * Checks what the scheme constructor installs through KxSetDefaultColors: for each scheme, the
 * default colour and the row count of each of the three tables, then single sample rows and keys
 * that must be absent. Rows are added before the constructor narrows the accepted value types, and
 * narrowing removes nothing, so the counts are exactly what the defaults add.
 */
#include "chem/styles/default_colors.h"

#include <gtest/gtest.h>

namespace KxChem {
namespace {

namespace S = KxColorScheme;

// The list covers schemes with default rows and several with none (Solid, Concavity,
// HBondPotential and the two AtomColor ids), which must end with all three tables empty. Residue
// is the only scheme whose default colour differs from the pink.
TEST(DefaultColors, RowCountsAndDefaultColourPerScheme) {
  struct Case {
    uint32_t scheme;
    KxColor fallback;
    size_t ints, doubles, texts;
  };
  const KxColor pink(255, 0, 128);
  const Case cases[] = {
      {S::Solid, pink, 0, 0, 0},         {S::GenericData, pink, 0, 3, 0},
      {S::Amino, pink, 20, 0, 0},        {S::BFactor, pink, 0, 6, 0},
      {S::Chain, pink, 0, 0, 15},        {S::Element, pink, 51, 0, 0},
      {S::FormalCharge, pink, 0, 3, 0},  {S::Occupancy, pink, 0, 2, 0},
      {S::PartialCharge, pink, 0, 3, 0}, {S::ProteinSequence, pink, 0, 4, 0},
      {S::Residue, KxColor(255, 0, 255), 25, 0, 0}, {S::Shapely, pink, 20, 0, 0},
      {S::AltLocation, pink, 0, 0, 6},   {S::SecondaryStructure, pink, 3, 0, 0},
      {S::ResidueHydrophobicity, pink, 0, 3, 0}, {S::Electrostatic, pink, 0, 3, 0},
      {S::Concavity, pink, 0, 0, 0},     {S::HBondPotential, pink, 0, 0, 0},
      {S::AtomColor108, pink, 0, 0, 0},  {S::AtomColor, pink, 0, 0, 0},
  };
  // Each case builds a fresh colorer, so the counts come from the constructor alone. The tag must
  // be empty because the constructor clears it after adding the defaults.
  for (const Case& c : cases) {
    const Kx3DMolColorer colorer(c.scheme);
    EXPECT_EQ(colorer.GetDefaultColor(), c.fallback) << c.scheme;
    EXPECT_EQ(colorer.GetIntTable().size(), c.ints) << c.scheme;
    EXPECT_EQ(colorer.GetDoubleTable().size(), c.doubles) << c.scheme;
    EXPECT_EQ(colorer.GetTextTable().size(), c.texts) << c.scheme;
    EXPECT_TRUE(colorer.GetPropertyTag().empty());
  }
}

TEST(DefaultColors, SampleRows) {
  const Kx3DMolColorer element(S::Element);
  struct IntCase {
    int32_t key;
    KxColor color;
  };
  const IntCase elements[] = {{0, {255, 140, 255}}, {1, {255, 255, 255}}, {6, {180, 180, 180}},
                              {8, {255, 0, 0}},     {35, {170, 0, 0}},    {87, {0, 255, 255}},
                              {88, {160, 160, 255}}, {84, {160, 0, 66}},  {43, {170, 0, 255}},
                              {30, {170, 0, 255}}};
  // at() throws on a missing key, and gtest reports that as a failure, so each listed key must
  // have a row, not only a matching colour.
  for (const IntCase& c : elements) EXPECT_EQ(element.GetIntTable().at(c.key), c.color) << c.key;
  EXPECT_EQ(element.GetIntTable().count(2), 0u);   // helium: the default colour
  EXPECT_EQ(element.GetIntTable().count(44), 0u);

  const Kx3DMolColorer residue(S::Residue);
  EXPECT_EQ(residue.GetIntTable().at(40), KxColor(160, 255, 160));
  // Absent keys are checked with count rather than at(), so a missing row gives a clean 0 instead
  // of an exception.
  EXPECT_EQ(residue.GetIntTable().count(38), 0u);
  const Kx3DMolColorer shapely(S::Shapely);
  EXPECT_EQ(shapely.GetIntTable().at(20), KxColor(255, 140, 255));
  EXPECT_EQ(shapely.GetIntTable().count(35), 0u);
  EXPECT_EQ(Kx3DMolColorer(S::Amino).GetIntTable().at(15), KxColor(220, 150, 130));
  EXPECT_EQ(Kx3DMolColorer(S::SecondaryStructure).GetIntTable().at(16), KxColor(160, 160, 255));

  const Kx3DMolColorer chain(S::Chain);
  EXPECT_EQ(chain.GetTextTable().at(" "), KxColor(0, 255, 255));
  EXPECT_EQ(chain.GetTextTable().at("N"), KxColor(136, 179, 161));
  EXPECT_EQ(Kx3DMolColorer(S::AltLocation).GetTextTable().at("E"), KxColor(192, 0, 192));

  // Double keys are found by exact equality in std::map, so 0.33 must be the same double the
  // defaults insert.
  EXPECT_EQ(Kx3DMolColorer(S::ProteinSequence).GetDoubleTable().at(0.33), KxColor(0, 255, 0));
  EXPECT_EQ(Kx3DMolColorer(S::FormalCharge).GetDoubleTable().at(-4.0), KxColor(0, 0, 255));
  EXPECT_EQ(Kx3DMolColorer(S::ResidueHydrophobicity).GetDoubleTable().at(2.5), KxColor(100, 50, 0));
  EXPECT_EQ(Kx3DMolColorer(S::Electrostatic).GetDoubleTable().at(10.0), KxColor(0, 0, 255));
  EXPECT_EQ(Kx3DMolColorer(S::BFactor).GetDoubleTable().at(35.0), KxColor(255, 255, 0));
}

}  // namespace
}  // namespace KxChem
