// Element-property counters and setters on molecules and queries.
#include "chem/screens/screen_element_props.h"

#include <gtest/gtest.h>

#include "chem/screens/screen_bits.h"
#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

TEST(ScreenElementProps, MoleculeCounts) {
  auto pyridine = Smiles("c1ccncc1");
  EXPECT_EQ(KxScreenCountElementConnectivity(*pyridine, 7, 2), 1u);
  EXPECT_EQ(KxScreenCountElementHCount(*pyridine, 7, 0), 1u);
  EXPECT_EQ(KxScreenCountElementMinHvyValence(*pyridine, 7, 3), 1u);
  EXPECT_EQ(KxScreenCountRingElementMinHCount(*pyridine, 7, 1), 0u);
  EXPECT_EQ(KxScreenCountRingElementMinHCount(*pyridine, 6, 1), 5u);

  auto implicitH = Smiles("CN");
  auto explicitH = Smiles("C[NH0]([H])[H]");
  for (const auto* mol : {implicitH.get(), explicitH.get()}) {
    EXPECT_EQ(KxScreenCountElementHCount(*mol, 7, 2), 1u);
    EXPECT_EQ(KxScreenCountElementMinHCount(*mol, 7, 1), 1u);
    EXPECT_EQ(KxScreenConnectionElementSetter(7, 3, {}).CountInMolecule(*mol), 1u);
  }
  // Bonds to hydrogen atoms count towards the bond-order sum, as a query
  // counts the bond to an A or * neighbour a search may match to one.
  EXPECT_EQ(KxScreenCountElementMinHvyValence(*implicitH, 7, 2), 0u);
  EXPECT_EQ(KxScreenCountElementMinHvyValence(*explicitH, 7, 2), 1u);
  EXPECT_EQ(KxScreenCountElementMinHvyValence(*explicitH, 7, 3), 1u);
  EXPECT_EQ(KxScreenCountElementMinHvyValence(*explicitH, 7, 4), 0u);
  EXPECT_EQ(KxScreenDegreeElementSetter(7, 3, {}).CountInMolecule(*explicitH), 1u);
  EXPECT_EQ(KxScreenDegreeElementSetter(7, 3, {}).CountInMolecule(*implicitH), 0u);

  KxBitVector upTo117(118);
  for (uint32_t z = 0; z < 118; ++z) upTo117.SetBit(z);
  EXPECT_EQ(KxScreenMinHvyValenceElementSetSetter(upTo117, 0, {}).CountInMolecule(*Smiles("[Og]C")), 1u);
}

TEST(ScreenElementProps, QueryCounts) {
  EXPECT_EQ(KxScreenQueryCountElementConnectivity(*Smarts("[#7;X3]"), 7, 3), 1u);
  EXPECT_EQ(KxScreenQueryCountElementConnectivity(*Smarts("[#7]"), 7, 3), 0u);
  EXPECT_EQ(KxScreenQueryCountElementConnectivity(*Smarts("[$([#7;X3]),$([#7;X3][#7;X3])]"), 7, 3), 1u);
  EXPECT_EQ(KxScreenQueryCountElementConnectivity(*Smarts("[$([#7;X3]);$([#7;X3][#7;X3])]"), 7, 3), 2u);
  EXPECT_EQ(KxScreenQueryCountElementDegree(*Smarts("[#7;D2]"), 7, 2), 1u);

  EXPECT_EQ(KxScreenQueryCountElementMinHvyValence(*Smarts("[#7]=C"), 7, 2), 1u);
  EXPECT_EQ(KxScreenQueryCountElementMinHvyValence(*Smarts("[#7]~C"), 7, 2), 0u);
  // A bond to a query hydrogen is no heavy valence of the molecule.
  EXPECT_EQ(KxScreenQueryCountElementMinHvyValence(*Smarts("[#7]([#1])C"), 7, 2), 0u);
  EXPECT_EQ(KxScreenQueryCountElementSetMinHvyValence(*Smarts("[#8]=[#6]"), KxScreenElementsNOS(), 2), 1u);
  // A lone recursive atom counts inside its pattern (the carbonyl oxygen is
  // there); beside other atoms it is its pattern's first atom, a carbon.
  EXPECT_EQ(KxScreenQueryCountElementSetMinHvyValence(*Smarts("[$([#6]=[#8])]"), KxScreenElementsNOS(), 1), 1u);
  EXPECT_EQ(KxScreenQueryCountElementSetMinHvyValence(*Smarts("[$([#6]=[#8])]([#6])[#6]"), KxScreenElementsNOS(), 2),
            0u);

  struct Case { const char* smarts; uint32_t h; uint32_t count; };
  const Case cases[] = {{"[#7;H2]", 2, 1}, {"[#7;H]", 1, 1}, {"[#7]", 0, 0}, {"[#7;H2]", 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(KxScreenQueryCountElementHCount(*Smarts(c.smarts), 7, c.h), c.count) << c.smarts << " " << c.h;
}

}  // namespace
