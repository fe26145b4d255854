/*
 * Implements the bit writer and reader. The writer gathers bits in a 64-bit accumulator and sends
 * each full byte to the stream, top bits first; the reader takes one byte at a time and hands out
 * its bits from the high end, keeping the unread rest in current_.
 */
#include "chem/records/compression/bit_stream.h"

#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

bool KxBitOStream::WriteBits(uint64_t value, uint64_t n) {
  if (n > kKxBitFieldMax) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to write more than %d bits at once to KxBitOStream::WriteBits",
                            static_cast<int>(kKxBitFieldMax));
    return false;
  }
  if (n == 0) return true;
  // Example: with 3 bits pending, writing 6 bits gives 9 pending; the loop sends the top 8 and
  // keeps 1. A value at or above 2^n would put its extra bits into the pending ones.
  accumulator_ = (accumulator_ << n) | value;
  pending_ += n;
  while (pending_ >= 8) {
    pending_ -= 8;
    const unsigned char byte = static_cast<unsigned char>(accumulator_ >> pending_);
    if (stream_->write(&byte, size_t{1}) != 1) return false;
  }
  // Only the pending bits matter from here; dropping the rest keeps later
  // shifts from carrying stale high bits back in.
  accumulator_ &= (uint64_t{1} << pending_) - 1;
  return true;
}

bool KxBitOStream::Flush() {
  if (pending_ == 0) return true;
  // Shifting left pads the low end with zeros: 3 pending bits 101 go out as 10100000.
  const unsigned char byte = static_cast<unsigned char>(accumulator_ << (8 - pending_));
  accumulator_ = 0;
  pending_ = 0;
  return stream_->write(&byte, size_t{1}) == 1;
}

uint64_t KxBitIStream::ReadBits(uint64_t& out, uint64_t n) {
  if (n > kKxBitFieldMax) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to read more than %d bits at once from KxBitIStream::ReadBits",
                            static_cast<int>(kKxBitFieldMax));
    return 0;
  }
  out = 0;
  if (n == 0) return 0;
  uint64_t got = 0;
  for (;;) {
    const uint64_t need = n - got;
    // Enough bits in hand: example, 5 unread and 3 needed leaves rest 2, so the top 3 are appended
    // to out and the low 2 stay in current_.
    if (unread_ >= need) {
      const uint64_t rest = unread_ - need;
      out = (out << need) | (static_cast<uint64_t>(current_) >> rest);
      current_ = static_cast<uint8_t>(current_ & ((1u << rest) - 1));
      unread_ = rest;
      return n;
    }
    out = (out << unread_) | current_;
    got += unread_;
    const int next = stream_->get();
    // At the end of the input the bits gathered so far stay right-aligned in out and only their
    // count is returned, so the caller compares it with n.
    if (next < 0) {
      current_ = 0;
      unread_ = 0;
      return got;
    }
    current_ = static_cast<uint8_t>(next);
    unread_ = 8;
  }
}

}  // namespace KxChem
