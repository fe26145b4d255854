#include "system/gzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace KxPlatform {

namespace {

// Compressed bytes move in pieces of this size, and a decoding step delivers
// at most this many bytes.
constexpr size_t kPiece = 16384;

// Error codes kept in the state: zlib's own results, plus these.
constexpr int kEndOfData = 1;   // the last member ended cleanly
constexpr int kDataError = -3;  // bad header, CRC mismatch, cut member, broken data
constexpr int kWriteError = -1;

constexpr unsigned char kMemberHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 11};

// Header flag bits.
constexpr int kFlagHeaderCrc = 0x02;
constexpr int kFlagExtra = 0x04;
constexpr int kFlagName = 0x08;
constexpr int kFlagComment = 0x10;
constexpr int kFlagReserved = 0xE0;

[[gnu::cold]] void PrintLine(const char* what, const char* detail) {
  std::string line(what);
  if (detail) {
    line += ": ";
    line += detail;
  }
  kxstderr.write(line);
  kxstderr << kxendl;
}

void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

struct KxGzipState {
  z_stream z{};
  int32_t err = 0;
  int32_t in_ended = 0;  // the inner stream ran out inside a header or trailer
  bool ready = false;    // inflater or deflater initialised
  bool header_done = false;
  unsigned char* in_block = nullptr;
  unsigned char* out_block = nullptr;
  int32_t transparent = 0;
  int32_t header_len = 0;
  uint32_t crc = 0;
  // Damage seen (reading) or a deflate/write failure (writing). Reading
  // keeps it across rewinds, so Size() and Seek() cannot hide it; a start
  // after Finish (a new attachment) clears it.
  bool failed = false;
  bool fresh = true;
  unsigned char block[kPiece];  // the record's own 16384-byte block
};

// ---------------------------------------------------------------------------
// Reading

namespace {

// The reading half of the state, operating on one inner stream.
class GzipDecoder {
 public:
  GzipDecoder(KxGzipState& s, kxistream* inner) : s_(s), inner_(inner) {}

  // Examines the bytes at the input position as a member header: sets the
  // transparent flag, the end of data, or readies the next member.
  void ExamineHeader(bool after_member) {
    z_stream& z = s_.z;
    if (z.avail_in < 2) {
      // The two magic bytes are judged together: keep a lone byte and top up.
      if (z.avail_in == 1) s_.in_block[0] = *z.next_in;
      z.next_in = s_.in_block;
      if (!inner_->Exhausted()) z.avail_in += static_cast<uInt>(inner_->read(s_.in_block + z.avail_in, kPiece - z.avail_in));
      if (z.avail_in == 0) {
        s_.in_ended = 1;
        s_.err = kEndOfData;
        return;
      }
      if (z.avail_in == 1 && z.next_in[0] == 0x1f) {
        s_.in_ended = 1;
        Truncated();
        return;
      }
    }
    if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b) {
      s_.transparent = 1;
      return;
    }
    z.next_in += 2;
    z.avail_in -= 2;
    const int method = NextByte();
    const int flags = NextByte();
    if (s_.in_ended) return Truncated();
    if (method != Z_DEFLATED || (flags & kFlagReserved)) return BadHeader();
    for (int i = 0; i < 6; ++i) NextByte();  // MTIME, XFL, OS
    if (flags & kFlagExtra) {
      unsigned len = static_cast<unsigned>(NextByte());
      len |= static_cast<unsigned>(NextByte()) << 8;
      if (!s_.in_ended) Skip(len);
    }
    if (flags & kFlagName) SkipText();
    if (flags & kFlagComment) SkipText();
    if (flags & kFlagHeaderCrc) Skip(2);
    if (s_.in_ended) return Truncated();
    if (after_member) inflateReset(&z);
    s_.crc = 0;
  }

  // One decoding step into `out` (kPiece bytes). The count produced, or -1
  // when the data has ended (cleanly or not).
  long Step(unsigned char* out) {
    if (s_.err != 0) return -1;  // end of data, or damage already reported
    z_stream& z = s_.z;
    if (z.avail_in == 0 && !Refill()) {
      if (s_.transparent) {
        s_.err = kEndOfData;
      } else {
        Truncated();
      }
      return -1;
    }
    if (s_.transparent) {
      const size_t n = std::min<size_t>(z.avail_in, kPiece);
      std::memcpy(out, z.next_in, n);
      z.next_in += n;
      z.avail_in -= static_cast<uInt>(n);
      return static_cast<long>(n);
    }
    z.next_out = out;
    z.avail_out = static_cast<uInt>(kPiece);
    const int r = inflate(&z, Z_NO_FLUSH);
    const size_t produced = kPiece - z.avail_out;
    if ((r != Z_OK && r != Z_STREAM_END) || (r == Z_OK && s_.in_ended)) {
      Fail("kxigzstream fill error", z.msg);
      return -1;
    }
    s_.crc = static_cast<uint32_t>(crc32(s_.crc, out, static_cast<uInt>(produced)));
    if (r == Z_STREAM_END) EndOfMember();
    return static_cast<long>(produced);
  }

 private:
  bool Refill() {
    if (inner_->Exhausted()) return false;
    const size_t got = inner_->read(s_.in_block, kPiece);
    s_.z.next_in = s_.in_block;
    s_.z.avail_in = static_cast<uInt>(got);
    return got > 0;
  }

  int NextByte() {
    z_stream& z = s_.z;
    if (z.avail_in == 0 && !Refill()) {
      s_.in_ended = 1;
      return -1;
    }
    --z.avail_in;
    return *z.next_in++;
  }

  void Skip(size_t n) {
    while (n > 0 && !s_.in_ended) {
      if (s_.z.avail_in == 0 && !Refill()) {
        s_.in_ended = 1;
        return;
      }
      const size_t k = std::min<size_t>(n, s_.z.avail_in);
      s_.z.next_in += k;
      s_.z.avail_in -= static_cast<uInt>(k);
      n -= k;
    }
  }

  void SkipText() {
    int c;
    do c = NextByte();
    while (c > 0);
  }

  uint32_t ReadLE32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(NextByte() & 0xff) << (8 * i);
    return v;
  }

  // Trailer of the member just decoded, then whatever follows it.
  void EndOfMember() {
    const uint32_t stored = ReadLE32();
    if (s_.in_ended) return Truncated();
    if (stored != s_.crc) return Fail("kxigzstream crc error", "data does not match its CRC-32");
    ReadLE32();  // ISIZE: the CRC already vouches for the data
    if (s_.in_ended) return Truncated();
    ExamineHeader(true);
  }

  [[gnu::cold]] void Fail(const char* what, const char* detail) {
    if (!s_.failed) PrintLine(what, detail);  // a rewind meets the same damage again
    s_.failed = true;
    s_.err = kDataError;
  }
  [[gnu::cold]] void Truncated() { Fail("kxigzstream read error", "compressed data ends inside a member"); }
  [[gnu::cold]] void BadHeader() { Fail("kxigzstream header error", "unknown method or flags"); }

  KxGzipState& s_;
  kxistream* inner_;
};

}  // namespace

kxigzstream::kxigzstream(kxistream* inner, bool owns) : kxiwrapperstream(inner, owns) {
  state_ = new (std::nothrow) KxGzipState;
  if (state_) {
    state_->in_block = state_->block;
    state_->out_block = buf_;
  }
}

kxigzstream::~kxigzstream() {
  Finish();
  delete state_;
  state_ = nullptr;
}

bool kxigzstream::failed() const { return state_ == nullptr || state_->failed; }

bool kxigzstream::OnOpen(kxistream*) { return true; }

void kxigzstream::Start() {
  KxGzipState& s = *state_;
  if (s.fresh) {
    s.failed = false;
    s.fresh = false;
  }
  s.err = 0;
  s.in_ended = 0;
  s.transparent = 0;
  s.crc = 0;
  s.header_done = true;
  s.z.next_in = s.in_block;
  s.z.avail_in = 0;
  if (inner_->Exhausted()) {
    s.err = kEndOfData;
    return;
  }
  s.z.avail_in = static_cast<uInt>(inner_->read(s.in_block, kPiece));
  const int r = s.ready ? inflateReset(&s.z) : inflateInit2(&s.z, -MAX_WBITS);
  if (r != Z_OK) {
    PrintLine("kxigzstream init error", s.z.msg);
    s.failed = true;
    s.err = kDataError;
    return;
  }
  s.ready = true;
  GzipDecoder(s, inner_).ExamineHeader(false);
}

bool kxigzstream::Fill() {
  if (!inner_ || !state_) {
    end_flag_ = true;
    return false;
  }
  offset_ += cur_ - beg_;
  cur_ = end_ = beg_;
  if (!state_->header_done) Start();
  GzipDecoder decoder(*state_, inner_);
  for (;;) {
    const long n = decoder.Step(beg_);
    if (n > 0) {
      end_ = beg_ + n;
      return true;
    }
    if (n < 0) {
      end_flag_ = true;
      return false;
    }
  }
}

bool kxigzstream::Rewind() {
  kxistream* in = inner_;
  const int64_t at = in->BufferOffset();
  const int64_t held = in->BufferEnd() - in->BufferBegin();
  if (at <= 0 && 0 < at + held) {
    in->SetBufferCursor(in->BufferBegin() - at);
  } else if (!in->Seek(0)) {
    return false;
  }
  KxGzipState& s = *state_;
  if (s.ready && inflateEnd(&s.z) != Z_OK) PrintLine("kxigzstream clear error", s.z.msg);
  s.ready = false;
  s.header_done = false;
  offset_ = 0;
  cur_ = end_ = beg_;
  end_flag_ = false;
  return true;
}

bool kxigzstream::Seek(int64_t where) {
  if (!inner_ || !state_ || where < 0) return false;
  if (offset_ <= where && where < offset_ + (end_ - beg_)) {
    cur_ = beg_ + (where - offset_);
    return true;
  }
  if (where < offset_ && !Rewind()) return false;
  for (;;) {
    cur_ = end_;
    if (!Fill()) return false;
    if (where < offset_ + (end_ - beg_)) {
      cur_ = beg_ + (where - offset_);
      end_flag_ = false;
      return true;
    }
  }
}

uint64_t kxigzstream::Size() {
  if (!inner_ || !state_) return 0;
  if (!state_->header_done) {
    Start();
    if (state_->err == kDataError && !state_->ready) return 0;
  }
  const uint64_t here = tell();
  cur_ = end_;
  while (Fill()) cur_ = end_;
  const uint64_t total = static_cast<uint64_t>(offset_);
  if (here < total) Seek(static_cast<int64_t>(here));
  size_ = total;
  size_known_ = true;
  return total;
}

void kxigzstream::Finish() {
  if (!state_) return;
  KxGzipState& s = *state_;
  if (s.ready && inflateEnd(&s.z) != Z_OK) PrintLine("kxigzstream clear error", s.z.msg);
  s.ready = false;
  s.header_done = false;
  s.fresh = true;
}

// ---------------------------------------------------------------------------
// Writing

kxogzstream::kxogzstream(kxostream* inner, bool owns) : kxowrapperstream(inner, owns) {
  state_ = new (std::nothrow) KxGzipState;
  if (state_) {
    state_->in_block = buf_;
    state_->out_block = state_->block;
  }
}

kxogzstream::~kxogzstream() {
  finishing_ = true;
  try {
    if (inner_ && state_ && (state_->ready || !state_->header_done)) {
      Flush();
      CompleteMember();
    }
  } catch (const KxIOError& e) {
    kxstderr << "Caught KxIOError during kxogzstream destruction: " << e.what() << kxendl;
  }
  // Nothing may reach the inner stream raw when the wrapper's destructor
  // delivers "its" buffered bytes.
  cur_ = end_ = beg_;
  delete state_;
  state_ = nullptr;
}

bool kxogzstream::failed() const { return inner_failed_ || state_ == nullptr || state_->failed; }

bool kxogzstream::OnOpen(kxostream*) { return true; }

bool kxogzstream::Seek(int64_t) { return false; }

uint64_t kxogzstream::Size() { return tell(); }

bool kxogzstream::WriteOutBlock() {
  KxGzipState& s = *state_;
  const size_t len = static_cast<size_t>(s.z.next_out - s.out_block);
  if (len > 0 && inner_->write(s.out_block, len) != len) {
    s.err = kWriteError;
    s.failed = true;
    return false;
  }
  s.z.next_out = s.out_block;
  s.z.avail_out = static_cast<uInt>(kPiece);
  return true;
}

bool kxogzstream::Flush() {
  if (!inner_ || !state_) return false;
  KxGzipState& s = *state_;
  if (!s.header_done) {
    s.header_done = true;
    const int r = deflateInit2(&s.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (r != Z_OK) {
      PrintLine("kxogzstream init error", s.z.msg);
      s.failed = true;
    } else {
      s.ready = true;
      std::memcpy(s.out_block, kMemberHeader, sizeof kMemberHeader);
      s.header_len = sizeof kMemberHeader;
      s.z.next_out = s.out_block + sizeof kMemberHeader;
      s.z.avail_out = static_cast<uInt>(kPiece - sizeof kMemberHeader);
      s.crc = 0;
    }
  }
  if (!s.ready) {  // the member is complete (or never started): no more data
    cur_ = beg_;
    end_flag_ = true;
    return false;
  }
  if (cur_ != end_ && !finishing_) return true;
  return Compress();
}

bool kxogzstream::Compress() {
  KxGzipState& s = *state_;
  const size_t n = static_cast<size_t>(cur_ - beg_);
  if (n == 0) {
    cur_ = end_;
    end_flag_ = true;
    return false;
  }
  offset_ += static_cast<int64_t>(n);
  s.z.next_in = beg_;
  s.z.avail_in = static_cast<uInt>(n);
  bool ok = true;
  while (s.z.avail_in > 0) {
    // A block left exactly full by the previous call goes out first; it is
    // not a reason to stop writing.
    if (s.z.avail_out == 0 && !WriteOutBlock()) {
      ok = false;
      break;
    }
    const int r = deflate(&s.z, Z_NO_FLUSH);
    if (r != Z_OK) {
      PrintLine("kxogzstream flush error", s.z.msg);
      s.failed = true;
      ok = false;
      break;
    }
  }
  s.crc = static_cast<uint32_t>(crc32(s.crc, beg_, static_cast<uInt>(n)));
  cur_ = beg_;
  if (!ok) end_flag_ = true;
  return ok;
}

void kxogzstream::CompleteMember() {
  KxGzipState& s = *state_;
  if (!s.ready) return;
  bool complete = false;
  bool done = false;
  for (;;) {
    const size_t len = kPiece - s.z.avail_out;
    if (len > 0 && !WriteOutBlock()) break;
    if (done) {
      complete = true;
      break;
    }
    int r = deflate(&s.z, Z_FINISH);
    if (len == 0 && r == Z_BUF_ERROR) r = Z_OK;
    done = s.z.avail_out != 0 || r == Z_STREAM_END;
    if (r != Z_OK && r != Z_STREAM_END) {
      PrintLine("kxogzstream flush error", s.z.msg);
      s.failed = true;
      break;
    }
  }
  if (complete && !s.failed) {
    unsigned char trailer[8];
    PutLE32(trailer, s.crc);
    PutLE32(trailer + 4, static_cast<uint32_t>(s.z.total_in));
    if (inner_->write(trailer, sizeof trailer) != sizeof trailer) {
      s.err = kWriteError;
      s.failed = true;
    }
  }
  if (deflateEnd(&s.z) != Z_OK) PrintLine("kxogzstream clear error", s.z.msg);
  s.ready = false;
}

void kxogzstream::Finish() {
  if (!inner_ || !state_) return;
  finishing_ = true;
  Flush();
  CompleteMember();
  finishing_ = false;
}

}  // namespace KxPlatform
