#include "system/gzip_stream.h"

#include <zlib.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace KxPlatform {

namespace {

// Compressed bytes move in pieces of this size, and a decoding step delivers
// at most this many bytes.
constexpr size_t kPiece = 16384;

// Error codes kept in the state: zlib's own results, plus these.
constexpr int kEndOfData = 1;   // the last member ended cleanly
constexpr int kDataError = -3;  // bad header, CRC mismatch, cut member, broken data
constexpr int kWriteError = -1;

// A long input is decoded on a second thread once this many bytes have been
// decoded on the reader's own: inflation then overlaps the reader's parsing,
// and short inputs never pay for a thread.
constexpr uint64_t kReadAheadAfter = uint64_t{256} << 10;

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

// The warning for bytes after the last member: the members before them are
// intact and delivered, the bytes themselves are dropped (as gzip does).
constexpr const char kTrailingWhat[] = "kxigzstream warning";
constexpr const char kTrailingDetail[] = "data after the last member ignored";

void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

class KxGzipReadAhead;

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
  uint32_t member_size = 0;  // bytes decoded from the current member, modulo 2^32
  // Damage seen (reading) or a deflate/write failure (writing). Reading
  // keeps it across rewinds, so Size() and Seek() cannot hide it; a start
  // after Finish (a new attachment) clears it.
  bool failed = false;
  bool warned = false;  // the trailing-data warning was given (kept like failed)
  bool fresh = true;
  // Reading: decoded bytes after which decoding moves to a second thread,
  // and the count decoded on this thread since the last start.
  uint64_t read_ahead_after = kReadAheadAfter;
  uint64_t decoded = 0;
  bool no_ahead = false;  // a thread could not be made: stay on this one
  std::unique_ptr<KxGzipReadAhead> ahead;
  unsigned char block[kPiece];  // the record's own 16384-byte block
};

// ---------------------------------------------------------------------------
// Reading

namespace gzip_internal {

// Where a decoder takes its compressed bytes: the inner stream itself, or
// the pieces the reading thread hands to the read-ahead thread.
class GzipSource {
 public:
  // Up to `max` bytes at `to`; 0 when the input has ended.
  virtual size_t Read(unsigned char* to, size_t max) = 0;

 protected:
  ~GzipSource() = default;
};

class InnerSource final : public GzipSource {
 public:
  explicit InnerSource(kxistream* inner) : inner_(inner) {}
  size_t Read(unsigned char* to, size_t max) override { return inner_->Exhausted() ? 0 : inner_->read(to, max); }

 private:
  kxistream* inner_;
};

// A failure or warning met by the read-ahead thread, reported by the
// reading thread when it reaches that point of the data, so messages keep
// their place among the reader's own.
struct DeferredFailure {
  bool failed = false;  // a message is pending
  bool damage = true;   // false: the trailing-data warning, which fails nothing
  const char* what = nullptr;
  std::string detail;
  bool has_detail = false;
};

// Prints a message once per stream: a rewind meets the same data again.
[[gnu::cold]] void ReportOnce(KxGzipState& s, bool damage, const char* what, const char* detail) {
  bool& given = damage ? s.failed : s.warned;
  if (!given && !s.failed) PrintLine(what, detail);
  given = true;
}

// The reading half of the state, operating on one input.
class GzipDecoder {
 public:
  GzipDecoder(KxGzipState& s, GzipSource& in, DeferredFailure* deferred = nullptr)
      : s_(s), in_(in), deferred_(deferred) {}

  // Examines the bytes at the input position as a member header: sets the
  // transparent flag, the end of data, or readies the next member.
  void ExamineHeader(bool after_member) {
    z_stream& z = s_.z;
    if (z.avail_in < 2) {
      // The two magic bytes are judged together: keep a lone byte and top up.
      if (z.avail_in == 1) s_.in_block[0] = *z.next_in;
      z.next_in = s_.in_block;
      z.avail_in += static_cast<uInt>(in_.Read(s_.in_block + z.avail_in, kPiece - z.avail_in));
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
      if (after_member) return Trailing();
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
    s_.member_size = 0;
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
    s_.member_size += static_cast<uint32_t>(produced);
    if (r == Z_STREAM_END) EndOfMember();
    return static_cast<long>(produced);
  }

 private:
  bool Refill() {
    const size_t got = in_.Read(s_.in_block, kPiece);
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
    // The length is checked too: a damaged trailer is damage even when the
    // data is whole.
    const uint32_t length = ReadLE32();
    if (s_.in_ended) return Truncated();
    if (length != s_.member_size) return Fail("kxigzstream length error", "data does not match its stored length");
    ExamineHeader(true);
  }

  [[gnu::cold]] void Fail(const char* what, const char* detail) { Report(true, what, detail); }
  // Bytes after a member that are no member: the data ends here, intact.
  [[gnu::cold]] void Trailing() { Report(false, kTrailingWhat, kTrailingDetail); }
  [[gnu::cold]] void Report(bool damage, const char* what, const char* detail) {
    s_.err = damage ? kDataError : kEndOfData;
    if (deferred_) {
      deferred_->failed = true;
      deferred_->damage = damage;
      deferred_->what = what;
      deferred_->has_detail = detail != nullptr;
      if (detail) deferred_->detail = detail;
      return;
    }
    ReportOnce(s_, damage, what, detail);
  }
  [[gnu::cold]] void Truncated() { Fail("kxigzstream read error", "compressed data ends inside a member"); }
  [[gnu::cold]] void BadHeader() { Fail("kxigzstream header error", "unknown method or flags"); }

  KxGzipState& s_;
  GzipSource& in_;
  DeferredFailure* deferred_;
};

}  // namespace gzip_internal

using namespace gzip_internal;

// Decoding ahead of the reader. The reading thread alone touches the inner
// stream: it hands compressed pieces to the decoding thread through one
// ring and takes decoded pieces (at most 16384 bytes each, as a plain Fill
// makes them) from another. The decoding thread owns the zlib state while it
// runs; anything that rewinds, restarts or ends decoding stops it first.
class KxGzipReadAhead {
 public:
  static constexpr size_t kInPieces = 8;
  static constexpr size_t kOutPieces = 32;

  explicit KxGzipReadAhead(KxGzipState& s) : s_(s) {}
  ~KxGzipReadAhead() { Stop(); }

  // False when no thread could be made (decoding stays on the reader's).
  bool Start() {
    static std::once_flag watch;
    std::call_once(watch, [] { pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); }); });
    forks_ = g_forks.load(std::memory_order_relaxed);
    try {
      thread_ = new std::thread([this] { Run(); });
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  // This is a forked child's copy: the thread is not here, and its lock and
  // condition variables may stand as the parent's thread left them (not even
  // destroying them is safe, so such a copy is never destroyed).
  bool Orphaned() const { return forks_ != g_forks.load(std::memory_order_relaxed); }

  // Ends the thread wherever it stands; the zlib state is then mid-member.
  void Stop() {
    if (!thread_) return;
    if (Orphaned()) return;  // nothing to join (see Orphaned)
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    decoder_cv_.notify_one();
    Join();
  }

  // The next decoded piece, left in place until the following call: its
  // length (the bytes at `*piece`), or -1 at the end of the data (the thread
  // has then ended). Feeds the decoder from `inner`.
  long Next(kxistream* inner, unsigned char** piece) {
    if (Orphaned()) {
      // A forked child has the stream but not the thread, whose state was
      // copied at an unknown point: the data ends here as damaged.
      failure_.failed = true;
      failure_.damage = true;
      failure_.what = "kxigzstream fill error";
      failure_.detail = "decoding thread lost in a forked process";
      failure_.has_detail = true;
      s_.err = kDataError;
      Report();
      return -1;
    }
    Feed(inner);
    std::unique_lock<std::mutex> lock(m_);
    if (holding_) {
      holding_ = false;
      ++out_tail_;
      // Waking the decoder per piece would cost a system call per 16 KiB:
      // it waits until half the ring is free.
      if (decoder_waits_ && out_head_ - out_tail_ <= kOutPieces / 2) decoder_cv_.notify_one();
    }
    for (;;) {
      if (out_head_ != out_tail_) {
        holding_ = true;
        const size_t slot = out_tail_ % kOutPieces;
        *piece = out_[slot];
        // Damage found by the step that made this piece is reported with
        // it, as a plain Fill reports it.
        if (fail_known_ && out_tail_ + 1 == fail_after_) Report();
        return static_cast<long>(out_len_[slot]);
      }
      if (done_) break;
      if (in_head_ - in_tail_ < kInPieces && !in_ended_) {
        lock.unlock();
        Feed(inner);
        lock.lock();
        continue;
      }
      reader_waits_ = true;
      reader_cv_.wait(lock);
      reader_waits_ = false;
    }
    if (fail_known_) Report();
    lock.unlock();
    Join();
    return -1;
  }

 private:

  void Join() {
    if (!thread_) return;
    thread_->join();
    delete thread_;
    thread_ = nullptr;
  }

  static inline std::atomic<uint32_t> g_forks{0};  // forks so far in this process

  [[gnu::cold]] void Report() {
    if (reported_) return;
    reported_ = true;
    ReportOnce(s_, failure_.damage, failure_.what, failure_.has_detail ? failure_.detail.c_str() : nullptr);
  }

  // Compressed pieces from the inner stream while the input ring has room.
  void Feed(kxistream* inner) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_);
        if (in_ended_ || in_head_ - in_tail_ >= kInPieces) return;
      }
      // Only this thread writes at in_head_, and the decoder reads only
      // pieces below it.
      const size_t slot = in_head_ % kInPieces;
      const size_t got = inner->Exhausted() ? 0 : inner->read(in_[slot], kPiece);
      std::lock_guard<std::mutex> lock(m_);
      if (got == 0) {
        in_ended_ = true;
      } else {
        in_len_[slot] = got;
        ++in_head_;
      }
      if (decoder_waits_) decoder_cv_.notify_one();
      if (got == 0) return;
    }
  }

  // The decoding thread's input: pieces from the ring, in order.
  class RingSource final : public GzipSource {
   public:
    explicit RingSource(KxGzipReadAhead& ra) : ra_(ra) {}
    size_t Read(unsigned char* to, size_t max) override {
      std::unique_lock<std::mutex> lock(ra_.m_);
      while (ra_.in_head_ == ra_.in_tail_ && !ra_.in_ended_ && !ra_.stop_) {
        ra_.decoder_waits_ = true;
        if (ra_.reader_waits_) ra_.reader_cv_.notify_one();
        ra_.decoder_cv_.wait(lock);
        ra_.decoder_waits_ = false;
      }
      if (ra_.stop_ || ra_.in_head_ == ra_.in_tail_) return 0;
      const size_t slot = ra_.in_tail_ % kInPieces;
      lock.unlock();
      const size_t n = std::min(max, ra_.in_len_[slot] - offset_);
      std::memcpy(to, ra_.in_[slot] + offset_, n);
      offset_ += n;
      if (offset_ < ra_.in_len_[slot]) return n;
      offset_ = 0;
      lock.lock();
      ++ra_.in_tail_;
      if (ra_.reader_waits_) ra_.reader_cv_.notify_one();
      return n;
    }

   private:
    KxGzipReadAhead& ra_;
    size_t offset_ = 0;  // read from the oldest piece
  };

  void Run() {
    RingSource source(*this);
    GzipDecoder decoder(s_, source, &failure_);
    try {
      for (;;) {
        size_t slot;
        {
          std::unique_lock<std::mutex> lock(m_);
          while (out_head_ - out_tail_ == kOutPieces && !stop_) {
            decoder_waits_ = true;
            decoder_cv_.wait(lock);
            decoder_waits_ = false;
          }
          if (stop_) return;
          slot = out_head_ % kOutPieces;
        }
        const long n = decoder.Step(out_[slot]);
        std::lock_guard<std::mutex> lock(m_);
        if (stop_) return;
        if (n > 0) {
          out_len_[slot] = static_cast<size_t>(n);
          ++out_head_;
        } else if (n < 0) {
          done_ = true;
        }
        if (failure_.failed && !fail_known_) {
          fail_known_ = true;
          fail_after_ = out_head_;
        }
        if (reader_waits_ && (n != 0)) reader_cv_.notify_one();
        if (done_) return;
      }
    } catch (...) {
      // Only a failed allocation can throw here: end the data as damaged.
      std::lock_guard<std::mutex> lock(m_);
      if (!failure_.failed || !failure_.damage) {
        failure_.failed = true;
        failure_.damage = true;
        failure_.what = "kxigzstream fill error";
        failure_.has_detail = false;
      }
      if (!fail_known_) {
        fail_known_ = true;
        fail_after_ = out_head_;
      }
      s_.err = kDataError;
      done_ = true;
      if (reader_waits_) reader_cv_.notify_one();
    }
  }

  KxGzipState& s_;
  std::thread* thread_ = nullptr;  // leaked, not joined, in a forked child
  uint32_t forks_ = 0;
  std::mutex m_;
  std::condition_variable decoder_cv_;
  std::condition_variable reader_cv_;
  bool decoder_waits_ = false;
  bool reader_waits_ = false;
  bool stop_ = false;
  bool done_ = false;  // the decoder met the end of the data
  // The decoder's failure is published (under the lock) with the number of
  // pieces made when it was found; the reader reports it once.
  bool fail_known_ = false;
  uint64_t fail_after_ = 0;
  bool reported_ = false;
  bool holding_ = false;  // the reader's buffer is the piece at out_tail_
  bool in_ended_ = false;
  uint64_t in_head_ = 0, in_tail_ = 0;
  uint64_t out_head_ = 0, out_tail_ = 0;
  size_t in_len_[kInPieces] = {};
  size_t out_len_[kOutPieces] = {};
  DeferredFailure failure_;
  unsigned char in_[kInPieces][kPiece];
  unsigned char out_[kOutPieces][kPiece];
};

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

void kxigzstream::SetReadAhead(uint64_t after_bytes) {
  if (state_) state_->read_ahead_after = after_bytes;
}

void kxigzstream::DropReadAhead() {
  KxGzipState& s = *state_;
  if (!s.ahead) return;
  // The buffer may be a piece of the ring: its bytes move to our own.
  if (beg_ != buf_) {
    const size_t held = static_cast<size_t>(end_ - beg_), at = static_cast<size_t>(cur_ - beg_);
    std::memmove(buf_, beg_, held);
    beg_ = buf_;
    cur_ = buf_ + at;
    end_ = buf_ + held;
  }
  if (s.ahead->Orphaned())
    (void)s.ahead.release();  // see Orphaned
  else
    s.ahead.reset();
}

void kxigzstream::StartReadAhead() {
  KxGzipState& s = *state_;
  s.no_ahead = true;  // one attempt per start of decoding
  std::unique_ptr<KxGzipReadAhead> ahead(new (std::nothrow) KxGzipReadAhead(s));
  if (ahead && ahead->Start()) s.ahead = std::move(ahead);
}

void kxigzstream::Start() {
  KxGzipState& s = *state_;
  DropReadAhead();
  s.decoded = 0;
  s.no_ahead = false;
  if (s.fresh) {
    s.failed = false;
    s.warned = false;
    s.fresh = false;
  }
  s.err = 0;
  s.in_ended = 0;
  s.transparent = 0;
  s.crc = 0;
  s.member_size = 0;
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
  InnerSource source(inner_);
  GzipDecoder(s, source).ExamineHeader(false);
}

bool kxigzstream::Fill() {
  if (!inner_ || !state_) {
    end_flag_ = true;
    return false;
  }
  offset_ += cur_ - beg_;
  cur_ = end_ = beg_;
  KxGzipState& s = *state_;
  if (!s.header_done) Start();
  if (!s.ahead && !s.no_ahead && s.decoded >= s.read_ahead_after && s.err == 0 && !s.transparent) StartReadAhead();
  if (s.ahead) {
    unsigned char* piece = nullptr;
    const long n = s.ahead->Next(inner_, &piece);
    if (n > 0) {
      // The reader reads the piece where the decoder left it.
      beg_ = cur_ = piece;
      end_ = piece + n;
      return true;
    }
    DropReadAhead();  // the decoder has ended; its state says how
    end_flag_ = true;
    return false;
  }
  InnerSource source(inner_);
  GzipDecoder decoder(s, source);
  for (;;) {
    const long n = decoder.Step(beg_);
    if (n > 0) {
      end_ = beg_ + n;
      s.decoded += static_cast<uint64_t>(n);
      return true;
    }
    if (n < 0) {
      end_flag_ = true;
      return false;
    }
  }
}

bool kxigzstream::Rewind() {
  DropReadAhead();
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
  DropReadAhead();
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
