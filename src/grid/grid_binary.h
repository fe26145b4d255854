#pragma once
// Grid records of the tagged binary object format, and the default
// initialiser that registers every grid and Gaussian functor on a handler.
//
// "KxScalarGrid" payload: the generic-data record of a placeholder (a
// container holding the int 1 under "kx_deleteme", so that the payload always
// starts with a record), the bytes 1, '?' and 1, the 4-byte grid type, then
// the grid as its "KxFloatGrid" record, which carries the grid's own generic
// data, geometry and values.
//
// Grids held as generic data of another object travel as "KxBaseKxScalarGrid"
// (and the skew and Zarb forms): the item's tag, then the grid's record.
#include "binaryio/value_grid_records.h"
#include "grid/scalar_grid.h"
#include "grid/skew_grid.h"

namespace KxSystem {

class KxScalarGridWriteFxn : public KxWriteFxn<KxScalarGrid> {
 public:
  const char* GetTagName() const override { return "KxScalarGrid"; }
  KxScalarGridWriteFxn* CreateCopy() const override { return new KxScalarGridWriteFxn; }
  // False when the placeholder's or the float grid's record cannot be
  // written, or the payload exceeds 4294967295 bytes.
  bool Write(kxostream& out, const KxScalarGrid& grid, KxBinaryIOHandlerBase& handler) override;
};

// 0 for an empty payload; 4 when the payload is cut short; 8 when it ends
// inside its order bytes; else the result of the nested records. Values are
// byte-reversed after reading when the order mark is foreign.
class KxScalarGridReadFxn : public KxReadFxn<KxScalarGrid> {
 public:
  const char* GetTagName() const override { return "KxScalarGrid"; }
  KxScalarGridReadFxn* CreateCopy() const override { return new KxScalarGridReadFxn; }
  KxBReturn Read(kxistream& in, KxScalarGrid& grid, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// "KxSkewGrid" payload: the skew grid's generic-data record (the
// placeholder's when it has none), then its Zarb grid's record.
class KxSkewGridWriteFxn : public KxWriteFxn<KxSkewGrid> {
 public:
  const char* GetTagName() const override { return "KxSkewGrid"; }
  KxSkewGridWriteFxn* CreateCopy() const override { return new KxSkewGridWriteFxn; }
  bool Write(kxostream& out, const KxSkewGrid& grid, KxBinaryIOHandlerBase& handler) override;
};

class KxSkewGridReadFxn : public KxReadFxn<KxSkewGrid> {
 public:
  const char* GetTagName() const override { return "KxSkewGrid"; }
  KxSkewGridReadFxn* CreateCopy() const override { return new KxSkewGridReadFxn; }
  KxBReturn Read(kxistream& in, KxSkewGrid& grid, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// "KxZarbGrid" payload: the Zarb grid's generic-data record, then the records
// "KxZarbGridData" (cell, counts, periodic flags, intervals, space group,
// grid type), "KxZarbGridFloatMultiGrid" and "KxZarbGridIntMultiGrid".
class KxZarbGridWriteFxn : public KxWriteFxn<KxZarbGrid> {
 public:
  const char* GetTagName() const override { return "KxZarbGrid"; }
  KxZarbGridWriteFxn* CreateCopy() const override { return new KxZarbGridWriteFxn; }
  bool Write(kxostream& out, const KxZarbGrid& grid, KxBinaryIOHandlerBase& handler) override;
};

// Reads the inner records; the leading generic-data record goes to the Zarb
// grid's own generic data.
class KxZarbGridReadFxn : public KxReadFxn<KxZarbGrid> {
 public:
  const char* GetTagName() const override { return "KxZarbGrid"; }
  KxZarbGridReadFxn* CreateCopy() const override { return new KxZarbGridReadFxn; }
  KxBReturn Read(kxistream& in, KxZarbGrid& grid, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// 8 when the leading bytes are missing, 3 when a fixed field is cut short.
// A grid count that would grow a multi-grid beyond kKxZarbMaxGrownValues
// values is left out: the multi-grid records that follow carry the values.
class KxZarbGridDataReadFxn : public KxReadFxn<KxZarbGrid> {
 public:
  const char* GetTagName() const override { return "KxZarbGridData"; }
  KxZarbGridDataReadFxn* CreateCopy() const override { return new KxZarbGridDataReadFxn; }
  KxBReturn Read(kxistream& in, KxZarbGrid& grid, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
inline constexpr uint64_t kKxZarbMaxGrownValues = uint64_t{1} << 26;

class KxZarbGridFloatReadFxn : public KxReadFxn<KxZarbGrid> {
 public:
  const char* GetTagName() const override { return "KxZarbGridFloatMultiGrid"; }
  KxZarbGridFloatReadFxn* CreateCopy() const override { return new KxZarbGridFloatReadFxn; }
  KxBReturn Read(kxistream& in, KxZarbGrid& grid, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

class KxZarbGridIntReadFxn : public KxReadFxn<KxZarbGrid> {
 public:
  const char* GetTagName() const override { return "KxZarbGridIntMultiGrid"; }
  KxZarbGridIntReadFxn* CreateCopy() const override { return new KxZarbGridIntReadFxn; }
  KxBReturn Read(kxistream& in, KxZarbGrid& grid, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// Registers the data writer and the reader that carry a grid of class T held
// as generic data, under `tag`.
template <class T>
void KxRegisterGridDataFunctors(KxBinaryIOHandlerBase& handler, const char* tag) {
  KxBRegisterDataFunctorPair<T>(handler, tag);
}

// The grids' default initialiser: the Zarb, skew and scalar grid records, the
// Gaussian records, then the three generic-data pairs. Always true.
bool KxGridBinaryInitializer(KxBinaryIOHandler& handler);

// Tag id of "kx_deleteme", the placeholder item.
uint32_t KxGridPlaceholderTag();

}  // namespace KxSystem
