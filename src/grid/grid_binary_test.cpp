#include "grid/grid_binary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "grid/gaussian.h"
#include "grid/multi_grid.h"
#include "system/iterator.h"
#include "system/json_data.h"
#include "test_support.h"

namespace {

using namespace KxSystem;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A handler with what the grid records rely on: generic data as the "KxBase"
// record, the value-grid records and the grid initialiser.
std::unique_ptr<KxBinaryIOHandler> GridHandler() {
  auto h = std::make_unique<KxBinaryIOHandler>();
  KxGridBinaryInitializer(*h);
  KxCollectWriteFxn<KxBase> base("KxBase", false, "gz");
  base.AddWriter(KxBasePODWriteFxn());
  h->AddWriter(base, false);
  h->AddReader(KxBasePODReadFxn<KxBase>(), false);
  h->AddReader(KxGroupReadFxn<KxBase, KxBase>("KxBase"), false);
  h->AddWriter(KxGridWriteFxn<KxGrid<int>>("KxIntGrid", "KxIntGridData"), false);
  h->AddWriter(KxGridWriteFxn<KxGrid<float>>("KxFloatGrid", "KxFloatGridData"), false);
  h->AddWriter(KxMultiGridWriteFxn<KxMultiGrid<float>>("KxFloatMultiGrid", "KxFloatMultiGridData"), false);
  KxBRegisterValueGridReaders<KxGrid<int>, KxGridDataReadFxn<int>>(*h, "KxIntGrid", "KxIntGridData");
  KxBRegisterValueGridReaders<KxGrid<float>, KxGridDataReadFxn<float>>(*h, "KxFloatGrid", "KxFloatGridData");
  KxBRegisterValueGridReaders<KxMultiGrid<float>, KxMultiGridDataReadFxn<float>>(*h, "KxFloatMultiGrid",
                                                                               "KxFloatMultiGridData");
  return h;
}

template <class T>
std::string WriteOne(const T& object, KxBinaryIOHandlerBase& handler) {
  kxosstream out;
  EXPECT_TRUE(KxBWriteObject<T>(out, object, handler));
  return out.str();
}

template <class T>
KxBReturn ReadOne(const std::string& bytes, T& object, KxBinaryIOHandlerBase& handler) {
  kxisstream in;
  in.open(bytes);
  return KxBReadObject<T>(in, object, handler);
}

// Payload of a "KxGridBase" record written for `grid`.
template <class G>
std::string GridBasePayload(const G& grid) {
  kxosstream out;
  EXPECT_TRUE(KxBWriteGridBase(out, grid));
  const std::string record = out.str();
  const std::string head = Bytes({0, 0x8A}) + "KxGridBase";
  EXPECT_EQ(record.substr(0, head.size()), head);
  return record.substr(head.size() + 1);  // payloads here are below 128 bytes
}

KxBReturn ReadGridBase(const std::string& payload, KxGrid<float>& grid) {
  KxBinaryIOHandler handler;
  kxisstream in;
  in.open(payload);
  return KxGridBaseReadFxn<KxGrid<float>>().Read(in, grid, payload.size(), handler);
}

TEST(GridBaseRecord, GeometryRoundTripsWithItsFlags) {
  KxGrid<float> grid(10, 20, 30, 1, 2, 3, 0.5f, "", nullptr);
  const std::string payload = GridBasePayload(grid);
  ASSERT_EQ(payload.size(), 32u);
  EXPECT_EQ(payload[2], 0x0F);
  EXPECT_EQ(static_cast<unsigned char>(payload[31]), 0x80);
  KxGrid<float> back;
  ASSERT_EQ(ReadGridBase(payload, back), KxBSuccess);
  EXPECT_TRUE(KxSameGridGeometry(back, grid));
  EXPECT_TRUE(back.HasXMid() && back.HasSpacing());

  KxGrid<float> unset;  // mids never set
  unset.SetDimensions(2, 2, 2);
  const std::string p2 = GridBasePayload(unset);
  EXPECT_EQ(p2[2] & 7, 0);
  KxGrid<float> back2;
  ASSERT_EQ(ReadGridBase(p2, back2), KxBSuccess);
  EXPECT_FALSE(back2.HasXMid() || back2.HasYMid() || back2.HasZMid());
  EXPECT_EQ(back2.GetSize(), 8u);
}

TEST(GridBaseRecord, ForeignOrderAndTitles) {
  KxGrid<float> grid(2, 3, 4, 1.5f, -2, 8, 0.25f, "abc", nullptr);
  std::string payload = GridBasePayload(grid);
  payload[0] = 0;
  payload[1] = 'X';
  for (size_t at = 3; at < 31; at += 4) std::reverse(payload.begin() + at, payload.begin() + at + 4);
  payload[payload.size() - 2] = '\0';  // title "a\0c"
  KxGrid<float> back;
  ASSERT_EQ(ReadGridBase(payload, back), KxBSuccess);
  EXPECT_TRUE(KxSameGridGeometry(back, grid));
  EXPECT_EQ(back.GetTitle(), "a");

  struct Case {
    const char* what;
    std::string payload;
    KxBReturn result;
  };
  const std::string good = GridBasePayload(grid);
  const Case cases[] = {
      {"ends after the flags", good.substr(0, 3), KxBEndOfFile},
      {"dimensions cut", good.substr(0, 10), KxBIncorrectSize},
      {"title longer than the payload", good.substr(0, 31) + "\x90" "abc", KxBIncorrectSize},
  };
  for (const Case& c : cases) {
    KxGrid<float> g(2, 2, 2, 0, 0, 0, 1, "keep", nullptr);
    EXPECT_EQ(ReadGridBase(c.payload, g), c.result) << c.what;
    EXPECT_EQ(g.GetXDim(), 2u) << c.what;  // nothing set
  }
}

TEST(ValueGridRecord, IntGridRoundTripsWith96DataBytes) {
  auto h = GridHandler();
  KxGrid<int> grid(2, 3, 4, 0, 0, 0, 1, "t", nullptr);
  for (uint32_t i = 0; i < 24; ++i) grid.GetValues()[i] = static_cast<int>(i * 7) - 50;
  grid.SetData<int>(KxGetTagId("k"), 3);
  const std::string record = WriteOne(grid, *h);
  EXPECT_NE(record.find(Bytes({0, 0x8D}) + "KxIntGridData" + Bytes({0xE0})), std::string::npos);
  KxGrid<int> back;
  ASSERT_EQ(ReadOne(record, back, *h), KxBSuccess);
  ASSERT_EQ(back.GetSize(), 24u);
  EXPECT_EQ(std::memcmp(back.GetValues(), grid.GetValues(), 96), 0);
  EXPECT_EQ(back.GetTitle(), "t");
  EXPECT_EQ(back.GetData<int>(KxGetTagId("k")), 3);
}

TEST(ValueGridRecord, DataLengthsThatDoNotFitTheGridFail) {
  KxBinaryIOHandler handler;
  const std::string bytes(200, '\x01');
  struct Case {
    uint64_t length;
    KxBReturn result;
    unsigned grids;
  };
  const Case multi[] = {{192, KxBSuccess, 2}, {102, KxBIncorrectSize, 1}, {40, KxBIncorrectSize, 1},
                        {0, KxBIncorrectSize, 1}, {100, KxBIncorrectSize, 1}};
  for (const Case& c : multi) {
    KxMultiGrid<float> grid;
    grid.SetDimensions(2, 3, 4);
    kxisstream in;
    in.open(bytes);
    EXPECT_EQ(KxMultiGridDataReadFxn<float>("d").Read(in, grid, c.length, handler), c.result) << c.length;
    EXPECT_EQ(grid.GetNumGrids(), c.grids);
  }
  // A single grid's data must match its point count exactly.
  for (uint64_t length : {92u, 100u}) {
    KxGrid<float> grid(2, 3, 4, 0, 0, 0, 1, "", nullptr);
    kxisstream in;
    in.open(bytes);
    EXPECT_EQ(KxGridDataReadFxn<float>("d").Read(in, grid, length, handler), KxBIncorrectSize);
  }
}

TEST(ValueGridRecord, MultiGridRoundTrips) {
  auto h = GridHandler();
  KxMultiGrid<float> grid;
  grid.SetDimensions(3, 1, 2);
  grid.SetNumGrids(3);
  for (uint32_t i = 0; i < 18; ++i) grid.GetValues()[i] = 0.5f * i;
  KxMultiGrid<float> back;
  ASSERT_EQ(ReadOne(WriteOne(grid, *h), back, *h), KxBSuccess);
  EXPECT_EQ(back.GetNumGrids(), 3u);
  EXPECT_EQ(std::memcmp(back.GetValues(), grid.GetValues(), 72), 0);
}

KxScalarGrid SampleGrid() {
  const float values[] = {1.5f, -2, 3.25f, 0, 7, 8};
  KxScalarGrid grid(3, 2, 1, 0.5f, 1, -1, 0.75f, "map", values);
  grid.SetGridType(3);
  return grid;
}

TEST(ScalarGridRecord, RoundTripKeepsEverythingButThePlaceholder) {
  auto h = GridHandler();
  KxScalarGrid grid = SampleGrid();
  grid.SetData<std::string>(KxGetTagId("note"), "n");
  grid.SetData<int>(KxGridPlaceholderTag(), 5);  // its own item of that name survives
  const std::string record = WriteOne(grid, *h);
  KxScalarGrid back;
  ASSERT_EQ(ReadOne(record, back, *h), KxBSuccess);
  EXPECT_TRUE(KxSameGridGeometry(back, grid));
  EXPECT_EQ(std::memcmp(back.GetValues(), grid.GetValues(), 24), 0);
  EXPECT_EQ(back.GetTitle(), "map");
  EXPECT_EQ(back.GetGridType(), 3u);
  EXPECT_EQ(back.GetData<std::string>(KxGetTagId("note")), "n");
  EXPECT_EQ(back.GetData<int>(KxGridPlaceholderTag()), 5);
  EXPECT_EQ(WriteOne(back, *h), record);

  // Without generic data the record still starts with the placeholder's.
  KxScalarGrid plain = SampleGrid();
  const std::string r2 = WriteOne(plain, *h);
  const std::string head = Bytes({0, 0x8C}) + "KxScalarGrid";
  ASSERT_EQ(r2.substr(0, head.size()), head);
  EXPECT_EQ(static_cast<unsigned char>(r2[head.size() + 2]), 31) << "a KxBase record first";
  KxScalarGrid back2;
  ASSERT_EQ(ReadOne(r2, back2, *h), KxBSuccess);
  EXPECT_FALSE(back2.HasData(KxGridPlaceholderTag()));
}

TEST(ScalarGridRecord, ForeignMarkReversesValuesAfterReading) {
  auto h = GridHandler();
  const std::string record = WriteOne(SampleGrid(), *h);
  // The mark follows the placeholder's record: find the bytes 1 '?' 1 3 0 0 0.
  const std::string marks = Bytes({1, '?', 1, 3, 0, 0, 0});
  std::string foreign = record;
  const size_t at = foreign.find(marks);
  ASSERT_NE(at, std::string::npos);
  foreign[at + 1] = 'X';
  KxScalarGrid back;
  ASSERT_EQ(ReadOne(foreign, back, *h), KxBSuccess);
  float v = back.GetValues()[0];
  KxBReverseElements(&v, 4, 1);
  EXPECT_EQ(v, 1.5f);

  KxScalarGrid untouched = SampleGrid();
  kxisstream empty;
  EXPECT_EQ(KxScalarGridReadFxn().Read(empty, untouched, 0, *h), KxBSuccess);
  EXPECT_EQ(untouched.GetGridType(), 3u);
}

TEST(ScalarGridRecord, HeldAsGenericDataOfAContainer) {
  auto h = GridHandler();
  h->AddWriter(KxBaseWriteFxn<KxContainer>(), false);
  h->AddReader(KxBasePODReadFxn<KxContainer>(), false);
  KxContainer c;
  c.AddData<KxScalarGrid>(KxGetTagId("density"), SampleGrid());
  KxContainer back;
  ASSERT_EQ(ReadOne(WriteOne(c, *h), back, *h), KxBSuccess);
  const auto& grid = back.GetData<KxScalarGrid>(KxGetTagId("density"));
  EXPECT_TRUE(KxSameGridGeometry(grid, SampleGrid()));
  EXPECT_EQ(grid.GetValues()[2], 3.25f);

  // Only the tag: a default grid under it. Another class: nothing, true.
  KxBaseKxBReadFxn<KxScalarGrid> reader("KxBaseKxScalarGrid");
  const std::string tagOnly = Bytes({0, 0x81, 'g'});
  kxisstream in;
  in.open(tagOnly);
  KxContainer target;
  ASSERT_EQ(reader.Read(in, target, tagOnly.size(), *h), KxBSuccess);
  EXPECT_EQ(target.GetData<KxScalarGrid>(KxGetTagId("g")).GetSize(), 1u);
  kxosstream out;
  EXPECT_TRUE(KxBaseKxBWriteFxn<KxScalarGrid>("KxBaseKxScalarGrid").Write(out, KxBaseDataT<int>(1, 2), *h));
  EXPECT_TRUE(out.str().empty());
}

TEST(GridInitializer, RegistersRecordsAndDataPairs) {
  KxBinaryIOHandler h;
  ASSERT_TRUE(KxGridBinaryInitializer(h));
  EXPECT_NE(h.FindReader("KxScalarGrid", KxTypeHashes::ScalarGrid), nullptr);
  EXPECT_NE(h.FindReader("KxGaussian", KxTypeHashes::GaussianBase), nullptr);
  EXPECT_NE(h.FindReader("KxGaussianCont", KxTypeHashes::GaussianContainerBase), nullptr);
  EXPECT_NE(h.FindReader("KxBaseKxScalarGrid", KxTypeHashes::Base), nullptr);
  EXPECT_NE(h.FindWriter(KxTypeHashes::ScalarGrid), nullptr);
  EXPECT_NE(h.FindDataWriter(KxTypeHashes::ScalarGrid), nullptr);
  // Data writers stay off the writer list.
  std::unique_ptr<KxIterBase<KxWriteFxnBase>> it(h.GetWriters());
  for (; it->IsValid(); it->Next()) EXPECT_STRNE(it->Current().GetTagName(), "KxBaseKxScalarGrid");
  // Registered while the library loaded.
  EXPECT_GE(KxBGetDefaultInitializerCount(), 1u);
}

}  // namespace
