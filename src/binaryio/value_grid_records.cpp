/*
 * Writes and reads the parts of grid records: a grid-base payload of header bytes, dimensions,
 * midpoint, spacing and title, and value records that frame a head, a data sub-record header and
 * raw values under one tag. Writers finish every check before any byte reaches `out`.
 */
#include "binaryio/value_grid_records.h"

namespace KxSystem::value_grid_detail {

bool WriteGridBaseRecord(kxostream& out, const GridBaseFields& f) {
  // The payload is built in a scratch buffer, so its length is known before framing and nothing
  // reaches `out` unless every field was written.
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  const unsigned char head[3] = {1, KxBNativeOrderMark(), f.flags};
  const bool ok = KxBWriteBytes(s, head, 3) && KxBWriteBytes(s, f.dims, sizeof f.dims) &&
                  KxBWriteBytes(s, f.mid, sizeof f.mid) && KxBWriteBytes(s, &f.spacing, sizeof f.spacing) &&
                  KxBWriteDataLength64(s, f.title.size()) && KxBWriteBytes(s, f.title.data(), f.title.size());
  return ok && KxBWriteRecord(out, "KxGridBase", payload.Bytes());
}

KxBReturn ReadGridBasePayload(kxistream& in, GridBaseFields& f) {
  const int flag = in.get();
  const int mark = in.get();
  const int flags = in.get();
  // Only the flags byte is tested, since the two before it were read if it was. A payload that
  // ends right after it gives KxBEndOfFile.
  if (flags < 0 || in.peek() < 0) return KxBEndOfFile;
  f.flags = static_cast<uint8_t>(flags);
  if (in.read(f.dims, sizeof f.dims) != sizeof f.dims || in.read(f.mid, sizeof f.mid) != sizeof f.mid ||
      in.read(&f.spacing, sizeof f.spacing) != sizeof f.spacing)
    return KxBIncorrectSize;
  // The dimensions follow the integer order flag. The midpoint and spacing follow the floating
  // mark, so the two can differ.
  if (KxBIsForeignOrderFlag(static_cast<unsigned char>(flag))) KxBReverseElements(f.dims, 4, 3);
  if (KxBIsForeignOrder(static_cast<unsigned char>(mark))) {
    KxBReverseElements(f.mid, 4, 3);
    KxBReverseElements(&f.spacing, 4, 1);
  }
  // A length that cannot be read means no title; one longer than what is
  // left would run into the next record, so it fails.
  uint64_t length = 0;
  if (KxBReadDataLengthChecked(in, kKxBMaxPayload, length) && length > 0) {
    if (length > static_cast<uint64_t>(in.BufferEnd() - in.BufferCursor())) return KxBIncorrectSize;
    const char* text = reinterpret_cast<const char*>(in.BufferCursor());
    // The title stops at an embedded NUL, but the cursor still moves past all `length` bytes.
    f.title.assign(text, strnlen(text, static_cast<size_t>(length)));
    in.SetBufferCursor(in.BufferCursor() + length);
  }
  return KxBSuccess;
}

bool WriteValueGridRecord(kxostream& out, const char* tag, std::string_view head, const char* dataTag,
                          const void* values, uint64_t bytes) {
  KxBScratchOut dataHead;
  if (!KxBWriteTag(dataHead.Stream(), dataTag) || !KxBWriteDataLength64(dataHead.Stream(), bytes)) return false;
  const std::string_view data = dataHead.Bytes();
  const uint64_t total = head.size() + data.size() + bytes;
  // A total above kKxBMaxPayload, or a nonzero byte count with no values, fails before anything is
  // written.
  if (total > kKxBMaxPayload || (bytes && !values)) return false;
  return KxBWriteTag(out, tag) && KxBWriteDataLength64(out, total) && KxBWriteBytes(out, head.data(), head.size()) &&
         KxBWriteBytes(out, data.data(), data.size()) && KxBWriteBytes(out, values, static_cast<size_t>(bytes));
}

KxBReturn ReadGridValues(kxistream& in, void* values, uint64_t capacity, uint64_t length) {
  // The length must equal the buffer's capacity exactly. A shorter or longer payload, or a null
  // buffer, gives 4 without reading.
  if (!values || length != capacity) return KxBIncorrectSize;
  return in.read(values, static_cast<size_t>(length)) == length ? KxBSuccess : KxBIncorrectSize;
}

}  // namespace KxSystem::value_grid_detail
