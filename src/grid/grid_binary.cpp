/*
 * Reads and writes the scalar, skew and Zarb grid records of the tagged binary format, and
 * registers them on a handler together with the Gaussian records and the generic-data pairs. Each
 * writer builds its payload in a KxBScratchOut and wraps it as one tagged record. Each reader
 * bounds the declared length with KxBPayload and passes nested records to the handler to dispatch.
 * Scalar and skew payloads open with a generic-data record, using a placeholder when needed, and
 * their readers delete that placeholder again. The writer and reader of each record must keep
 * their fields in the same order.
 */
#include "grid/grid_binary.h"

#include <cstring>

#include "chem/records/chem_registration.h"
#include "grid/gaussian.h"
#include "grid/multi_grid.h"
#include "system/json_data.h"

namespace KxSystem {

// The id is looked up on the first call and kept in a function-local static, so every writer and
// reader compares against the same id.
uint32_t KxGridPlaceholderTag() {
  static const uint32_t tag = KxGetTagId("kx_deleteme");
  return tag;
}

namespace {

// The generic-data record of the placeholder container.
bool WritePlaceholder(kxostream& out, KxBinaryIOHandlerBase& handler) {
  // The container's only item is the int 1 under the placeholder tag. Written through its KxBase
  // view it yields a "KxBase" record, so the payload never starts with raw mark bytes.
  KxContainer placeholder;
  placeholder.SetData<int>(KxGridPlaceholderTag(), 1);
  const KxBase& base = placeholder;
  return KxBWriteObject<KxBase>(out, base, handler);
}

// Reads the leading generic-data record into `object`, then drops the
// placeholder item.
KxBReturn ReadLeadingData(kxistream& s, KxBase& object, KxBinaryIOHandlerBase& handler) {
  // The placeholder item is deleted whatever the read returned, even when the object already held
  // an item under that tag. A skew grid loses such an item here, while a scalar grid keeps its own
  // because that item arrives later, in the float grid's record.
  const KxBReturn r = KxBReadObject<KxBase>(s, object, handler);
  object.DeleteData(KxGridPlaceholderTag());
  return r;
}

// The shared start of the scalar and skew grid readers: an empty record
// changes nothing; otherwise the payload's leading generic-data record goes
// to the grid (placeholder dropped) and `rest` reads what follows.
template <class Rest>
KxBReturn ReadGridRecord(kxistream& in, uint64_t length, KxBase& grid, KxBinaryIOHandlerBase& handler, Rest rest) {
  // A zero length counts as success and leaves the grid untouched, including its grid type.
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  // Any nonzero KxBReturn stops the read, so rest runs only after the leading record has
  // succeeded.
  if (const KxBReturn r = ReadLeadingData(s, grid, handler)) return r;
  return rest(s);
}

KxBReturn ReadScalarRest(kxistream& s, KxScalarGrid& grid, KxBinaryIOHandlerBase& handler);

}  // namespace

bool KxScalarGridWriteFxn::Write(kxostream& out, const KxScalarGrid& grid, KxBinaryIOHandlerBase& handler) {
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  if (!WritePlaceholder(s, handler)) return false;
  // The bytes are flag 1, this host's order mark, and 1 to allow value reversal. The type that
  // follows is written in native order and is checked against the flag byte on reading.
  const unsigned char marks[3] = {1, KxBNativeOrderMark(), 1};
  const uint32_t type = grid.GetGridType();
  if (!KxBWriteBytes(s, marks, 3) || !KxBWriteBytes(s, &type, 4)) return false;
  const KxGrid<float>& values = grid;
  if (!KxBWriteObject<KxGrid<float>>(s, values, handler)) return false;
  return KxBWriteRecord(out, GetTagName(), payload.Bytes());
}

KxBReturn KxScalarGridReadFxn::Read(kxistream& in, KxScalarGrid& grid, uint64_t length,
                                    KxBinaryIOHandlerBase& handler) {
  return ReadGridRecord(in, length, grid, handler, [&](kxistream& s) { return ReadScalarRest(s, grid, handler); });
}

namespace {

// What follows the leading record of a "KxScalarGrid" payload.
KxBReturn ReadScalarRest(kxistream& s, KxScalarGrid& grid, KxBinaryIOHandlerBase& handler) {
  // The flag byte decides whether the 4-byte type is reversed and the mark byte whether the values
  // are. If either byte is missing, the read ends with KxBEndOfFile.
  const int flag = s.get();
  const int mark = s.get();
  if (flag < 0 || mark < 0) return KxBEndOfFile;
  const int valuesFlag = s.get();
  uint32_t type = 0;
  // A type that is cut short is skipped: the grid keeps its previous type and reading carries on.
  if (s.read(&type, 4) == 4) {
    if (KxBIsForeignOrderFlag(static_cast<unsigned char>(flag))) KxBReverseElements(&type, 4, 1);
    grid.SetGridType(type);
  }
  KxBReturn r = KxBSuccess;
  KxGrid<float>& values = grid;
  while (r == KxBSuccess && !s.Exhausted()) r = KxBReadObject<KxGrid<float>>(s, values, handler);
  // Values are reversed only when the whole read succeeded, the values byte is nonzero and the
  // grid holds values. They are reversed as 4-byte elements over GetSize() points.
  if (r == KxBSuccess && valuesFlag != 0 && KxBIsForeignOrder(static_cast<unsigned char>(mark)) &&
      grid.GetValues())
    KxBReverseElements(grid.GetValues(), 4, grid.GetSize());
  return r;
}

}  // namespace

// ---------------------------------------------------------------- skew grids

bool KxSkewGridWriteFxn::Write(kxostream& out, const KxSkewGrid& grid, KxBinaryIOHandlerBase& handler) {
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  const KxBase& base = grid;
  if (!KxBWriteObject<KxBase>(s, base, handler)) return false;
  // A skew grid without generic data writes nothing for its base, so the placeholder is written
  // instead, because ReadGridRecord always reads a leading record.
  if (payload.Size() == 0 && !WritePlaceholder(s, handler)) return false;
  if (!KxBWriteObject<KxZarbGrid>(s, grid.GetZarbGrid(), handler)) return false;
  return KxBWriteRecord(out, GetTagName(), payload.Bytes());
}

KxBReturn KxSkewGridReadFxn::Read(kxistream& in, KxSkewGrid& grid, uint64_t length,
                                  KxBinaryIOHandlerBase& handler) {
  return ReadGridRecord(in, length, grid, handler, [&](kxistream& s) {
    // The Zarb record is optional: a payload holding only the leading record succeeds.
    return s.Exhausted() ? KxBSuccess : KxBReadObject<KxZarbGrid>(s, grid.GetZarbGrid(), handler);
  });
}

// ---------------------------------------------------------------- Zarb grids

namespace {

template <class T>
bool Put(kxostream& s, const T& value) {
  return KxBWriteBytes(s, &value, sizeof(T));
}

// One inner record with a 64-bit length: `lead` (an order byte), then the
// multi-grid's own record.
template <class T>
bool PutMultiGridPart(kxostream& s, const char* tag, unsigned char lead, const KxMultiGrid<T>& grid,
                      KxBinaryIOHandlerBase& handler) {
  KxBScratchOut part;
  if (!KxBWriteBytes(part.Stream(), &lead, 1) || !KxBWriteObject<KxMultiGrid<T>>(part.Stream(), grid, handler))
    return false;
  return KxBWriteRecord(s, tag, part.Bytes());
}

// Reads `n` 4-byte fields, reversed when `swap`; false when cut short.
bool GetFields(kxistream& s, void* to, size_t n, bool swap) {
  // All 4 * n bytes must arrive. After a short read nothing is swapped and the caller reports
  // KxBStreamFailed.
  if (s.read(to, 4 * n) != 4 * n) return false;
  if (swap) KxBReverseElements(to, 4, n);
  return true;
}

template <class T>
KxBReturn ReadMultiGridPart(kxistream& s, KxMultiGrid<T>& grid, unsigned char native,
                            KxBinaryIOHandlerBase& handler) {
  // The lead byte is compared with what the writer uses for native order: the order mark for
  // floats and 1 for ints. Values are reversed only on success, and the count is taken as a 64-bit
  // product of size and grids so it cannot wrap.
  const int lead = s.get();
  if (lead < 0) return KxBEndOfFile;
  const KxBReturn r = KxBReadObject<KxMultiGrid<T>>(s, grid, handler);
  if (r == KxBSuccess && lead != native)
    KxBReverseElements(grid.GetValues(), 4, uint64_t{grid.GetSize()} * grid.GetNumGrids());
  return r;
}

// A grid count from the data: kept when the multi-grid need not grow, or
// grows within the cap.
template <class T>
void ApplyGridCount(KxZarbGrid& zarb, const KxMultiGrid<T>& grids, unsigned count, bool (KxZarbGrid::*set)(unsigned)) {
  // Shrinking or keeping the count is always applied. Growing is skipped when count * size exceeds
  // 2^26 values. For example, 4000000000 grids exceed the cap at any grid size, so the multi-grid
  // keeps its count. The 64-bit product stops a large count from wrapping.
  if (count > grids.GetNumGrids() && uint64_t{count} * grids.GetSize() > kKxZarbMaxGrownValues) return;
  (zarb.*set)(count);
}

}  // namespace

bool KxZarbGridWriteFxn::Write(kxostream& out, const KxZarbGrid& grid, KxBinaryIOHandlerBase& handler) {
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  const KxBase& base = grid;
  if (!KxBWriteObject<KxBase>(s, base, handler)) return false;

  KxBScratchOut data;
  kxostream& d = data.Stream();
  float matrix[9];
  // The third head byte records whether a cell matrix exists. The 36 matrix bytes follow only in
  // that case, and the reader branches on the same byte.
  const bool hasMatrix = grid.GetCellMatrix(matrix);
  const unsigned char head[3] = {1, KxBNativeOrderMark(), static_cast<unsigned char>(hasMatrix ? 1 : 0)};
  float cell[6] = {0, 0, 0, 0, 0, 0};
  grid.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  uint32_t intervals[3] = {0, 0, 0};
  grid.GetIntervals(intervals[0], intervals[1], intervals[2]);
  // Only the low byte of the periodic flags is stored, and the reader keeps only its low three
  // bits.
  const unsigned char periodic = static_cast<unsigned char>(grid.GetPeriodicFlags() & 0xFF);
  // Field order: head, optional matrix, float and int grid counts, periodic byte, six cell floats,
  // three intervals, space group, grid type. KxZarbGridDataReadFxn reads fields in exactly this
  // order.
  const bool ok = KxBWriteBytes(d, head, 3) && (!hasMatrix || KxBWriteBytes(d, matrix, sizeof matrix)) &&
                  Put<uint32_t>(d, grid.GetNumFloatGrids()) && Put<uint32_t>(d, grid.GetNumIntGrids()) &&
                  Put(d, periodic) && KxBWriteBytes(d, cell, sizeof cell) &&
                  KxBWriteBytes(d, intervals, sizeof intervals) && Put<uint32_t>(d, grid.GetSpaceGroup()) &&
                  Put<uint32_t>(d, grid.GetGridType());
  if (!ok || !KxBWriteRecord(s, "KxZarbGridData", data.Bytes())) return false;
  if (!PutMultiGridPart(s, "KxZarbGridFloatMultiGrid", KxBNativeOrderMark(), grid.GetFloatGrids(), handler) ||
      !PutMultiGridPart(s, "KxZarbGridIntMultiGrid", 1, grid.GetIntGrids(), handler))
    return false;
  return KxBWriteRecord(out, GetTagName(), payload.Bytes());
}

KxBReturn KxZarbGridReadFxn::Read(kxistream& in, KxZarbGrid& grid, uint64_t length, KxBinaryIOHandlerBase& handler) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  KxBase& base = grid;
  KxBReturn r = KxBSuccess;
  char name[1024];
  while (r == KxBSuccess && !s.Exhausted()) {
    // The leading generic-data record has no reader of the Zarb grid's own
    // class; read as KxBase it lands in the grid's generic data instead of
    // an unknown record.
    if (KxBPeekTag(s, name) && std::strcmp(name, "KxBase") == 0 &&
        !handler.FindReader(name, KxTypeHashes::ZarbGrid))
      r = KxBReadObject<KxBase>(s, base, handler);
    else
      r = KxBReadObject<KxZarbGrid>(s, grid, handler);
  }
  return r;
}

KxBReturn KxZarbGridDataReadFxn::Read(kxistream& s, KxZarbGrid& grid, uint64_t, KxBinaryIOHandlerBase&) {
  const int flag = s.get();
  const int mark = s.get();
  // A missing flag or mark byte counts as foreign order. Only a missing matrix byte is reported,
  // as KxBEndOfFile.
  const bool swapInt = flag < 0 || KxBIsForeignOrderFlag(static_cast<unsigned char>(flag));
  const bool swapFloat = mark < 0 || KxBIsForeignOrder(static_cast<unsigned char>(mark));
  const int hasMatrix = s.get();
  if (hasMatrix < 0) return KxBEndOfFile;
  float matrix[9];
  if (hasMatrix) {
    if (!GetFields(s, matrix, 9, swapFloat)) return KxBStreamFailed;
    // The matrix is applied here and again after SetUnitCell below, so a stored matrix wins over
    // the one derived from the cell.
    grid.SetCellMatrix(matrix);
  }
  uint32_t counts[2];
  if (!GetFields(s, counts, 2, swapInt)) return KxBStreamFailed;
  ApplyGridCount(grid, grid.GetFloatGrids(), counts[0], &KxZarbGrid::SetNumFloatGrids);
  ApplyGridCount(grid, grid.GetIntGrids(), counts[1], &KxZarbGrid::SetNumIntGrids);
  const int periodic = s.get();
  if (periodic < 0) return KxBEndOfFile;
  // Flags are ORed in and never cleared, and only bits 0 to 2 are taken: a stored 5 with byte 2
  // gives 7.
  grid.SetPeriodicFlags(grid.GetPeriodicFlags() | (static_cast<unsigned>(periodic) & 7u));
  // A payload that ends after the periodic byte is a short form. It succeeds and leaves the cell,
  // intervals, space group and type as they were.
  if (s.peek() < 0) return KxBSuccess;
  float cell[6];
  uint32_t intervals[3];
  // Cell floats and intervals use their separate swap flags. A short field fails with
  // KxBStreamFailed, but the counts and periodic flags read earlier stay applied.
  if (!GetFields(s, cell, 6, swapFloat) || !GetFields(s, intervals, 3, swapInt)) return KxBStreamFailed;
  grid.SetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], intervals[0], intervals[1], intervals[2]);
  if (hasMatrix) grid.SetCellMatrix(matrix);
  uint32_t tail[2];
  if (!GetFields(s, tail, 2, swapInt)) return KxBStreamFailed;
  grid.SetSpaceGroup(tail[0]);
  grid.SetGridType(tail[1]);
  return KxBSuccess;
}

KxBReturn KxZarbGridFloatReadFxn::Read(kxistream& s, KxZarbGrid& grid, uint64_t, KxBinaryIOHandlerBase& handler) {
  return ReadMultiGridPart(s, grid.GetFloatGrids(), KxBNativeOrderMark(), handler);
}

KxBReturn KxZarbGridIntReadFxn::Read(kxistream& s, KxZarbGrid& grid, uint64_t, KxBinaryIOHandlerBase& handler) {
  // Int parts are written with lead byte 1, so any other lead byte reverses the int values.
  return ReadMultiGridPart(s, grid.GetIntGrids(), 1, handler);
}

// ---------------------------------------------------------------- registration

bool KxGridBinaryInitializer(KxBinaryIOHandler& handler) {
  // Readers and writers are kept in the order they are added, and the initializer test walks that
  // order: Zarb parts first, then the skew, scalar, Gaussian and container records.
  handler.AddWriter(KxZarbGridWriteFxn(), false);
  handler.AddReader(KxZarbGridFloatReadFxn(), false);
  handler.AddReader(KxZarbGridIntReadFxn(), false);
  handler.AddReader(KxZarbGridReadFxn(), false);
  handler.AddReader(KxZarbGridDataReadFxn(), false);
  handler.AddWriter(KxSkewGridWriteFxn(), false);
  handler.AddReader(KxSkewGridReadFxn(), false);
  handler.AddWriter(KxScalarGridWriteFxn(), false);
  handler.AddReader(KxScalarGridReadFxn(), false);
  handler.AddWriter(KxGaussianWriteFxn(), false);
  handler.AddReader(KxGaussianReadFxn(), false);
  handler.AddWriter(KxGaussianContainerWriteFxn(), false);
  handler.AddReader(KxGaussianContainerReadFxn(), false);
  // Each pair adds a reader under the tag and a data writer for the class. These carry grids that
  // are held as another object's generic data.
  KxRegisterGridDataFunctors<KxScalarGrid>(handler, "KxBaseKxScalarGrid");
  KxRegisterGridDataFunctors<KxSkewGrid>(handler, "KxBaseKxSkewGrid");
  KxRegisterGridDataFunctors<KxZarbGrid>(handler, "KxBaseKxZarbGrid");
  return true;
}

// Registered as the first default initialiser by the molecule registration,
// which fixes the order of all three.

// The value-grid functors of the molecule registration, by its flavour bits.
void KxBRegisterGridWritersByFlavor(KxBinaryIOHandlerBase& handler, const KxBitVector& w) {
  // Each flavour bit enables one writer. Bits 14 and 15 both write under the "KxFloatMultiGrid"
  // tags, one for KxMultiGrid and one for KxFixedMultiGrid.
  if (w.IsSet(11)) handler.AddWriter(KxGridWriteFxn<KxGrid<int>>("KxIntGrid", "KxIntGridData"), false);
  if (w.IsSet(12))
    handler.AddWriter(KxMultiGridWriteFxn<KxMultiGrid<int>>("KxIntMultiGrid", "KxIntMultiGridData"), false);
  if (w.IsSet(13)) handler.AddWriter(KxGridWriteFxn<KxGrid<float>>("KxFloatGrid", "KxFloatGridData"), false);
  if (w.IsSet(14))
    handler.AddWriter(KxMultiGridWriteFxn<KxMultiGrid<float>>("KxFloatMultiGrid", "KxFloatMultiGridData"), false);
  if (w.IsSet(15))
    handler.AddWriter(KxMultiGridWriteFxn<KxFixedMultiGrid<float>>("KxFloatMultiGrid", "KxFloatMultiGridData"),
                      false);
}

void KxBRegisterGridReadersByFlavor(KxBinaryIOHandlerBase& handler, const KxBitVector& r) {
  // Readers are added for bits 11 to 14 only, each registered together with its data reader.
  if (r.IsSet(11)) KxBRegisterValueGridReaders<KxGrid<int>, KxGridDataReadFxn<int>>(handler, "KxIntGrid", "KxIntGridData");
  if (r.IsSet(12))
    KxBRegisterValueGridReaders<KxMultiGrid<int>, KxMultiGridDataReadFxn<int>>(handler, "KxIntMultiGrid",
                                                                               "KxIntMultiGridData");
  if (r.IsSet(13))
    KxBRegisterValueGridReaders<KxGrid<float>, KxGridDataReadFxn<float>>(handler, "KxFloatGrid", "KxFloatGridData");
  if (r.IsSet(14))
    KxBRegisterValueGridReaders<KxMultiGrid<float>, KxMultiGridDataReadFxn<float>>(handler, "KxFloatMultiGrid",
                                                                                   "KxFloatMultiGridData");
}

}  // namespace KxSystem
