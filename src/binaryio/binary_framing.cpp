/*
 * Implements the KxBinary framing: stop-bit lengths, tags in one-byte predefined or long form, and
 * whole records built from them. Readers go through ReadBounded or KxBPayload, which either borrow
 * bytes the input already buffers or grow a block only as bytes arrive, and cap growth through
 * decompressing streams. Payload memory streams and scratch output streams come from per-thread
 * pools of up to 8 spares, so no locking is needed. A per-thread counter, raised and lowered by
 * KxBNestingGuard, tracks how deep reads nest. KxBScanRecordHead repeats the length and tag rules
 * over a memory block without warnings, for callers that receive records in pieces.
 */
#include "binaryio/binary_framing.h"

#include <algorithm>
#include <cstring>

#include "system/compress.h"
#include "system/error_handler.h"

namespace KxSystem {

namespace {

// Indexed by result code 0 to 11; KxBReturnString bounds the index with std::size.
constexpr const char* kReturnTexts[] = {
    "Success",        "No Parent Class",    "Check Failed", "Stream Failed",
    "Incorrect Size", "Continue",           "Read Tag Failed", "Corrupt Header",
    "End of File",    "Read Length Failed", "Type Check Failed", "Incorrect Handler Type",
};

// Each warning helper returns false so a caller can fail with a single return statement;
// [[gnu::cold]] keeps them off the hot path.
[[gnu::cold]] bool LengthEndOfFile() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "end of file reached in KxBReadDataLength(KxPlatform::kxistream &)");
  return false;
}

[[gnu::cold]] bool LengthCorrupt() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "data size corrupt in KxBinary file");
  return false;
}

// ReadTagBody passes 0 when the name length itself could not be read.
[[gnu::cold]] bool TagLengthBad(uint64_t length) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "error occurred while reading tag in KxBinary file (len = %d)",
                          static_cast<int>(length));
  return false;
}

// Reads `length` bytes into `out`, growing it only as bytes arrive. False
// (out emptied) when fewer arrive.
bool ReadBounded(kxistream& in, uint64_t length, std::vector<unsigned char>& out) {
  // On a short read the vector is swapped with an empty one, which releases its capacity rather
  // than just clearing it.
  out.clear();
  if (length == 0) return true;
  constexpr uint64_t kFirstBlock = 65536;
  // The block starts at min(length, 64 KiB) and doubles when full, capped at length; for 200000 it
  // goes 65536, 131072, 200000.
  out.resize(static_cast<size_t>(std::min(length, kFirstBlock)));
  // Through a decompressing stream the bytes that arrive are no bound: a
  // few kilobytes of input can deliver gigabytes.
  const uint64_t source_start = in.SourceTell();
  size_t got = 0;
  bool inflated_too_far = false;
  while (got < length) {
    if (got == out.size()) out.resize(static_cast<size_t>(std::min<uint64_t>(length, uint64_t{out.size()} * 2)));
    const size_t n = in.read(out.data() + got, out.size() - got);
    got += n;
    // Compares the bytes delivered against KxInflateBound of the source bytes consumed since the
    // start, so a small compressed input cannot fill a huge block.
    if (got > KxPlatform::KxInflateBound(in.SourceTell() - source_start)) {
      inflated_too_far = true;
      break;
    }
    // read returned fewer bytes than asked for; when got reaches length the loop condition ends it
    // instead.
    if (got < out.size()) break;  // the input ended
  }
  if (got < length || inflated_too_far) {
    std::vector<unsigned char>().swap(out);
    return false;
  }
  return true;
}

// Reads a long-form tag name of `length` bytes into `name`.
bool ReadTagBody(kxistream& in, char* name, uint8_t& id, bool loose) {
  const int first = in.get();
  if (first < 0) return false;
  id = static_cast<uint8_t>(first);
  // In strict mode a byte must follow the id: a payload length after a predefined id, or a name
  // length after 0.
  if (!loose && in.peek() < 0) return false;
  if (id != 0) {
    KxBGetPredefinedTagName(name, id);
    return true;
  }
  uint64_t length = 0;
  if (!KxBReadDataLengthChecked(in, kKxBMaxPayload, length)) return TagLengthBad(0);
  // Bounding the length at 1023 keeps name[length] inside the caller's 1024-byte buffer.
  if (length < 1 || length > kKxBMaxTagLength) return TagLengthBad(length);
  if (in.read(name, static_cast<size_t>(length)) != length) {
    // A name cut short is cleared so callers never see a partial name.
    name[0] = '\0';
    return false;
  }
  name[length] = '\0';
  return true;
}

// Per-thread pools of the 64 KiB stream objects that nested records need, so
// that neither the stack nor the allocator pays for each record.
template <class S>
class StreamPool {
 public:
  // Ownership moves to the caller, who must hand the object back through Give; otherwise it is
  // never freed.
  S* Take() {
    if (free_.empty()) return new S;
    S* s = free_.back().release();
    free_.pop_back();
    return s;
  }
  void Give(S* s) {
    // Only kKeep spares are held per thread; any more are deleted.
    if (free_.size() < kKeep)
      free_.emplace_back(s);
    else
      delete s;
  }

 private:
  static constexpr size_t kKeep = 8;
  std::vector<std::unique_ptr<S>> free_;
};

// Raised by each KxBNestingGuard constructor even past the limit, so the destructor's decrement
// always balances it; level 65 is the first one reported as too deep.
thread_local int nesting_depth = 0;

}  // namespace

const char* KxBReturnString(uint32_t code) {
  if (code < std::size(kReturnTexts)) return kReturnTexts[code];
  return "Unknown KxBReturn Error";
}

// ---------------------------------------------------------------- lengths

bool KxBReadDataLengthChecked(kxistream& in, uint64_t maximum, uint64_t& value) {
  // value is set only on success, so every failure leaves it 0.
  value = 0;
  uint64_t v = 0;
  // Ten 7-bit groups cover 64 bits; e.g. 0x2C 0x82 gives 44 | 2 << 7 = 300.
  for (int i = 0; i < 10; ++i) {
    const int c = in.get();
    if (c < 0) return LengthEndOfFile();
    v |= static_cast<uint64_t>(c & 0x7F) << (7 * i);
    if (c & 0x80) {
      // The maximum is checked only once the final byte is seen, so it is inclusive.
      if (v > maximum) return LengthCorrupt();
      value = v;
      return true;
    }
  }
  return LengthCorrupt();
}

uint64_t KxBReadDataLength(kxistream& in, uint64_t maximum) {
  uint64_t value = 0;
  // The success flag is dropped, which is why a stored 0 and a failure both return 0.
  KxBReadDataLengthChecked(in, maximum, value);
  return value;
}

size_t KxBEncodeDataLength(uint64_t value, unsigned char* bytes) {
  size_t n = 0;
  // Emits the least significant group first and sets 0x80 on the last: 300 gives 0x2C, then 2 |
  // 0x80 = 0x82.
  while (value >= 0x80) {
    bytes[n++] = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
  }
  bytes[n++] = static_cast<unsigned char>(value | 0x80);
  return n;
}

// Delegating to the 64-bit writer makes both produce identical bytes.
bool KxBWriteDataLength(kxostream& out, uint32_t value) { return KxBWriteDataLength64(out, value); }

bool KxBWriteDataLength64(kxostream& out, uint64_t value) {
  unsigned char bytes[10];
  return KxBWriteBytes(out, bytes, KxBEncodeDataLength(value, bytes));
}

// Counts 7-bit groups: 127 takes 1 byte, 128 takes 2, and 4294967295 takes 5.
uint32_t KxBDataLengthSize(uint32_t value) {
  uint32_t n = 1;
  while (value >= 0x80) value >>= 7, ++n;
  return n;
}

// ---------------------------------------------------------------- tags

bool KxBReadTag(kxistream& in, char* name, uint8_t& id) {
  // The name is cleared first so that a failure on the first byte leaves it empty.
  name[0] = '\0';
  if (!ReadTagBody(in, name, id, false)) return false;
  return in.peek() >= 0;
}

bool KxBReadTagName(kxistream& in, char* name) {
  uint8_t id = 0;
  return KxBReadTag(in, name, id);
}

bool KxBReadTagLoose(kxistream& in, char* name, uint8_t& id) {
  name[0] = '\0';
  return ReadTagBody(in, name, id, true);
}

bool KxBWriteTag(kxostream& out, std::string_view name) {
  if (name.empty() || name.size() > kKxBMaxTagLength) return false;
  // A nonzero id means the name is predefined and one byte is enough.
  if (const uint8_t id = KxBGetPredefinedTagId(name.data(), static_cast<int64_t>(name.size()))) {
    const unsigned char byte = id;
    return KxBWriteBytes(out, &byte, 1);
  }
  // One zero byte plus up to 10 length bytes.
  unsigned char head[11];
  head[0] = 0;
  const size_t n = 1 + KxBEncodeDataLength(name.size(), head + 1);
  return KxBWriteBytes(out, head, n) && KxBWriteBytes(out, name.data(), name.size());
}

bool KxBWriteTag(kxostream& out, const char* name) { return name && KxBWriteTag(out, std::string_view(name)); }

bool KxBWriteTagWithId(kxostream& out, const char* name, uint8_t id) {
  const size_t length = name ? std::strlen(name) : 0;
  if (length > kKxBMaxTagLength) return false;
  const unsigned char byte = id;
  if (!KxBWriteBytes(out, &byte, 1)) return false;
  // The id is written verbatim; for id 0 with an empty name only the zero byte goes out.
  if (id != 0 || length == 0) return true;
  unsigned char bytes[10];
  return KxBWriteBytes(out, bytes, KxBEncodeDataLength(length, bytes)) && KxBWriteBytes(out, name, length);
}

bool KxBPeekTag(kxistream& in, char* name) {
  const int c = in.peek();
  if (c < 0) return false;
  // Maps the raw byte, so 0 or an unassigned id gives an empty name.
  KxBGetPredefinedTagName(name, static_cast<uint32_t>(c));
  return true;
}

void KxBReverseElements(void* data, size_t size, size_t count) {
  auto* p = static_cast<unsigned char*>(data);
  for (size_t i = 0; i < count; ++i, p += size) std::reverse(p, p + size);
}

// ---------------------------------------------------------------- nesting

KxBNestingGuard::KxBNestingGuard() : too_deep_(++nesting_depth > kKxBMaxNesting) {}
KxBNestingGuard::~KxBNestingGuard() { --nesting_depth; }

// ---------------------------------------------------------------- payloads

namespace {
thread_local StreamPool<KxPlatform::kxisstream> in_pool;
}

namespace {

// One stop-bit length at `p`, as KxBReadDataLength reads it.
KxBHead ScanLength(const unsigned char*& p, const unsigned char* end, uint64_t maximum, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 10; ++i) {
    // Short when the bytes end before the stop bit; p advances past what was consumed.
    if (p == end) return KxBHead::Short;
    const unsigned char b = *p++;
    value |= static_cast<uint64_t>(b & 0x7Fu) << (7 * i);
    if (b & 0x80u) return value > maximum ? KxBHead::Bad : KxBHead::Whole;
  }
  return KxBHead::Bad;
}

}  // namespace

KxBHead KxBScanRecordHead(const unsigned char* data, size_t n, uint64_t& size) {
  const unsigned char* p = data;
  const unsigned char* end = data + n;
  if (p == end) return KxBHead::Short;
  // A leading 0 starts a long-form name, whose bytes are skipped; any other byte is a one-byte id
  // and is accepted unchecked.
  if (*p++ == 0) {
    uint64_t name = 0;
    const KxBHead head = ScanLength(p, end, kKxBMaxPayload, name);
    if (head != KxBHead::Whole) return head;
    if (name < 1 || name > kKxBMaxTagLength) return KxBHead::Bad;
    if (static_cast<uint64_t>(end - p) < name) return KxBHead::Short;
    p += name;
  }
  uint64_t payload = 0;
  const KxBHead head = ScanLength(p, end, kKxBMaxPayload, payload);
  if (head != KxBHead::Whole) return head;
  // Head bytes plus payload: bytes 25, 0x83 give 2 + 3 = 5.
  size = static_cast<uint64_t>(p - data) + payload;
  return KxBHead::Whole;
}

KxBPayload::KxBPayload(kxistream& in, uint64_t length) {
  const auto buffered = static_cast<uint64_t>(in.BufferEnd() - in.BufferCursor());
  // Borrowing points data_ into the input's own buffer and moves its cursor past the payload, so
  // nothing is copied.
  if (length <= buffered) {
    data_ = in.BufferCursor();
    size_ = static_cast<size_t>(length);
    complete_ = true;
    in.SetBufferCursor(data_ + size_);
    return;
  }
  // On failure ReadBounded leaves owned_ empty, so Size is 0 and Complete is false.
  complete_ = ReadBounded(in, length, owned_);
  data_ = owned_.data();
  size_ = owned_.size();
}

KxBPayload::~KxBPayload() {
  // The stream is reset before it goes back to the pool, so the next payload does not start from
  // this one's state.
  if (stream_) {
    stream_->reset();
    in_pool.Give(stream_);
  }
}

kxistream& KxBPayload::Stream() {
  // Taken lazily, so payloads read only through Data() never touch the pool.
  if (!stream_) {
    stream_ = in_pool.Take();
    stream_->open(data_, size_, false);
  }
  return *stream_;
}

class KxBScratchOut::Stream_ : public kxostream {
 public:
  bool Flush() override {
    // Moves the buffered bytes [beg_, cur_) into data_ and rewinds the buffer; offset_ keeps
    // counting the bytes already flushed. It always succeeds.
    data_.append(reinterpret_cast<const char*>(beg_), static_cast<size_t>(cur_ - beg_));
    offset_ += cur_ - beg_;
    cur_ = beg_;
    return true;
  }
  void Reset() {
    // Storage above 1 MiB is dropped, so a pooled stream does not hold on to one large record's
    // block.
    if (data_.capacity() > (1u << 20))
      std::string().swap(data_);
    else
      data_.clear();
    offset_ = 0;
    cur_ = beg_;
    OpenBuffer();
  }
  uint64_t Count() const { return data_.size() + static_cast<uint64_t>(cur_ - beg_); }
  std::string_view Bytes() {
    // When nothing has been flushed yet, the bytes are viewed in the buffer itself without
    // copying.
    if (data_.empty()) return {reinterpret_cast<const char*>(beg_), static_cast<size_t>(cur_ - beg_)};
    Flush();
    return data_;
  }

 private:
  std::string data_;
};

namespace {
thread_local StreamPool<KxBScratchOut::Stream_> out_pool;
}

// Give does not clear the stream, so each Take is followed by a Reset.
KxBScratchOut::KxBScratchOut() : stream_(out_pool.Take()) { stream_->Reset(); }
KxBScratchOut::~KxBScratchOut() { out_pool.Give(stream_); }
kxostream& KxBScratchOut::Stream() { return *stream_; }
uint64_t KxBScratchOut::Size() { return stream_->Count(); }
std::string_view KxBScratchOut::Bytes() { return stream_->Bytes(); }

bool KxBWriteRecord(kxostream& out, std::string_view tag, std::string_view payload) {
  // Both checks run before any byte is written; a stream failure later can still leave part of a
  // record.
  if (payload.size() > kKxBMaxPayload) return false;
  if (tag.empty() || tag.size() > kKxBMaxTagLength) return false;
  return KxBWriteTag(out, tag) && KxBWriteDataLength64(out, payload.size()) &&
         KxBWriteBytes(out, payload.data(), payload.size());
}

// ---------------------------------------------------------------- unknown records

KxUnknownKxBData::KxUnknownKxBData(kxistream& in, uint64_t type, uint64_t length, const char* tagName,
                                   uint8_t tagId)
    : type_(type), tag_name_(tagName ? tagName : ""), tag_id_(tagId) {
  // Its result is not kept; a short read shows only as an empty payload.
  ReadBounded(in, length, payload_);
}

uint32_t KxGetUnknownDataTag() {
  // A function-local static, so the lookup runs once and its initialization is thread-safe.
  static const uint32_t tag = KxGetTagId("KxUnknownKxBData");
  return tag;
}

void KxBAttachUnknownData(const KxUnknownKxBData& record, KxBase& object) {
  object.AddData<KxUnknownKxBData>(KxGetUnknownDataTag(), record);
}

}  // namespace KxSystem
