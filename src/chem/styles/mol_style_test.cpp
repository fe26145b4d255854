/*
 * Exercises the style and the colorer through their public calls. It covers equality over set
 * properties only, setters refusing ids of the wrong kind, the presence rules of CopyProperty and
 * Overlay, and the value-type mask chosen per scheme. It also covers AddColor acceptance and
 * replacement, IsPlainMatch's one-sided table check, and the FillFrom and RemoveInherited merges.
 * WithValue builds one-property styles and records a refused setter as a test failure.
 */
#include "chem/styles/mol_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace KxChem {
namespace {

namespace P = KxStyleProperty;
namespace S = KxColorScheme;

Kx3DMolStyle WithValue(uint32_t id, uint32_t value) {
  Kx3DMolStyle style;
  EXPECT_TRUE(style.SetValue(id, value));
  return style;
}

TEST(MolStyle, EqualityLooksAtSetPropertiesOnly) {
  EXPECT_EQ(Kx3DMolStyle(), Kx3DMolStyle());
  EXPECT_FALSE(Kx3DMolStyle().HasProperties());
  EXPECT_NE(WithValue(P::AtomStyle, 4), WithValue(P::HydrogenVis, 4));
  EXPECT_NE(WithValue(P::AtomStyle, 4), WithValue(P::AtomStyle, 3));
  EXPECT_EQ(WithValue(P::AtomStyle, 4), WithValue(P::AtomStyle, 4));

  // Assigning a sparser style leaves stale slots behind; they never count.
  Kx3DMolStyle stale = WithValue(P::SurfaceAlpha, 50);
  stale.SetText(P::LabelText, "old");
  const Kx3DMolStyle sparse = WithValue(P::AtomStyle, 1);
  // Assignment copies only set slots, so LabelText keeps "old" in its slot while its bit is
  // cleared.
  stale = sparse;
  EXPECT_EQ(stale.GetText(P::LabelText), "old");
  const Kx3DMolStyle copy(stale);
  // The copy constructor starts from an empty Impl, so the stale text is not carried over; the two
  // still compare equal because only the AtomStyle bit is set in each.
  EXPECT_EQ(copy, stale);
  EXPECT_EQ(copy, WithValue(P::AtomStyle, 1));
  EXPECT_EQ(copy.GetText(P::LabelText), "");  // only set properties are copied

  // ClearProperty resets the slot to 0 as well as clearing the bit, so both equality and GetValue
  // see nothing left.
  Kx3DMolStyle cleared = WithValue(P::SurfaceAlpha, 50);
  cleared.ClearProperty(P::SurfaceAlpha);
  EXPECT_EQ(cleared, Kx3DMolStyle());
  EXPECT_EQ(cleared.GetValue(P::SurfaceAlpha), 0u);
}

TEST(MolStyle, SettersRefuseIdsOfAnotherKind) {
  Kx3DMolStyle style;
  EXPECT_FALSE(style.SetValue(P::LabelText, 1));
  // 11 is one past the last value id (kNumValues is 11), so it is refused.
  EXPECT_FALSE(style.SetValue(11, 1));
  EXPECT_FALSE(style.SetText(P::AtomStyle, "x"));
  EXPECT_FALSE(style.SetColorer(P::LabelDataTag, Kx3DMolColorer(S::Solid)));
  // 95 lies inside the 96-bit vector but in no slot range, so ClearProperty ignores it;
  // CopyProperty likewise ignores 12.
  style.ClearProperty(95);
  style.CopyProperty(12, WithValue(P::AtomStyle, 2));
  EXPECT_FALSE(style.HasProperties());
  EXPECT_EQ(style.GetPresence().GetSize(), P::kNumBits);
}

TEST(MolStyle, CopyPropertyTakesPresenceFromTheSource) {
  Kx3DMolStyle style = WithValue(P::AtomStyle, 4);
  style.SetText(P::LabelText, "mine");
  Kx3DMolStyle source = WithValue(P::HydrogenVis, 2);
  style.CopyProperty(P::AtomStyle, source);  // unset there: cleared here
  style.CopyProperty(P::HydrogenVis, source);
  EXPECT_FALSE(style.HasProperty(P::AtomStyle));
  EXPECT_EQ(style.GetValue(P::HydrogenVis), 2u);

  // Overlay touches only the ids set in style (HydrogenVis and LabelText). AtomStyle was cleared
  // there by the first CopyProperty.
  Kx3DMolStyle over = WithValue(P::AtomStyle, 6);
  over.Overlay(style);
  EXPECT_EQ(over.GetValue(P::AtomStyle), 6u);  // not set in style: left alone
  EXPECT_EQ(over.GetText(P::LabelText), "mine");
  EXPECT_EQ(over.GetValue(P::HydrogenVis), 2u);
}

TEST(MolColorer, DefaultAndSchemeConstruction) {
  const Kx3DMolColorer plain;
  EXPECT_EQ(plain.GetScheme(), S::None);
  EXPECT_EQ(plain.GetDefaultColor(), KxColor(0, 0, 0));
  EXPECT_EQ(plain.GetValueTypes(), KxColorValueType::All);
  EXPECT_FALSE(plain.HasTableRows());

  struct Case {
    uint32_t scheme;
    uint32_t types;
  };
  // 999 is no known scheme, so it takes the switch's default Double mask (2).
  const Case cases[] = {{S::Solid, 0},      {S::AtomColor108, 0}, {S::AtomColor, 0}, {S::GenericData, 7},
                        {S::Amino, 1},      {S::Element, 1},      {S::Residue, 1},   {S::Shapely, 1},
                        {S::SecondaryStructure, 1}, {S::HBondPotential, 1}, {S::Chain, 4},
                        {S::AltLocation, 4}, {S::BFactor, 2},     {S::Concavity, 2}, {999, 2}};
  for (const Case& c : cases) EXPECT_EQ(Kx3DMolColorer(c.scheme).GetValueTypes(), c.types) << c.scheme;
}

TEST(MolColorer, AddColorByAcceptedValueType) {
  Kx3DMolColorer element(S::Element);
  // Element's default rows are counted first, so the refusals can be shown to leave the int table
  // unchanged.
  const size_t rows = element.GetIntTable().size();
  EXPECT_FALSE(element.AddColor(1.5, KxColor(1, 2, 3)));
  EXPECT_FALSE(element.AddColor(std::string("x"), KxColor(1, 2, 3)));
  EXPECT_TRUE(element.GetDoubleTable().empty());
  EXPECT_TRUE(element.GetTextTable().empty());
  EXPECT_EQ(element.GetIntTable().size(), rows);

  Kx3DMolColorer generic(S::GenericData);
  EXPECT_TRUE(generic.AddColor(-3, KxColor(1, 2, 3)));
  EXPECT_TRUE(generic.AddColor(0.25, KxColor(1, 2, 3)));
  EXPECT_TRUE(generic.AddColor(std::string("b"), KxColor(1, 2, 3)));
  // std::nan gives a NaN key, which is refused even though GenericData accepts doubles.
  EXPECT_FALSE(generic.AddColor(std::nan(""), KxColor(1, 2, 3)));

  // The same key twice: one row, the second colour.
  EXPECT_TRUE(generic.AddColor(std::string("b"), KxColor(9, 9, 9)));
  ASSERT_EQ(generic.GetTextTable().size(), 1u);
  EXPECT_EQ(generic.GetTextTable().at("b"), KxColor(9, 9, 9));
  // GenericData's three default double rows plus the 0.25 row make four. 0.5 is already among
  // them, so the count stays four.
  EXPECT_TRUE(generic.AddColor(0.5, KxColor(7, 7, 7)));  // a default row replaced
  EXPECT_EQ(generic.GetDoubleTable().size(), 4u);
  EXPECT_EQ(generic.GetDoubleTable().at(0.5), KxColor(7, 7, 7));

  Kx3DMolColorer copy(generic);
  EXPECT_EQ(copy, generic);
  copy.AddColor(0.5, KxColor(7, 7, 8));
  EXPECT_NE(copy, generic);  // deep copy: the original is unchanged
  EXPECT_EQ(generic.GetDoubleTable().at(0.5), KxColor(7, 7, 7));
}

TEST(MolColorer, PlainMatchIgnoresTheOthersTables) {
  Kx3DMolColorer plain(S::Concavity);
  Kx3DMolColorer rich(S::Concavity);
  rich.AddColor(0.0, KxColor(1, 1, 1));
  // plain has no rows of its own, so it matches rich; rich has one row, so the reverse test fails.
  EXPECT_TRUE(plain.IsPlainMatch(rich));
  EXPECT_FALSE(rich.IsPlainMatch(plain));
  Kx3DMolColorer tagged(S::Concavity);
  tagged.SetPropertyTag("t");
  // A differing tag or scheme breaks the match even when this colorer's tables are empty.
  EXPECT_FALSE(tagged.IsPlainMatch(rich));
  EXPECT_FALSE(Kx3DMolColorer(S::Curvature).IsPlainMatch(rich));
  // A scheme with default rows is never plain.
  EXPECT_FALSE(Kx3DMolColorer(S::Element).IsPlainMatch(Kx3DMolColorer(S::Element)));
}

TEST(MolStyle, FillFromTakesMissingPropertiesAndPlainColorers) {
  Kx3DMolColorer baseSurface(S::Concavity);
  baseSurface.AddColor(0.0, KxColor(1, 1, 1));
  baseSurface.AddColor(1.0, KxColor(2, 2, 2));
  Kx3DMolStyle base = WithValue(P::AtomStyle, KxAtomStyle::CPK);
  base.SetValue(P::HydrogenVis, 1);
  base.SetColorer(P::SurfaceColorer, baseSurface);
  Kx3DMolColorer baseElement(S::Element);
  baseElement.AddColor(8, KxColor(3, 3, 3));
  base.SetColorer(P::AtomColorer, baseElement);

  Kx3DMolStyle plain = WithValue(P::AtomStyle, KxAtomStyle::Stick);
  plain.SetColorer(P::SurfaceColorer, Kx3DMolColorer(S::Concavity));
  plain.SetColorer(P::AtomColorer, Kx3DMolColorer(S::Element));
  // Kx3DMolColorer(S::Element) already carries the scheme's default int rows, so IsPlainMatch
  // fails and base's colorer with row 8 is not taken.
  plain.FillFrom(base);
  EXPECT_EQ(plain.GetValue(P::AtomStyle), KxAtomStyle::Stick);  // own setting stays
  EXPECT_EQ(plain.GetValue(P::HydrogenVis), 1u);                // missing: copied
  EXPECT_EQ(plain.GetColorer(P::SurfaceColorer), baseSurface);  // plain: replaced
  EXPECT_EQ(plain.GetColorer(P::AtomColorer), Kx3DMolColorer(S::Element));  // default rows: kept

  Kx3DMolColorer ownRows(S::Concavity);
  ownRows.AddColor(0.5, KxColor(4, 4, 4));
  // Neither colorer qualifies: one has its own row at 0.5, and the other has scheme Curvature
  // against base's Concavity.
  for (const Kx3DMolColorer& own : {ownRows, Kx3DMolColorer(S::Curvature)}) {
    Kx3DMolStyle style;
    style.SetColorer(P::SurfaceColorer, own);
    style.FillFrom(base);
    EXPECT_EQ(style.GetColorer(P::SurfaceColorer), own);
  }
}

TEST(MolStyle, RemoveInheritedStripsWhatTheBaseSays) {
  Kx3DMolStyle base = WithValue(P::AtomStyle, KxAtomStyle::CPK);
  base.SetText(P::LabelText, "t");
  Kx3DMolColorer rich(S::Concavity);
  rich.AddColor(0.0, KxColor(1, 1, 1));
  base.SetColorer(P::SurfaceColorer, rich);

  Kx3DMolStyle same(base);
  // Every base property is set here with an equal slot, so all three are cleared.
  same.RemoveInherited(base, false);
  EXPECT_FALSE(same.HasProperties());

  Kx3DMolStyle differs(base);
  differs.SetValue(P::AtomStyle, KxAtomStyle::Stick);
  differs.SetColorer(P::SurfaceColorer, Kx3DMolColorer(S::Concavity));  // plain match: stripped
  differs.SetValue(P::SurfaceAlpha, 30);                                 // not in base: kept
  // AtomStyle differs (Stick against CPK) and is not a colorer, so it stays; LabelText equals
  // base's and is cleared.
  differs.RemoveInherited(base, false);
  Kx3DMolStyle expected = WithValue(P::AtomStyle, KxAtomStyle::Stick);
  expected.SetValue(P::SurfaceAlpha, 30);
  EXPECT_EQ(differs, expected);

  Kx3DMolStyle all = WithValue(P::AtomStyle, KxAtomStyle::Stick);
  all.SetValue(P::SurfaceAlpha, 30);
  // With all, AtomStyle is cleared although it differs from base's; SurfaceAlpha stays because
  // base lacks it.
  all.RemoveInherited(base, true);
  EXPECT_EQ(all, WithValue(P::SurfaceAlpha, 30));

  Kx3DMolStyle self(base);
  // Stripping against itself compares with a copy taken first, so clearing one id does not change
  // what later ids are compared with.
  self.RemoveInherited(self, false);
  EXPECT_FALSE(self.HasProperties());
}

}  // namespace
}  // namespace KxChem
