#pragma once
// Bit fields of 0 to 57 bits over the buffered byte streams, most
// significant bit first, bytes filled from their top bit down. A bit stream
// is a view: it never owns, opens or closes its byte stream, so its owner
// can write or read whole bytes before and after it.
#include <cstdint>

#include "system/byte_stream.h"

namespace KxChem {

// The widest field one call moves: 57 new bits plus up to 7 pending ones
// fit the 64-bit accumulator.
inline constexpr uint64_t kKxBitFieldMax = 57;

class KxBitOStream {
 public:
  explicit KxBitOStream(KxPlatform::kxostream& out) : stream_(&out) {}
  ~KxBitOStream() { Flush(); }
  KxBitOStream(const KxBitOStream&) = delete;
  KxBitOStream& operator=(const KxBitOStream&) = delete;

  // Appends the low `n` bits of `value` (which the caller keeps below 2^n).
  // More than 57 bits: warning, false, nothing changes. False when the byte
  // stream refuses a byte.
  bool WriteBits(uint64_t value, uint64_t n);
  // Writes the pending bits as one last byte padded with zero bits; nothing
  // when none are pending. False when the stream refuses it.
  bool Flush();

 private:
  KxPlatform::kxostream* stream_;
  uint64_t accumulator_ = 0;
  uint64_t pending_ = 0;
};

class KxBitIStream {
 public:
  explicit KxBitIStream(KxPlatform::kxistream& in) : stream_(&in) {}
  KxBitIStream(const KxBitIStream&) = delete;
  KxBitIStream& operator=(const KxBitIStream&) = delete;

  // Reads the next `n` bits into `out`, right-aligned; returns the number
  // delivered: `n`, or fewer when the input ends (the reader is then empty).
  // More than 57 bits: warning, 0, `out` untouched. A byte is taken from the
  // stream only when one of its bits is needed.
  uint64_t ReadBits(uint64_t& out, uint64_t n);

 private:
  KxPlatform::kxistream* stream_;
  uint8_t current_ = 0;
  uint64_t unread_ = 0;
};

}  // namespace KxChem
