#pragma once
// Whole-buffer compression with a named method: "gz" (one gzip member, the
// framing of kxogzstream) or "zstd" (one zstd frame at level 7).
//
// Each thread keeps its own zstd compression and decompression context (with
// its output block) from its first call until it ends, so the functions run
// on several threads at once without locking.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace KxPlatform {

// Ceiling on the bytes one KxDecompressBuffer call appends.
inline constexpr uint64_t kKxDecompressLimit = 4294967295u;

// Most bytes that `packed` compressed bytes of one record may inflate to:
// 16 MiB, or 16 bytes for each compressed byte when that is more. Real
// records stay far below the ratio; a few kilobytes of zeros claiming
// gigabytes do not, so readers of compressed records stop there.
inline constexpr uint64_t kKxInflateFloor = uint64_t{16} << 20;
inline constexpr uint64_t kKxInflateRatio = 16;
inline constexpr uint64_t KxInflateBound(uint64_t packed) {
  return std::max(kKxInflateFloor, packed > UINT64_MAX / kKxInflateRatio ? UINT64_MAX : packed * kKxInflateRatio);
}

// Replaces `out` with the compressed form of the n bytes at `data`.
// "gz" always succeeds (n = 0 gives the 20-byte empty member). "zstd" gives
// one complete frame; a zstd error returns false and leaves `out` unchanged.
// A null or unknown method clears `out` and returns false.
bool KxCompressBuffer(std::string& out, const char* data, size_t n, const char* method);

// Appends the decompressed form of the n bytes at `data` to `out` (callers
// pass an empty string).
// "gz": plain (non-gzip) input is appended unchanged and succeeds. A damaged
// member (bad header, CRC mismatch, cut data or trailer, broken deflate data)
// is warned about on kxstderr by the gzip stream; what decoded before the
// damage stays appended and the result is false.
// "zstd": n = 0 succeeds with nothing appended; a zstd error, a stalled
// decoder or a frame cut short returns false, keeping what was appended.
// A frame whose window is larger than the limit needs (KxZstdWindowLog) is
// decoded a block at a time into an output of what its packed size
// justifies (KxInflateBound), which zstd uses as its window; past that it
// is refused as over the limit, naming that bound.
// Either method stops at 4294967295 appended bytes: past that it prints
// "KxDecompressBuffer: decompressed data exceeds 4294967295 bytes" on
// kxstderr and returns false, keeping the bytes up to the limit.
// A null or unknown method clears `out` and returns false.
bool KxDecompressBuffer(std::string& out, const void* data, size_t n, const char* method);

// KxDecompressBuffer with the ceiling given: `limit` bytes appended at most.
// The public function passes kKxDecompressLimit; tests pass small limits.
bool KxDecompressBufferLimited(std::string& out, const void* data, size_t n, const char* method,
                               uint64_t limit);

// The largest zstd window, as a power of two, that a decoder needs when at
// most `limit` bytes will be taken from the frame: the smallest window
// holding `limit` bytes, at most zstd's default maximum (27) and at least
// the 2 MiB (21) that KxCompressBuffer's frames ask for whatever their size,
// so that a small limit still cuts our own frames at the limit. The window
// is whatever a frame's header says, however little content follows, so
// without this cap a few bytes of header could make the decoder allocate
// 128 MiB.
int KxZstdWindowLog(uint64_t limit);

// Decompresses a buffer a piece at a time ("gz" or "zstd", as
// KxDecompressBuffer), so that a reader can look at each piece before
// asking for the next and stop at the first thing wrong. The data is
// borrowed for the inflater's life. `limit` is the most bytes the caller
// will take, as far as it knows yet: a zstd frame asking for a larger window
// than that needs (KxZstdWindowLog) is decoded instead a block at a time
// into one output that zstd takes as its window, of room for at most
// `limit` bytes and no more than KxInflateBound of its packed size, or what
// Allow raised that to; a frame that holds more fails with OverLimit() set.
class KxInflater {
 public:
  KxInflater(const void* data, size_t n, const char* method, uint64_t limit = kKxDecompressLimit);
  ~KxInflater();
  KxInflater(const KxInflater&) = delete;
  KxInflater& operator=(const KxInflater&) = delete;

  // Appends the next piece (at most 128 KiB) to `out`. False once the data
  // is over, whether it ended cleanly or not; that call may still have
  // appended its last piece.
  bool Next(std::string& out);
  // The caller now takes up to `limit` bytes (once it has read counts that
  // justify them); a smaller value changes nothing.
  void Allow(uint64_t limit);
  // The data ended damaged or cut short, or the method is unknown.
  bool Failed() const { return failed_; }
  // When a frame decoded into its own output held more than that output
  // could be given: that bound (then Failed() too; the pieces given before
  // stay given); else 0.
  uint64_t OverLimit() const { return over_; }

  struct State;

 private:
  bool DecodeDirect();
  bool NextDirect(std::string& out);

  std::unique_ptr<State> state_;
  uint64_t over_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

}  // namespace KxPlatform
