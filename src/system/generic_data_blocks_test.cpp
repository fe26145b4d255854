#include "system/generic_data_blocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/tag_registry.h"
#include "system/type_hash.h"

namespace generic_data_blocks_test {

using namespace KxSystem;

class Plain : public KxBase {
 public:
  uint64_t GetType() const override { return 0x0123456789abcdefull; }
  bool IsType(uint64_t h) const override { return h == GetType() || KxBase::IsType(h); }
  KxBase* CreateCopy() const override { return new Plain(*this); }
};

// Short texts stay in the string itself, long ones have a buffer of their own.
std::string Text(size_t i) { return std::string(i % 90, static_cast<char>('a' + i % 26)) + std::to_string(i); }

std::vector<std::pair<uint32_t, std::string>> Contents(const KxBase& object) {
  std::vector<std::pair<uint32_t, std::string>> out;
  if (!object.GetImpl()) return out;
  for (const KxBaseData* item : object.GetImpl()->Items()) {
    EXPECT_EQ(item->GetType(), KxTypeHashes::String);
    out.emplace_back(item->GetTag(), static_cast<const KxBaseDataT<std::string>*>(item)->GetValue());
  }
  return out;
}

// Items over many blocks read back, copy, delete and clear as heap items
// do, whether their maker ends before or after them; the sanitizers check
// that every block goes exactly once, with its last item.
TEST(GenericDataBlocks, ItemsBehaveAsHeapItemsWhateverTheOrderOfTheirEnd) {
  const uint32_t tags[] = {KxGetTagId("blocks-a"), KxGetTagId("blocks-b"), KxGetTagId("blocks-c")};
  for (const size_t n : {size_t{1}, size_t{17}, size_t{1000}}) {
    for (const bool makerFirst : {true, false}) {
      Plain inBlocks;
      Plain onHeap;
      auto blocks = std::make_unique<KxItemBlocks>();
      for (size_t i = 0; i < n; ++i) {
        inBlocks.Store().AdoptData(KxMakeBlockItem<std::string>(*blocks, tags[i % 3], Text(i)));
        onHeap.AddData<std::string>(tags[i % 3], Text(i));
      }
      if (makerFirst) blocks.reset();
      ASSERT_EQ(Contents(inBlocks), Contents(onHeap));
      EXPECT_EQ(inBlocks.GetData<std::string>(tags[0]), Text(0));
      Plain copy(inBlocks);
      EXPECT_EQ(Contents(copy), Contents(onHeap));
      // A set overwrites the first block item in place.
      ASSERT_TRUE(inBlocks.SetData<std::string>(tags[0], std::string(100, 'x')));
      ASSERT_TRUE(onHeap.SetData<std::string>(tags[0], std::string(100, 'x')));
      EXPECT_EQ(inBlocks.DeleteData(tags[1]), n > 1);
      onHeap.DeleteData(tags[1]);
      EXPECT_EQ(Contents(inBlocks), Contents(onHeap));
      // More items once some are gone, then the rest in one go.
      if (blocks)
        for (size_t i = 0; i < n; ++i) inBlocks.Store().AdoptData(KxMakeBlockItem<std::string>(*blocks, tags[2], "z"));
      inBlocks.DeleteData(tags[2]);
      onHeap.DeleteData(tags[2]);
      EXPECT_EQ(Contents(inBlocks), Contents(onHeap));
      inBlocks.Clear();
      EXPECT_TRUE(Contents(inBlocks).empty());
      EXPECT_EQ(Contents(copy).size(), n);
    }
  }
}

// A maker whose items are all gone before it moves on or ends, and one that
// never made an item.
TEST(GenericDataBlocks, MakerOutlivingItsItems) {
  KxItemBlocks blocks;
  for (int round = 0; round < 3; ++round) {
    auto item = KxMakeBlockItem<std::string>(blocks, 1, std::string(40, 'q'));
    EXPECT_EQ(static_cast<KxBaseDataT<std::string>&>(*item).GetValue(), std::string(40, 'q'));
    std::unique_ptr<KxBaseData> copy(item->CreateCopy());
    item.reset();
    EXPECT_EQ(static_cast<KxBaseDataT<std::string>&>(*copy).GetValue(), std::string(40, 'q'));
  }
  KxItemBlocks unused;
}

}  // namespace generic_data_blocks_test
