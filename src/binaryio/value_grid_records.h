#pragma once
// Records of regular value grids: the "KxGridBase" record of the geometry
// every regular grid shares, and the value-grid records ("KxIntGrid",
// "KxFloatGrid", "KxIntMultiGrid", "KxFloatMultiGrid") built from it.
//
// A value-grid record holds, in order, the grid's generic data (as the
// handler's KxBase writer writes it), its "KxGridBase" record and a data
// record of the raw 4-byte values in the writer's byte order:
//
//   "KxFloatGrid" [ "KxBase" [ "KxBasePOD" ], "KxGridBase", "KxFloatGridData" ]
//
// The templates work on any grid class G with the regular-grid operations
// (dimensions, mids, spacing, title and their Has/Set forms, GetSize,
// GetValues, and for multi-grids GetNumGrids and SetNumGrids).
#include <cstdint>
#include <cstring>
#include <string>

#include "binaryio/functor_templates.h"

namespace KxSystem {

template <class T>
class KxGrid;
template <class T>
class KxMultiGrid;
template <class T>
class KxFixedMultiGrid;
template <>
struct KxBClassHash<KxFixedMultiGrid<float>> : KxTypeHashIs<0x37d4aa01089d33c9ull> {};

namespace value_grid_detail {

// The geometry as the "KxGridBase" payload carries it.
struct GridBaseFields {
  uint8_t flags = 0;  // bits 0-2 x/y/z mid set, 3 spacing set, 4 title not empty
  uint32_t dims[3] = {0, 0, 0};
  float mid[3] = {0, 0, 0};
  float spacing = 0;
  std::string title;
};

bool WriteGridBaseRecord(kxostream& out, const GridBaseFields& fields);
// Reads the payload (the stream holds exactly it): 8 when it ends within or
// right after its three leading bytes, 4 when a field, or a title longer than
// what is left, is cut short.
KxBReturn ReadGridBasePayload(kxistream& in, GridBaseFields& fields);
// Writes the value-grid record: `head` (generic data and grid base records),
// the data tag, the 64-bit length and the raw values. False for a payload
// above 4294967295 bytes or a refused byte.
bool WriteValueGridRecord(kxostream& out, const char* tag, std::string_view head, const char* dataTag,
                          const void* values, uint64_t bytes);
// Reads exactly `length` raw bytes into `values` (which holds `capacity`).
KxBReturn ReadGridValues(kxistream& in, void* values, uint64_t capacity, uint64_t length);

template <class G>
uint64_t ValueCount(const G& grid) {
  if constexpr (requires { grid.GetNumGrids(); })
    return uint64_t{grid.GetSize()} * grid.GetNumGrids();
  else
    return grid.GetSize();
}

}  // namespace value_grid_detail

// Writes one "KxGridBase" record of the grid's geometry; false when it did not
// go out whole.
template <class G>
bool KxBWriteGridBase(kxostream& out, const G& grid) {
  value_grid_detail::GridBaseFields f;
  f.flags = static_cast<uint8_t>((grid.HasXMid() ? 1 : 0) | (grid.HasYMid() ? 2 : 0) | (grid.HasZMid() ? 4 : 0) |
                                 (grid.HasSpacing() ? 8 : 0) | (grid.HasTitle() ? 16 : 0));
  f.dims[0] = grid.GetXDim();
  f.dims[1] = grid.GetYDim();
  f.dims[2] = grid.GetZDim();
  f.mid[0] = grid.GetXMid();
  f.mid[1] = grid.GetYMid();
  f.mid[2] = grid.GetZMid();
  f.spacing = grid.GetSpacing();
  f.title = grid.GetTitle();
  return value_grid_detail::WriteGridBaseRecord(out, f);
}

// Applies a "KxGridBase" payload: the dimensions always, then the mids, the
// spacing and the title as the flags say (the grid's own checks apply). Nothing
// is set before every field was read.
template <class G>
class KxGridBaseReadFxn : public KxReadFxn<G> {
 public:
  explicit KxGridBaseReadFxn(const char* tag = "KxGridBase") : tag_(tag) {}
  const char* GetTagName() const override { return tag_; }
  KxGridBaseReadFxn* CreateCopy() const override { return new KxGridBaseReadFxn(*this); }
  KxBReturn Read(kxistream& in, G& grid, uint64_t length, KxBinaryIOHandlerBase&) override {
    KxBPayload payload(in, length);
    if (!payload.Complete()) return KxBIncorrectSize;
    value_grid_detail::GridBaseFields f;
    if (const KxBReturn r = value_grid_detail::ReadGridBasePayload(payload.Stream(), f)) return r;
    grid.SetDimensions(f.dims[0], f.dims[1], f.dims[2]);
    if (f.flags & 1) grid.SetXMid(f.mid[0]);
    if (f.flags & 2) grid.SetYMid(f.mid[1]);
    if (f.flags & 4) grid.SetZMid(f.mid[2]);
    if (f.flags & 8) grid.SetSpacing(f.spacing);
    if (f.flags & 16) grid.SetTitle(f.title);
    return KxBSuccess;
  }

 private:
  const char* tag_;
};

// Writer of one value grid (KxGrid<int>, KxGrid<float>) or of a multi-grid
// (all its grids' values).
template <class G>
class KxGridWriteFxn : public KxWriteFxn<G> {
 public:
  KxGridWriteFxn(const char* tag, const char* dataTag) : tag_(tag), data_tag_(dataTag) {}
  const char* GetTagName() const override { return tag_; }
  KxGridWriteFxn* CreateCopy() const override { return new KxGridWriteFxn(*this); }
  bool Write(kxostream& out, const G& grid, KxBinaryIOHandlerBase& handler) override {
    KxBScratchOut head;
    const KxBase& base = grid;
    if (!KxBWriteObject<KxBase>(head.Stream(), base, handler)) return false;
    if (!KxBWriteGridBase(head.Stream(), grid)) return false;
    const uint64_t bytes = value_grid_detail::ValueCount(grid) * 4;
    return value_grid_detail::WriteValueGridRecord(out, tag_, head.Bytes(), data_tag_, grid.GetValues(), bytes);
  }

 private:
  const char* tag_;       // borrowed
  const char* data_tag_;  // borrowed
};

template <class G>
using KxMultiGridWriteFxn = KxGridWriteFxn<G>;

// Reads a value-grid record: its inner records, read as class G, until the
// payload is used up or one fails.
template <class G>
class KxGridReadFxn : public KxReadFxn<G> {
 public:
  explicit KxGridReadFxn(const char* tag) : tag_(tag) {}
  const char* GetTagName() const override { return tag_; }
  KxGridReadFxn* CreateCopy() const override { return new KxGridReadFxn(*this); }
  KxBReturn Read(kxistream& in, G& grid, uint64_t length, KxBinaryIOHandlerBase& handler) override {
    if (length == 0) return KxBSuccess;
    return KxGroupReadFxn<G, G>(tag_).Read(in, grid, length, handler);
  }

 private:
  const char* tag_;
};

// The values of a KxGrid<V>, sized by the "KxGridBase" record read before:
// a length other than the point count x 4 gives 4 and writes nothing.
template <class V>
class KxGridDataReadFxn : public KxReadFxn<KxGrid<V>> {
 public:
  explicit KxGridDataReadFxn(const char* tag) : tag_(tag) {}
  const char* GetTagName() const override { return tag_; }
  KxGridDataReadFxn* CreateCopy() const override { return new KxGridDataReadFxn(*this); }
  KxBReturn Read(kxistream& in, KxGrid<V>& grid, uint64_t length, KxBinaryIOHandlerBase&) override {
    return value_grid_detail::ReadGridValues(in, grid.GetValues(), uint64_t{grid.GetSize()} * sizeof(V), length);
  }

 private:
  const char* tag_;
};

// The values of a KxMultiGrid<V>: as many grids as the length holds whole;
// a length that is no whole, non-zero number of grids gives 4.
template <class V>
class KxMultiGridDataReadFxn : public KxReadFxn<KxMultiGrid<V>> {
 public:
  explicit KxMultiGridDataReadFxn(const char* tag) : tag_(tag) {}
  const char* GetTagName() const override { return tag_; }
  KxMultiGridDataReadFxn* CreateCopy() const override { return new KxMultiGridDataReadFxn(*this); }
  KxBReturn Read(kxistream& in, KxMultiGrid<V>& grid, uint64_t length, KxBinaryIOHandlerBase&) override {
    const uint64_t perGrid = uint64_t{grid.GetSize()} * sizeof(V);
    if (perGrid == 0 || length % perGrid != 0 || length / perGrid == 0 || length / perGrid > UINT32_MAX)
      return KxBIncorrectSize;
    KxBPayload payload(in, length);  // the bytes must be there before the array grows
    if (!payload.Complete()) return KxBIncorrectSize;
    if (!grid.SetNumGrids(static_cast<unsigned>(length / perGrid))) return KxBIncorrectSize;
    std::memcpy(grid.GetValues(), payload.Data(), static_cast<size_t>(length));
    return KxBSuccess;
  }

 private:
  const char* tag_;
};

// Registers the four readers of a value-grid class in their order: the grid
// record, its data record, "KxGridBase" and the "KxBase" record of its
// generic data. `DataReader` is KxGridDataReadFxn<V> or
// KxMultiGridDataReadFxn<V>.
template <class G, class DataReader>
void KxBRegisterValueGridReaders(KxBinaryIOHandlerBase& handler, const char* tag, const char* dataTag) {
  handler.AddReader(KxGridReadFxn<G>(tag), false);
  handler.AddReader(DataReader(dataTag), false);
  handler.AddReader(KxGridBaseReadFxn<G>("KxGridBase"), false);
  handler.AddReader(KxGroupReadFxn<G, KxBase>("KxBase"), false);
}

}  // namespace KxSystem
