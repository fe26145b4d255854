#include "system/tag_registry.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using KxSystem::KxGetTagId;
using KxSystem::KxGetTagName;
using KxSystem::KxTagRegistry;

TEST(TagRegistry, NullAndEmptyNamesAreZeroAndBondStereoIs55) {
  EXPECT_EQ(KxGetTagId(static_cast<const char*>(nullptr)), 0u);
  EXPECT_EQ(KxGetTagId(""), 0u);
  EXPECT_EQ(KxGetTagId(std::string()), 0u);
  EXPECT_EQ(KxGetTagId("KxBondStereo"), 55u);
  EXPECT_STREQ(KxGetTagName(55), "KxBondStereo");
  EXPECT_STREQ(KxGetTagName(0), "");
}

TEST(TagRegistry, FreshRegistryNumbersFrom1024) {
  KxTagRegistry reg;
  EXPECT_EQ(reg.Lookup("KxBondStereo"), 55u);
  EXPECT_EQ(reg.Lookup("first"), 1024u);
  EXPECT_EQ(reg.Lookup("second"), 1025u);
  EXPECT_EQ(reg.Lookup("first"), 1024u);
  EXPECT_EQ(reg.Lookup("ab"), 1026u);
  EXPECT_EQ(reg.Lookup("abd"), 1027u);
  EXPECT_EQ(reg.Lookup("abc"), 1028u);
  for (const char* name : {"first", "second", "ab", "abd", "abc"})
    EXPECT_STREQ(reg.GetName(reg.Lookup(name)), name);
}

TEST(TagRegistry, NamesOfIdsNeverIssuedAreEmpty) {
  KxTagRegistry reg;
  reg.Lookup("only");  // 1024
  const uint32_t ids[] = {13, 1000, 1025, 32767, 0x8000, 0xFFFF, 0x10000, 0x12345, 0x7FFF0000u, 0xFFFFFFFFu};
  for (uint32_t id : ids) EXPECT_STREQ(reg.GetName(id), "") << std::hex << id;
  EXPECT_STREQ(KxGetTagName(13), "");
  EXPECT_STREQ(KxGetTagName(0xFFFF0000u), "");
}

// The index is ordered by unsigned bytes, shorter names first; lookups of
// names already seen must hit, never register a second id.
TEST(TagRegistry, ByteOrderedIndexFindsEveryNameAgain) {
  KxTagRegistry reg;
  const std::vector<std::string> names = {
      "b", "a", "ab", "abc", "abd", "\xff", "\x80x", "a\xe9", "A", "B", "zz", std::string("n\0ul", 4), "n",
      "", "KxBondStereo", "KxBondStereO", "KxBondStereoX"};
  std::vector<uint32_t> ids;
  for (const std::string& n : names) ids.push_back(reg.LookupString(n));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(reg.LookupString(names[i]), ids[i]) << i;
    EXPECT_EQ(std::string(reg.GetName(ids[i])), names[i].c_str()) << i;
  }
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), names.size());
  EXPECT_EQ(ids[13], 0u);
  EXPECT_EQ(ids[14], 55u);
  // The name with a NUL is its own entry for LookupString; the C string
  // form stops at the NUL and finds "n".
  EXPECT_EQ(reg.Lookup(names[11].c_str()), ids[12]);
  EXPECT_EQ(reg.Lookup("next"), 1024u + names.size() - 2);  // nothing was registered twice
}

TEST(TagRegistry, OpensTheNextPageAfterSlot32767) {
  KxTagRegistry reg;
  for (uint32_t i = 0; i < 32768 - 1024; ++i) ASSERT_EQ(reg.Lookup(("n" + std::to_string(i)).c_str()), 1024 + i);
  EXPECT_STREQ(reg.GetName(32767), "n31743");
  EXPECT_STREQ(reg.GetName(0x10000), "");
  EXPECT_EQ(reg.Lookup("page one"), 0x10000u);
  EXPECT_EQ(reg.Lookup("page one, again"), 0x10001u);
  EXPECT_STREQ(reg.GetName(0x10000), "page one");
  EXPECT_STREQ(reg.GetName(0x10001), "page one, again");
  EXPECT_STREQ(reg.GetName(0x10002), "");
  EXPECT_EQ(reg.Lookup("n0"), 1024u);
}

TEST(TagRegistry, FullRegistryWarnsAndGivesZero) {
  KxTagRegistry reg(2);  // pages 0 and 1 only
  for (uint32_t i = 0; i < 2 * 32768 - 1024; ++i) ASSERT_NE(reg.Lookup(("n" + std::to_string(i)).c_str()), 0u);
  EXPECT_STREQ(reg.GetName(0x17FFF), ("n" + std::to_string(2 * 32768 - 1025)).c_str());
  kxtest::StderrCapture err;
  EXPECT_EQ(reg.Lookup("overflow"), 0u);
  EXPECT_EQ(reg.Lookup("overflow"), 0u);
  EXPECT_EQ(err.CountStartingWith("Warning: Tag registry full"), 2);
  EXPECT_EQ(reg.Lookup("n5"), 1029u);
  EXPECT_STREQ(reg.GetName(0x20000), "");
}

TEST(TagRegistry, ThreadsAgreeOnIds) {
  KxTagRegistry reg;
  constexpr int kThreads = 8, kNames = 300;
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread walks the names from a different place, so the same new
      // name is often asked for by several threads at once.
      for (int i = 0; i < kNames; ++i) {
        const int k = (i + t * 37) % kNames;
        seen[t].resize(kNames);
        seen[t][k] = reg.Lookup(("tag" + std::to_string(k)).c_str());
        // Names known from the thread's cache are read without the lock
        // while others register.
        EXPECT_STREQ(reg.GetName(seen[t][k]), ("tag" + std::to_string(k)).c_str());
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
  std::set<uint32_t> distinct(seen[0].begin(), seen[0].end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames));
  EXPECT_EQ(*distinct.begin(), 1024u);
  EXPECT_EQ(*distinct.rbegin(), 1024u + kNames - 1);
}

TEST(TagRegistry, NameRegisteredByOneThreadIsFoundByAnother) {
  KxTagRegistry reg;
  uint32_t from_a = 0, from_b = 0;
  std::thread([&] { from_a = reg.Lookup("shared name"); }).join();
  std::thread([&] { from_b = reg.Lookup("shared name"); }).join();
  EXPECT_EQ(from_a, 1024u);
  EXPECT_EQ(from_b, 1024u);
  EXPECT_EQ(reg.Lookup("after"), 1025u);
}

// A registry at the address of a destroyed one must not trust the calling
// thread's cache of the old one.
TEST(TagRegistry, CacheOfADestroyedRegistryIsNotReused) {
  for (int round = 0; round < 3; ++round) {
    auto reg = std::make_unique<KxTagRegistry>();
    EXPECT_EQ(reg->Lookup(round == 0 ? "x" : "y"), 1024u);
    EXPECT_EQ(reg->Lookup("x"), round == 0 ? 1024u : 1025u);
  }
}

TEST(TagRegistry, GlobalIdsAreStableAndSharedWithTheStringForm) {
  const uint32_t id = KxGetTagId("errors test tag");
  EXPECT_GE(id, 1024u);
  EXPECT_EQ(KxGetTagId(std::string("errors test tag")), id);
  EXPECT_EQ(KxGetTagId(std::string("errors test tag\0tail", 20)), id);
  EXPECT_EQ(KxTagRegistry::Instance().LookupString("errors test tag"), id);
  EXPECT_STREQ(KxGetTagName(id), "errors test tag");
  // The whole-text form keeps what follows a NUL, and so does the name view.
  const std::string_view nul("errors test tag\0tail", 20);
  const uint32_t whole = KxSystem::KxGetTagIdWhole(nul);
  EXPECT_NE(whole, id);
  EXPECT_EQ(KxSystem::KxGetTagIdWhole("errors test tag"), id);
  EXPECT_EQ(KxSystem::KxGetTagNameView(whole), nul);
  EXPECT_STREQ(KxGetTagName(whole), "errors test tag");
}

}  // namespace
