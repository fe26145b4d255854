#pragma once
// Byte-level framing of the tagged binary object format "KxBinary v2".
//
// A file is nothing but a sequence of records: a tag (one predefined id byte,
// or 0, the name length and the name), a payload length and the payload.
// Lengths are stop-bit encoded: 7-bit groups, least significant first, the
// high bit SET on the last byte (0 is 0x80, 128 is 0x00 0x81).
//
// Readers of outside input hold to three rules: a length is checked against
// what the input can still deliver before anything is allocated for it, each
// payload is read through a memory stream bounded to that payload (so no
// reader can wander into the next record), and records nest at most
// `kKxBMaxNesting` levels deep. Writers build each record's payload in a
// scratch stream and report every byte that did not reach the output.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/binary_io_iface.h"
#include "system/byte_stream.h"
#include "system/generic_data.h"

namespace KxSystem {

using KxPlatform::kxistream;
using KxPlatform::kxostream;

// Largest payload length a record may carry (the reader's bound; the 32-bit
// writers cannot express more either).
inline constexpr uint64_t kKxBMaxPayload = 4294967295u;
// Tag names are 1 to this many bytes.
inline constexpr size_t kKxBMaxTagLength = 1023;
// Deepest nesting of records that a read follows; deeper input fails with 4.
inline constexpr int kKxBMaxNesting = 64;

// Text of a result code; "Unknown KxBReturn Error" for any other value.
const char* KxBReturnString(uint32_t code);

// --- lengths

// One length, at most `maximum`. 0 on failure, after the warning "end of file
// reached in KxBReadDataLength(KxPlatform::kxistream &)" (input ended inside
// it) or "data size corrupt in KxBinary file" (no final byte within 10 bytes,
// or above `maximum`), so a stored 0 and a failure look alike here.
uint64_t KxBReadDataLength(kxistream& in, uint64_t maximum);
// As above, telling a stored 0 from a failure: false (same warnings) when no
// valid length could be read.
bool KxBReadDataLengthChecked(kxistream& in, uint64_t maximum, uint64_t& value);
// Write one length (1-5 and 1-10 bytes, identical bytes for 32-bit values);
// false when the bytes did not all reach the stream.
bool KxBWriteDataLength(kxostream& out, uint32_t value);
bool KxBWriteDataLength64(kxostream& out, uint64_t value);
// Bytes the 32-bit form takes for `value` (1 to 5).
uint32_t KxBDataLengthSize(uint32_t value);
// Encodes `value` into `bytes` (room for 10); returns the byte count.
size_t KxBEncodeDataLength(uint64_t value, unsigned char* bytes);

// --- tags

// Reads one record tag into `name` (room for 1024 bytes, NUL-terminated) and
// its id byte. False when no byte can be had, when the input is exhausted
// right after the tag (a length must follow), or when a long-form name length
// is not 1..1023 ("error occurred while reading tag in KxBinary file (len =
// %d)"). Unassigned ids give an empty name.
bool KxBReadTag(kxistream& in, char* name, uint8_t& id);
bool KxBReadTagName(kxistream& in, char* name);
// The same without the exhaustion checks, for a tag that may end its payload
// (the item tag at the head of an object-as-data record).
bool KxBReadTagLoose(kxistream& in, char* name, uint8_t& id);
// Writes `name` in its shortest form. False, nothing written, for an empty
// name or one of 1024 bytes and more; false when the bytes did not all
// reach the stream.
bool KxBWriteTag(kxostream& out, const char* name);
bool KxBWriteTag(kxostream& out, std::string_view name);
// Writes a tag exactly as it was read: the id byte, then for id 0 and a
// non-empty name its length and bytes. False for names of 1024 bytes and
// more, or when a byte did not reach the stream.
bool KxBWriteTagWithId(kxostream& out, const char* name, uint8_t id);
// The predefined name of the next byte, without consuming it (all zero bytes
// for 0 or an unassigned id); false when no byte can be had.
bool KxBPeekTag(kxistream& in, char* name);

// How the record starting at `data` (n bytes at hand) stands, judged from
// its tag and length alone, quietly: Whole sets `size` to the bytes of the
// whole record (tag, length and payload; the payload may lie beyond n),
// Short means the head itself runs past n, Bad that no reader could take it.
// For readers that receive a record's bytes a piece at a time.
enum class KxBHead { Whole, Short, Bad };
KxBHead KxBScanRecordHead(const unsigned char* data, size_t n, uint64_t& size);

// --- byte-order marks inside payloads

inline constexpr unsigned char KxBNativeOrderMark() { return '?'; }
inline constexpr bool KxBIsForeignOrder(unsigned char mark) { return mark != '?'; }
inline constexpr bool KxBIsForeignOrderFlag(unsigned char flag) { return flag != 1; }
inline constexpr unsigned char KxBForeignOrderBit(unsigned char flag) { return flag ^ 1; }

// Reverses the bytes of each of `count` elements of `size` bytes in place.
void KxBReverseElements(void* data, size_t size, size_t count);

// --- nesting

// Counts one level of record nesting on the calling thread for its lifetime.
class KxBNestingGuard {
 public:
  KxBNestingGuard();
  ~KxBNestingGuard();
  KxBNestingGuard(const KxBNestingGuard&) = delete;
  KxBNestingGuard& operator=(const KxBNestingGuard&) = delete;
  // True when this level lies beyond kKxBMaxNesting.
  bool TooDeep() const { return too_deep_; }

 private:
  bool too_deep_;
};

// --- payloads

// The next `length` bytes of an input stream as a memory stream of their own.
// When the input already buffers them (a memory stream, or a short record of
// a file) they are borrowed in place; otherwise they are read into a block
// that grows with the bytes that actually arrive, so a hostile length never
// allocates more than the input delivers. Either way the input stands after
// the payload (or at its end) once this is made, whatever the reader of the
// payload consumes. The memory stream is taken from a per-thread pool.
class KxBPayload {
 public:
  KxBPayload(kxistream& in, uint64_t length);
  ~KxBPayload();
  KxBPayload(const KxBPayload&) = delete;
  KxBPayload& operator=(const KxBPayload&) = delete;

  // All `length` bytes arrived.
  bool Complete() const { return complete_; }
  // The payload as a memory stream, exhausted at its end.
  kxistream& Stream();
  const unsigned char* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  std::vector<unsigned char> owned_;
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  bool complete_ = false;
  KxPlatform::kxisstream* stream_ = nullptr;
};

// Output stream collecting bytes in memory, from a per-thread pool, for
// building a record before its length is known. Scratch streams may nest.
class KxBScratchOut {
 public:
  KxBScratchOut();
  ~KxBScratchOut();
  KxBScratchOut(const KxBScratchOut&) = delete;
  KxBScratchOut& operator=(const KxBScratchOut&) = delete;

  kxostream& Stream();
  // Bytes written so far.
  uint64_t Size();
  // The collected bytes; valid until the next write.
  std::string_view Bytes();

  class Stream_;  // the pooled stream class

 private:
  Stream_* stream_;
};

// Writes one whole record: `tag`, the payload length (the 32-bit and 64-bit
// forms give the same bytes for every length allowed) and the payload. False,
// nothing written, for a payload above 4294967295 bytes or a bad tag; false
// when a byte did not reach the stream.
bool KxBWriteRecord(kxostream& out, std::string_view tag, std::string_view payload);

// Writes raw bytes; false unless all of them reached the stream.
inline bool KxBWriteBytes(kxostream& out, const void* data, size_t n) {
  return n == 0 || out.write(data, n) == n;
}

// --- records without a reader

// A record that no registered reader took, kept verbatim so that it can be
// written back unchanged.
class KxUnknownKxBData {
 public:
  KxUnknownKxBData() = default;
  // Reads `length` payload bytes from `in`. When fewer arrive the payload is
  // left empty (HasData false).
  KxUnknownKxBData(kxistream& in, uint64_t type, uint64_t length, const char* tagName, uint8_t tagId);
  KxUnknownKxBData(std::vector<unsigned char> payload, uint64_t type, std::string tagName, uint8_t tagId)
      : payload_(std::move(payload)), type_(type), tag_name_(std::move(tagName)), tag_id_(tagId) {}

  bool HasData() const { return !payload_.empty(); }
  const std::vector<unsigned char>& GetData() const { return payload_; }
  // Hash of the class that was being read when the record was met.
  uint64_t GetType() const { return type_; }
  const std::string& GetTagName() const { return tag_name_; }
  // As read: 0 for a long-form name.
  uint8_t GetTagId() const { return tag_id_; }

 private:
  std::vector<unsigned char> payload_;
  uint64_t type_ = 0;
  std::string tag_name_;
  uint8_t tag_id_ = 0;
};

template <>
struct KxTypeHashOf<KxUnknownKxBData> : KxTypeHashIs<KxTypeHashes::UnknownKxBData> {};

// Tag id of "KxUnknownKxBData", looked up once.
uint32_t KxGetUnknownDataTag();
// Appends a copy of `record` to the object's generic data under
// "KxUnknownKxBData".
void KxBAttachUnknownData(const KxUnknownKxBData& record, KxBase& object);
// The same hook for classes without generic data: does nothing.
inline void KxBDiscardUnknownData(const KxUnknownKxBData&, const void*) {}

}  // namespace KxSystem
