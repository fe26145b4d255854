/*
 * Tests the binary grid records from end to end: the KxGridBase geometry record, the value-grid
 * data records, the scalar, skew and Zarb grid records, and what KxGridBinaryInitializer
 * registers. Most tests build a handler with GridHandler, write with WriteOne and read back with
 * ReadOne. They then compare geometry with KxSameGridGeometry and values byte for byte with
 * memcmp. Other tests edit the written bytes to imitate foreign order or truncation, or run a read
 * functor directly on a hand-built payload.
 */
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
#include "binaryio/binary_test_util.h"
#include "test_support.h"

namespace {

using namespace KxSystem;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

using kxtest::Bytes;

// A handler with what the grid records rely on: generic data as the "KxBase"
// record, the value-grid records and the grid initialiser.
std::unique_ptr<KxBinaryIOHandler> GridHandler() {
  // The initializer alone is not enough here. Nested records also need the generic-data and
  // value-grid functors, which the initializer does not register, as its own test shows.
  auto h = std::make_unique<KxBinaryIOHandler>();
  KxGridBinaryInitializer(*h);
  kxtest::RegisterGenericDataRecords(*h);
  h->AddWriter(KxGridWriteFxn<KxGrid<int>>("KxIntGrid", "KxIntGridData"), false);
  h->AddWriter(KxGridWriteFxn<KxGrid<float>>("KxFloatGrid", "KxFloatGridData"), false);
  h->AddWriter(KxMultiGridWriteFxn<KxMultiGrid<int>>("KxIntMultiGrid", "KxIntMultiGridData"), false);
  h->AddWriter(KxMultiGridWriteFxn<KxMultiGrid<float>>("KxFloatMultiGrid", "KxFloatMultiGridData"), false);
  KxBRegisterValueGridReaders<KxGrid<int>, KxGridDataReadFxn<int>>(*h, "KxIntGrid", "KxIntGridData");
  KxBRegisterValueGridReaders<KxGrid<float>, KxGridDataReadFxn<float>>(*h, "KxFloatGrid", "KxFloatGridData");
  KxBRegisterValueGridReaders<KxMultiGrid<int>, KxMultiGridDataReadFxn<int>>(*h, "KxIntMultiGrid",
                                                                           "KxIntMultiGridData");
  KxBRegisterValueGridReaders<KxMultiGrid<float>, KxMultiGridDataReadFxn<float>>(*h, "KxFloatMultiGrid",
                                                                               "KxFloatMultiGridData");
  return h;
}

template <class T>
std::string WriteOne(const T& object, KxBinaryIOHandlerBase& handler) {
  // The write result is checked with EXPECT, so a failure is reported but whatever bytes were
  // written are still returned.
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
  // The record starts with two bytes and the tag name, checked here. The payload starts after one
  // further length byte.
  const std::string head = Bytes({0, 0x8A}) + "KxGridBase";
  EXPECT_EQ(record.substr(0, head.size()), head);
  return record.substr(head.size() + 1);  // payloads here are below 128 bytes
}

// Calls the reader directly with a fresh handler and the whole payload as its length, bypassing
// dispatch by tag.
KxBReturn ReadGridBase(const std::string& payload, KxGrid<float>& grid) {
  KxBinaryIOHandler handler;
  kxisstream in;
  in.open(payload);
  return KxGridBaseReadFxn<KxGrid<float>>().Read(in, grid, payload.size(), handler);
}

// With all mids and the spacing set the payload is 32 bytes. Byte 2 is checked here, and below its
// low three bits are checked when no mid was set.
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

  // Only the dimensions are set, so after reading back every mid flag stays clear while the size 2
  // * 2 * 2 = 8 comes through.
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
  // Order bytes 0 and 'X' mark the payload as foreign. Each of the seven 4-byte fields from offset
  // 3 to 30 is reversed, so the reader has to swap them back.
  payload[0] = 0;
  payload[1] = 'X';
  for (size_t at = 3; at < 31; at += 4) std::reverse(payload.begin() + at, payload.begin() + at + 4);
  // A NUL inside the title ends it, so "abc" is read back as "a".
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
  // Each truncated payload fails before any field is applied, so the reused grid keeps its
  // dimensions. The escape is split from "abc" because "\x90abc" would parse as a single hex
  // escape.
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

// 2 * 3 * 4 = 24 ints of 4 bytes makes 96 bytes. The values run from -50 upward in steps of 7, so
// negative values are compared too.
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

// One float grid of 2 * 3 * 4 points needs 96 bytes. A length of 192 is two grids, and the count
// is raised to 2. Lengths of 102, 100 and 40 are not whole multiples, and 0 holds no grid, so each
// fails and the count stays 1.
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

// 3 * 1 * 2 = 6 points times 3 grids is 18 floats, or 72 bytes.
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
  // The scalar grid's own item under the placeholder's name travels in the float grid record. That
  // record is read after the placeholder is deleted, so the item keeps its 5.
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
  // Writing the read-back grid again reproduces the record byte for byte.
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
  // Only the mark changes, so the type is still read through the unchanged flag byte. Every value,
  // though, comes back reversed, and reversing the first one again gives 1.5.
  foreign[at + 1] = 'X';
  KxScalarGrid back;
  ASSERT_EQ(ReadOne(foreign, back, *h), KxBSuccess);
  float v = back.GetValues()[0];
  KxBReverseElements(&v, 4, 1);
  EXPECT_EQ(v, 1.5f);

  KxScalarGrid untouched = SampleGrid();
  kxisstream empty;
  // A zero length succeeds and keeps the grid type 3.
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
  // A payload holding only the tag "g" stores a default one-point grid under that tag.
  const std::string tagOnly = Bytes({0, 0x81, 'g'});
  kxisstream in;
  in.open(tagOnly);
  KxContainer target;
  ASSERT_EQ(reader.Read(in, target, tagOnly.size(), *h), KxBSuccess);
  EXPECT_EQ(target.GetData<KxScalarGrid>(KxGetTagId("g")).GetSize(), 1u);
  kxosstream out;
  // Given a data item of another class, the writer returns true and writes nothing.
  EXPECT_TRUE(KxBaseKxBWriteFxn<KxScalarGrid>("KxBaseKxScalarGrid").Write(out, KxBaseDataT<int>(1, 2), *h));
  EXPECT_TRUE(out.str().empty());
}

// Sets a cell, space group, periodic flags, grid type, two int grids with one nonzero value, and
// an item in the Zarb grid's own generic data, so that every field of the Zarb records is
// exercised.
KxSkewGrid SampleSkew() {
  KxSkewGrid skew(SampleGrid());
  KxZarbGrid& z = skew.GetZarbGrid();
  z.SetUnitCell(10, 12, 14, 90, 100, 110, 3, 2, 1);
  z.SetSpaceGroup(19);
  z.SetPeriodicFlags(5);
  z.SetGridType(2);
  z.SetNumIntGrids(2);
  z.GetIntGrids().GetValues()[7] = -9;
  z.SetData<int>(KxGetTagId("zarbItem"), 6);
  return skew;
}

// Float values are compared over one grid's points. The int totals are asserted equal first, so
// the memcmp stays inside both buffers.
void ExpectSameZarb(const KxZarbGrid& a, const KxZarbGrid& b) {
  float ma[9], mb[9];
  ASSERT_EQ(a.GetCellMatrix(ma), b.GetCellMatrix(mb));
  if (a.HasCellMatrix()) {
    EXPECT_EQ(std::memcmp(ma, mb, sizeof ma), 0);
  }
  float ca[6], cb[6];
  a.GetUnitCell(ca[0], ca[1], ca[2], ca[3], ca[4], ca[5]);
  b.GetUnitCell(cb[0], cb[1], cb[2], cb[3], cb[4], cb[5]);
  EXPECT_EQ(std::memcmp(ca, cb, sizeof ca), 0);
  EXPECT_EQ(a.GetSpaceGroup(), b.GetSpaceGroup());
  EXPECT_EQ(a.GetPeriodicFlags(), b.GetPeriodicFlags());
  EXPECT_EQ(a.GetGridType(), b.GetGridType());
  EXPECT_EQ(a.GetNumFloatGrids(), b.GetNumFloatGrids());
  EXPECT_EQ(a.GetNumIntGrids(), b.GetNumIntGrids());
  EXPECT_TRUE(KxSameGridGeometry(a.GetFloatGrids(), b.GetFloatGrids()));
  ASSERT_EQ(a.GetIntGrids().GetSize() * a.GetIntGrids().GetNumGrids(),
            b.GetIntGrids().GetSize() * b.GetIntGrids().GetNumGrids());
  EXPECT_EQ(std::memcmp(a.GetFloatGrids().GetValues(), b.GetFloatGrids().GetValues(), 4 * a.GetSize()), 0);
  EXPECT_EQ(std::memcmp(a.GetIntGrids().GetValues(), b.GetIntGrids().GetValues(),
                        4 * a.GetIntGrids().GetSize() * a.GetIntGrids().GetNumGrids()),
            0);
}

TEST(SkewGridRecord, RoundTripKeepsCellValuesAndBothGenericData) {
  auto h = GridHandler();
  KxSkewGrid skew = SampleSkew();
  skew.SetData<std::string>(KxGetTagId("skewItem"), "s");
  // Unlike the scalar grid, the skew grid's own item under this name is in the leading record, so
  // it is deleted along with the placeholder.
  skew.SetData<int>(KxGridPlaceholderTag(), 1);  // the placeholder's name: dropped on reading
  const std::string record = WriteOne(skew, *h);
  const std::string head = Bytes({0, 0x8A}) + "KxSkewGrid";
  ASSERT_EQ(record.substr(0, head.size()), head);
  KxSkewGrid back;
  ASSERT_EQ(ReadOne(record, back, *h), KxBSuccess);
  ExpectSameZarb(back.GetZarbGrid(), skew.GetZarbGrid());
  EXPECT_EQ(back.GetData<std::string>(KxGetTagId("skewItem")), "s");
  EXPECT_FALSE(back.HasData(KxGridPlaceholderTag()));
  // The Zarb grid's own generic data come back as items, not unknown records.
  EXPECT_EQ(back.GetZarbGrid().GetData<int>(KxGetTagId("zarbItem")), 6);
  // The Zarb reader sends the leading "KxBase" record into the grid's generic data, so nothing
  // lands under the unknown-data tag.
  EXPECT_FALSE(back.GetZarbGrid().HasData(KxGetUnknownDataTag()));

  // The same round trip, with the skew grid held as generic data of a container and carried by the
  // "KxBaseKxSkewGrid" pair.
  KxContainer holder;
  holder.AddData<KxSkewGrid>(KxGetTagId("map"), skew);
  h->AddWriter(KxBaseWriteFxn<KxContainer>(), false);
  h->AddReader(KxBasePODReadFxn<KxContainer>(), false);
  KxContainer heldBack;
  ASSERT_EQ(ReadOne(WriteOne(holder, *h), heldBack, *h), KxBSuccess);
  ExpectSameZarb(heldBack.GetData<KxSkewGrid>(KxGetTagId("map")).GetZarbGrid(), skew.GetZarbGrid());
}

// "KxZarbGridData" payload: flag, mark, no matrix, counts, periodic flags,
// then `tail`.
std::string ZarbData(uint32_t floats, const std::string& tail) {
  // The bytes are flag 1, mark '?', matrix byte 0, the float count in host order, the bytes 1, 0,
  // 0, 0 for the int count, and then periodic byte 2.
  std::string p = Bytes({1, '?', 0});
  p.append(reinterpret_cast<const char*>(&floats), 4);
  p += Bytes({1, 0, 0, 0, 2});
  return p + tail;
}

// The data reader ignores the length it is given, so the payload size only has to be passed.
KxBReturn ReadZarbData(const std::string& payload, KxZarbGrid& z) {
  KxBinaryIOHandler h;
  kxisstream in;
  in.open(payload);
  return KxZarbGridDataReadFxn().Read(in, z, payload.size(), h);
}

TEST(ZarbGridDataRecord, ShortFormsCountsAndStoredMatrix) {
  KxZarbGrid z = SampleSkew().GetZarbGrid();
  float before[6];
  z.GetUnitCell(before[0], before[1], before[2], before[3], before[4], before[5]);
  // Ending after the periodic byte leaves the cell as it was, and ORs the periodic byte 2 into the
  // stored 5, giving 7.
  ASSERT_EQ(ReadZarbData(ZarbData(1, ""), z), KxBSuccess);  // ends after the periodic flags
  float after[6];
  z.GetUnitCell(after[0], after[1], after[2], after[3], after[4], after[5]);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  EXPECT_EQ(z.GetPeriodicFlags(), 7u);  // 5 | 2
  // Three bytes cannot hold six cell floats, which gives KxBStreamFailed. Two bytes end before the
  // matrix byte, which gives KxBEndOfFile.
  EXPECT_EQ(ReadZarbData(ZarbData(1, "abc"), z), KxBStreamFailed);
  EXPECT_EQ(ReadZarbData(Bytes({1, '?'}), z), KxBEndOfFile);

  KxZarbGrid grows;
  // A count of 3 is applied to both the count and the multi-grid. A count of 4000000000 exceeds
  // 2^26 values at any grid size, so it is left out and the count stays 1.
  ASSERT_EQ(ReadZarbData(ZarbData(3, ""), grows), KxBSuccess);
  EXPECT_EQ(grows.GetNumFloatGrids(), 3u);
  EXPECT_EQ(grows.GetFloatGrids().GetNumGrids(), 3u);
  KxZarbGrid capped;
  ASSERT_EQ(ReadZarbData(ZarbData(4000000000u, ""), capped), KxBSuccess);
  EXPECT_EQ(capped.GetNumFloatGrids(), 1u);

  // A stored matrix wins over the one derived from the cell.
  KxZarbGrid m;
  // With the matrix byte set, the payload holds nine matrix floats, counts 1 and 1, periodic byte
  // 0, a cell of 5, 5, 5 with angles of 90, intervals 5, 5, 5, space group 1 and grid type 0.
  m.SetDimensions(2, 2, 2);
  std::string p = Bytes({1, '?', 1});
  const float matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  p.append(reinterpret_cast<const char*>(matrix), sizeof matrix);
  p += Bytes({1, 0, 0, 0, 1, 0, 0, 0, 0});
  const float cell[6] = {5, 5, 5, 90, 90, 90};
  const uint32_t tail[5] = {5, 5, 5, 1, 0};
  p.append(reinterpret_cast<const char*>(cell), sizeof cell);
  p.append(reinterpret_cast<const char*>(tail), sizeof tail);
  ASSERT_EQ(ReadZarbData(p, m), KxBSuccess);
  float got[9];
  ASSERT_TRUE(m.GetCellMatrix(got));
  EXPECT_EQ(std::memcmp(got, matrix, sizeof got), 0);
  EXPECT_EQ(m.GetSpaceGroup(), 1u);
}

// The iterators must yield exactly these tags and types in registration order and nothing more.
// The value-grid records are not among them, which is why GridHandler adds them itself.
TEST(GridInitializer, RegistersRecordsAndDataPairs) {
  KxBinaryIOHandler h;
  ASSERT_TRUE(KxGridBinaryInitializer(h));
  const std::pair<const char*, uint64_t> readers[] = {
      {"KxZarbGridFloatMultiGrid", KxTypeHashes::ZarbGrid}, {"KxZarbGridIntMultiGrid", KxTypeHashes::ZarbGrid},
      {"KxZarbGrid", KxTypeHashes::ZarbGrid},               {"KxZarbGridData", KxTypeHashes::ZarbGrid},
      {"KxSkewGrid", KxTypeHashes::SkewGrid},               {"KxScalarGrid", KxTypeHashes::ScalarGrid},
      {"KxGaussian", KxTypeHashes::GaussianBase},           {"KxGaussianCont", KxTypeHashes::GaussianContainerBase},
      {"KxBaseKxScalarGrid", KxTypeHashes::Base},           {"KxBaseKxSkewGrid", KxTypeHashes::Base},
      {"KxBaseKxZarbGrid", KxTypeHashes::Base}};
  {
    std::unique_ptr<KxIterBase<KxReadFxnBase>> it(h.GetReaders());
    for (const auto& [tag, type] : readers) {
      ASSERT_TRUE(it->IsValid());
      EXPECT_STREQ(it->Current().GetTagName(), tag);
      EXPECT_EQ(it->Current().GetType(), type);
      it->Next();
    }
    EXPECT_FALSE(it->IsValid());
  }
  const char* writers[] = {"KxZarbGrid", "KxSkewGrid", "KxScalarGrid", "KxGaussian", "KxGaussianCont"};
  {
    std::unique_ptr<KxIterBase<KxWriteFxnBase>> it(h.GetWriters());
    for (const char* tag : writers) {
      ASSERT_TRUE(it->IsValid());
      EXPECT_STREQ(it->Current().GetTagName(), tag);
      it->Next();
    }
    EXPECT_FALSE(it->IsValid());
  }
  // The data pairs also register data writers, which are found by the class's type hash.
  EXPECT_NE(h.FindDataWriter(KxTypeHashes::ZarbGrid), nullptr);
  // Registered while the library loaded.
  EXPECT_GE(KxBGetDefaultInitializerCount(), 1u);
}

}  // namespace
