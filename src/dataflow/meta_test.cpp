/*
 * Tests the key vocabulary and the metadata holder: table sizes and name lookups, value kinds and
 * exclusivity masks, flag exclusivity, kind-checked attribute setters, ordering of encoded values,
 * merging, and subset checks. Each test builds its own holders, so the tests share no state.
 */
#include "dataflow/meta.h"

#include <gtest/gtest.h>

#include <set>

#include "dataflow/meta_keys.h"

namespace KxData {
namespace {

TEST(MetaKeys, VocabularyNamesAndCounts) {
  EXPECT_EQ(KxMetaKeyTable().size(), 199u);
  EXPECT_EQ(KxRecordFlagKeyTable().size(), 3u);
  EXPECT_EQ(KxMetaKeyName(0x05010002u), "Hints.Chem.SMILES");
  EXPECT_EQ(KxMetaKeyName(0x08140003u), "Units.Pressure.bar");
  EXPECT_EQ(KxMetaKeyName(0x0A000002u), "Constraints.Limits");
  EXPECT_EQ(KxMetaKeyName(0x08150002u), "Units.DipoleMoment.statCm");
  EXPECT_EQ(KxMetaKeyName(0x07000010u), "Relations.SplitFrom");
  EXPECT_EQ(KxMetaKeyName(0x01000003u), "Flags.IsSchema");
  // The three Relations gaps left by kRelationIndices must not appear in the table.
  for (uint32_t gap : {0x07000001u, 0x07000006u, 0x0700000Bu}) EXPECT_EQ(KxMetaKeyTable().count(gap), 0u);
  EXPECT_EQ(KxMetaKeyId("Units.Energy.kJ"), 0x08020004u);
  std::set<std::string> names;
  for (const auto& [id, name] : KxMetaKeyTable()) names.insert(name);
  // The name set must be as large as the table, so no two ids in the key table share a name.
  EXPECT_EQ(names.size(), 199u);
}

TEST(MetaKeys, KindsAndMasks) {
  EXPECT_TRUE(KxMetaIsIntKey(0x06020001u));
  EXPECT_FALSE(KxMetaIsIntKey(0x06000001u) || KxMetaIsDoubleKey(0x06000001u) || KxMetaIsStringKey(0x06000001u));
  EXPECT_TRUE(KxMetaIsDoubleKey(0x09000002u));
  EXPECT_TRUE(KxMetaIsStringKey(0x07010001u));
  EXPECT_TRUE(KxMetaIsStringKey(0x01000002u));
  EXPECT_FALSE(KxMetaIsIntKey(0x0A000001u) || KxMetaIsDoubleKey(0x0A000001u) || KxMetaIsStringKey(0x0A000001u));
  EXPECT_EQ(KxMetaExclusiveMask(0x08020004u), 0xFF000000u);
  EXPECT_EQ(KxMetaExclusiveMask(0x08000000u), 0xFFFFFFFFu);
  EXPECT_EQ(KxMetaExclusiveMask(0x05010001u), 0u);
  EXPECT_EQ(KxRecordExclusiveMask(0x05010001u), 0xFFFFFFFFu);
  EXPECT_EQ(KxRecordExclusiveMask(0x04000001u), 0xFFFFFFFFu);
  EXPECT_EQ(KxRecordExclusiveMask(0x01000001u), 0u);
}

TEST(Meta, FlagsExcludeOneUnitPerHolder) {
  KxMeta m;
  // 0x08030004 is Units.Length.nm and 0x08020004 is Units.Energy.kJ. Both are Units keys, so the
  // second replaces the first, while Flags.Deprecated (0x04000002) stays.
  m.AddFlag(0x08030004u).AddFlag(0x04000002u).AddFlag(0x08020004u);
  EXPECT_EQ(m.Flags(), (std::vector<uint32_t>{0x04000002u, 0x08020004u}));
  // Re-adding a held flag returns early, leaving two flags.
  m.AddFlag(0x08020004u);
  EXPECT_EQ(m.Flags().size(), 2u);

  KxMeta batch;
  // The Energy unit displaces the Length unit added before it, and the repeated
  // Hints.Chem.PrimaryMol collapses to one flag.
  batch.AddFlags({0x08030004u, 0x08020004u, 0x05010001u, 0x05010001u});
  EXPECT_EQ(batch.Flags(), (std::vector<uint32_t>{0x05010001u, 0x08020004u}));
  // Removing an id that is not held leaves the holder as it was.
  batch.RemoveFlag(0x05010001u).RemoveFlag(0x12345678u);
  EXPECT_EQ(batch.Flags(), (std::vector<uint32_t>{0x08020004u}));
}

TEST(Meta, AttributesByKindAndInEncodedOrder) {
  KxFieldMeta m;
  m.SetIntAttribute(0x09000001u, 3);  // a double key: ignored
  EXPECT_TRUE(m.Attributes().empty());
  m.SetDoubleAttribute(0x09000001u, 3.0);
  ASSERT_EQ(m.Attributes().size(), 1u);
  // A double encodes to eight bytes.
  EXPECT_EQ(m.Attributes()[0].value.size(), 8u);

  m.SetStringAttribute(0x02000001u, "first").SetStringAttribute(0x02000001u, "second");
  ASSERT_EQ(m.GetAttributes(0x02000001u).size(), 1u);
  // The second Set replaced the first; the value bytes are a length byte 6 followed by the six
  // characters.
  EXPECT_EQ(m.GetAttributes(0x02000001u)[0].value, (KxBytes{6, 's', 'e', 'c', 'o', 'n', 'd'}));

  // Add keeps duplicates, giving three entries ordered by bytes as 3, 5, 5.
  m.AddIntAttribute(0x06020001u, 5).AddIntAttribute(0x06020001u, 3).AddIntAttribute(0x06020001u, 5);
  auto values = m.GetAttributes(0x06020001u);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].value, KxBytes{3});
  EXPECT_EQ(values[2].value, KxBytes{5});
  // Both entries equal to 5 are removed, leaving only the 3.
  m.RemoveIntAttribute(0x06020001u, 5);
  EXPECT_EQ(m.GetAttributes(0x06020001u).size(), 1u);

  m.AddStringAttribute(0x03000001u, "aa").AddStringAttribute(0x03000001u, "b");
  EXPECT_EQ(m.GetAttributes(0x03000001u)[0].value, (KxBytes{1, 'b'}));  // the length leads
  EXPECT_EQ(m.GetAttributes(0).size(), m.Attributes().size());
  EXPECT_TRUE(m.GetAttributes(0x07000002u).empty());
  // Checks that the whole attribute vector is sorted across ids, not only within one id.
  for (size_t i = 1; i < m.Attributes().size(); ++i)
    EXPECT_FALSE(KxMetaAttributeLess(m.Attributes()[i], m.Attributes()[i - 1]));
}

TEST(Meta, MergeKeepsEveryIncomingEntryOfAnId) {
  KxMeta mine;
  mine.AddIntAttribute(0x06020001u, 9).AddIntAttribute(0x06020002u, 1).AddFlag(0x08030004u);
  KxMeta other;
  other.AddIntAttribute(0x06020001u, 3).AddIntAttribute(0x06020001u, 4).AddFlag(0x08020004u);
  // Merge replaces the 9 of id 0x06020001 with both 3 and 4 and leaves 0x06020002 alone. The
  // incoming Energy unit displaces the held Length unit.
  mine.Merge(other);
  const auto values = mine.GetAttributes(0x06020001u);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].value, KxBytes{3});
  EXPECT_EQ(values[1].value, KxBytes{4});
  EXPECT_EQ(mine.GetAttributes(0x06020002u).size(), 1u);
  EXPECT_EQ(mine.Flags(), (std::vector<uint32_t>{0x08020004u}));
}

TEST(Meta, SubsetAndCopies) {
  KxMeta flagged;
  flagged.AddFlag(0x04000002u);
  KxMeta empty;
  EXPECT_FALSE(KxMetaIsSubset(flagged, empty));
  EXPECT_TRUE(KxMetaIsSubset(empty, flagged));
  KxMeta both = flagged;
  both.SetStringAttribute(0x02000002u, "me");
  EXPECT_TRUE(KxMetaIsSubset(flagged, both));
  EXPECT_FALSE(KxMetaIsSubset(both, flagged));
  // Changing the copy left the original without attributes.
  EXPECT_TRUE(flagged.Attributes().empty());
}

}  // namespace
}  // namespace KxData
