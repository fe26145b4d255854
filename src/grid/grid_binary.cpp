#include "grid/grid_binary.h"

#include "grid/gaussian.h"
#include "system/json_data.h"

namespace KxSystem {

uint32_t KxGridPlaceholderTag() {
  static const uint32_t tag = KxGetTagId("kx_deleteme");
  return tag;
}

namespace {

// The generic-data record of the placeholder container.
bool WritePlaceholder(kxostream& out, KxBinaryIOHandlerBase& handler) {
  KxContainer placeholder;
  placeholder.SetData<int>(KxGridPlaceholderTag(), 1);
  const KxBase& base = placeholder;
  return KxBWriteObject<KxBase>(out, base, handler);
}

// Reads the leading generic-data record into `object`, then drops the
// placeholder item.
KxBReturn ReadLeadingData(kxistream& s, KxBase& object, KxBinaryIOHandlerBase& handler) {
  const KxBReturn r = KxBReadObject<KxBase>(s, object, handler);
  object.DeleteData(KxGridPlaceholderTag());
  return r;
}

}  // namespace

bool KxScalarGridWriteFxn::Write(kxostream& out, const KxScalarGrid& grid, KxBinaryIOHandlerBase& handler) {
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  if (!WritePlaceholder(s, handler)) return false;
  const unsigned char marks[3] = {1, KxBNativeOrderMark(), 1};
  const uint32_t type = grid.GetGridType();
  if (!KxBWriteBytes(s, marks, 3) || !KxBWriteBytes(s, &type, 4)) return false;
  const KxGrid<float>& values = grid;
  if (!KxBWriteObject<KxGrid<float>>(s, values, handler)) return false;
  return KxBWriteRecord(out, GetTagName(), payload.Bytes());
}

KxBReturn KxScalarGridReadFxn::Read(kxistream& in, KxScalarGrid& grid, uint64_t length,
                                    KxBinaryIOHandlerBase& handler) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  if (const KxBReturn r = ReadLeadingData(s, grid, handler)) return r;
  const int flag = s.get();
  const int mark = s.get();
  if (flag < 0 || mark < 0) return KxBEndOfFile;
  const int valuesFlag = s.get();
  uint32_t type = 0;
  if (s.read(&type, 4) == 4) {
    if (KxBIsForeignOrderFlag(static_cast<unsigned char>(flag))) KxBReverseElements(&type, 4, 1);
    grid.SetGridType(type);
  }
  KxBReturn r = KxBSuccess;
  KxGrid<float>& values = grid;
  while (r == KxBSuccess && !s.Exhausted()) r = KxBReadObject<KxGrid<float>>(s, values, handler);
  if (r == KxBSuccess && valuesFlag != 0 && KxBIsForeignOrder(static_cast<unsigned char>(mark)) &&
      grid.GetValues())
    KxBReverseElements(grid.GetValues(), 4, grid.GetSize());
  return r;
}

bool KxGridBinaryInitializer(KxBinaryIOHandler& handler) {
  handler.AddWriter(KxScalarGridWriteFxn(), false);
  handler.AddReader(KxScalarGridReadFxn(), false);
  handler.AddWriter(KxGaussianWriteFxn(), false);
  handler.AddReader(KxGaussianReadFxn(), false);
  handler.AddWriter(KxGaussianContainerWriteFxn(), false);
  handler.AddReader(KxGaussianContainerReadFxn(), false);
  KxRegisterGridDataFunctors<KxScalarGrid>(handler, "KxBaseKxScalarGrid");
  return true;
}

namespace {
const KxBInitializerRegistration grid_initializer(KxGridBinaryInitializer);
}

}  // namespace KxSystem
