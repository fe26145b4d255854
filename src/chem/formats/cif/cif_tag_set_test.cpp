// The case-blind tag set behind the block cutter, the duplicate check of the
// parse and the metadata model.
#include <gtest/gtest.h>

#include <string>

#include "chem/formats/cif/cif_tag_set.h"

namespace KxChem {
namespace {

TEST(CIFTagSet, NamesDifferingInCaseAreOne) {
  KxCIFTagSet set;
  EXPECT_FALSE(set.Contains("_a.b"));
  EXPECT_TRUE(set.Insert("_Atom_Site.X"));
  EXPECT_FALSE(set.Insert("_atom_site.x"));
  EXPECT_TRUE(set.Contains("_ATOM_SITE.X"));
  EXPECT_FALSE(set.Contains("_atom_site.y"));
  // Only ASCII letters fold: other bytes compare as they are.
  EXPECT_TRUE(set.Insert("_caf\xc3\xa9"));
  EXPECT_TRUE(set.Insert("_CAF\xc3\x89"));
  // The empty name is a name too (a block without one).
  EXPECT_FALSE(set.Contains(""));
  EXPECT_TRUE(set.Insert(""));
  EXPECT_FALSE(set.Insert(""));
}

// Bytes are folded eight at a time: every pair of byte values, in the first
// word and past it, must match exactly when their ASCII lower cases do.
TEST(CIFTagSet, EveryByteFoldsAsASCIILowerCase) {
  const auto fold = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (const size_t at : {size_t{3}, size_t{8}, size_t{12}}) {
    for (int b = 0; b < 256; ++b) {
      std::string tag = "_abcdefghijklm";
      tag[at] = static_cast<char>(b);
      KxCIFTagSet set;
      ASSERT_TRUE(set.Insert(tag));
      for (int c = 0; c < 256; ++c) {
        std::string other = tag;
        other[at] = static_cast<char>(c);
        ASSERT_EQ(set.Contains(other), fold(b) == fold(c)) << at << " " << b << " " << c;
      }
    }
  }
}

TEST(CIFTagSet, GrowsWithoutLosingNamesAndClears) {
  KxCIFTagSet set;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(set.Insert("_t." + std::to_string(i))) << i;
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(set.Contains("_T." + std::to_string(i))) << i;
    EXPECT_FALSE(set.Insert("_t." + std::to_string(i))) << i;
  }
  EXPECT_FALSE(set.Contains("_t.1000"));
  set.Clear();
  for (int i = 0; i < 1000; i += 97) EXPECT_FALSE(set.Contains("_t." + std::to_string(i))) << i;
  EXPECT_TRUE(set.Insert("_t.5"));
  EXPECT_FALSE(set.Insert("_T.5"));
}

}  // namespace
}  // namespace KxChem
