#include "system/compress.h"

// The block-at-a-time decoder (ZSTD_decompressBegin, ZSTD_decompressContinue)
// is declared among zstd's advanced functions; the shared library exports it.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "system/byte_stream.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace KxPlatform {

namespace compress_detail {

// The decompression side of the same arrangement. An inflater borrows it
// while it lives; one made while it is lent (a compressed record inside a
// compressed record) has a context of its own.
struct ZstdDecompressor {
  ZSTD_DCtx* ctx = nullptr;
  std::vector<char> block;
  bool lent = false;
  ZstdDecompressor() {
    ctx = ZSTD_createDCtx();
    block.resize(ZSTD_DStreamOutSize());
  }
  ~ZstdDecompressor() { ZSTD_freeDCtx(ctx); }
  ZstdDecompressor(const ZstdDecompressor&) = delete;
  ZstdDecompressor& operator=(const ZstdDecompressor&) = delete;
};

}  // namespace compress_detail

using compress_detail::ZstdDecompressor;

namespace {

constexpr int kZstdLevel = 7;
// zstd's own default ceiling on a decoder's window (ZSTD_WINDOWLOG_LIMIT_DEFAULT,
// which only its unstable API names).
constexpr int kZstdWindowLogDefault = 27;
// The window of a level-7 frame written without its content size, as
// CompressZstd writes every frame.
constexpr int kZstdWriterWindowLog = 21;

// One thread's zstd compression context and output block; created by the
// thread's first KxCompressBuffer call, freed when the thread ends.
struct ZstdCompressor {
  ZSTD_CCtx* ctx = nullptr;
  std::vector<char> block;
  ZstdCompressor() {
    ctx = ZSTD_createCCtx();
    if (ctx && ZSTD_isError(ZSTD_CCtx_setParameter(ctx, ZSTD_c_compressionLevel, kZstdLevel))) {
      ZSTD_freeCCtx(ctx);
      ctx = nullptr;
    }
    block.resize(ZSTD_CStreamOutSize());
  }
  ~ZstdCompressor() { ZSTD_freeCCtx(ctx); }
  ZstdCompressor(const ZstdCompressor&) = delete;
  ZstdCompressor& operator=(const ZstdCompressor&) = delete;
};


ZstdCompressor& ThreadCompressor() {
  thread_local ZstdCompressor c;
  return c;
}

ZstdDecompressor& ThreadDecompressor() {
  thread_local ZstdDecompressor d;
  return d;
}

[[gnu::cold]] bool FailOverLimit(uint64_t limit) {
  char line[96];
  std::snprintf(line, sizeof line, "KxDecompressBuffer: decompressed data exceeds %llu bytes",
                static_cast<unsigned long long>(limit));
  kxstderr << line << kxendl;
  return false;
}

bool CompressZstd(std::string& out, const char* data, size_t n) {
  ZstdCompressor& z = ThreadCompressor();
  if (!z.ctx) return false;
  // A previous call may have stopped on an error half-way through a frame.
  ZSTD_CCtx_reset(z.ctx, ZSTD_reset_session_only);
  std::string result;
  ZSTD_inBuffer in{data, n, 0};
  while (in.pos < in.size) {
    ZSTD_outBuffer o{z.block.data(), z.block.size(), 0};
    const size_t r = ZSTD_compressStream2(z.ctx, &o, &in, ZSTD_e_continue);
    if (ZSTD_isError(r)) return false;
    result.append(z.block.data(), o.pos);
  }
  for (;;) {
    ZSTD_outBuffer o{z.block.data(), z.block.size(), 0};
    const size_t left = ZSTD_compressStream2(z.ctx, &o, &in, ZSTD_e_end);
    if (ZSTD_isError(left)) return false;
    result.append(z.block.data(), o.pos);
    if (left == 0) break;
  }
  out = std::move(result);
  return true;
}

bool CompressGzip(std::string& out, const char* data, size_t n) {
  kxosstream sink;
  {
    kxogzstream gz(&sink, false);
    gz.write(data, n);
    gz.close();
  }
  out = sink.str();
  return true;
}

}  // namespace

bool KxCompressBuffer(std::string& out, const char* data, size_t n, const char* method) {
  ThreadCompressor();  // every thread's first call sets up its context
  if (method && std::strcmp(method, "gz") == 0) return CompressGzip(out, data, n);
  if (method && std::strcmp(method, "zstd") == 0) return CompressZstd(out, data, n);
  out.clear();
  return false;
}

int KxZstdWindowLog(uint64_t limit) {
  int log = kZstdWriterWindowLog;
  while (log < kZstdWindowLogDefault && (uint64_t{1} << log) < limit) ++log;
  return log;
}

struct KxInflater::State {
  bool zstd = false;
  // zstd
  ZstdDecompressor* z = nullptr;
  std::unique_ptr<ZstdDecompressor> own;
  ZSTD_inBuffer in{nullptr, 0, 0};
  uint64_t cap = 0;  // most bytes a frame decoded into `direct` may give
  bool delivered = false;  // a piece went out
  // Frames whose window is larger than the streaming decoder may allocate,
  // decoded a block at a time into one output that is their window: `direct`
  // holds `direct_size` bytes (its first `direct_given` handed out) of room
  // for `direct_room`, and `direct_in` bytes of the input are decoded.
  std::unique_ptr<char[]> direct;
  size_t direct_room = 0;
  size_t direct_size = 0;
  size_t direct_given = 0;
  size_t direct_in = 0;
  bool direct_end = false;  // the last frame is whole
  // gz
  kxisstream source;
  std::unique_ptr<kxigzstream> gz;

  ~State() {
    if (z && !own) z->lent = false;
  }
};

KxInflater::KxInflater(const void* data, size_t n, const char* method, uint64_t limit) : state_(new State) {
  State& s = *state_;
  if (method && std::strcmp(method, "gz") == 0) {
    s.source.open(data, n, false);
    s.gz.reset(new kxigzstream(&s.source, false));
    return;
  }
  if (!method || std::strcmp(method, "zstd") != 0) {
    done_ = failed_ = true;
    return;
  }
  s.zstd = true;
  if (n == 0) {
    done_ = true;
    return;
  }
  ZstdDecompressor& mine = ThreadDecompressor();
  if (mine.lent) {
    s.own.reset(new ZstdDecompressor);
    s.z = s.own.get();
  } else {
    mine.lent = true;
    s.z = &mine;
  }
  if (!s.z->ctx) {
    done_ = failed_ = true;
    return;
  }
  // The thread's context keeps its parameters from one inflater to the
  // next, so the window cap is set afresh for each.
  ZSTD_DCtx_reset(s.z->ctx, ZSTD_reset_session_only);
  if (ZSTD_isError(ZSTD_DCtx_setParameter(s.z->ctx, ZSTD_d_windowLogMax, KxZstdWindowLog(limit)))) {
    done_ = failed_ = true;
    return;
  }
  s.in = ZSTD_inBuffer{data, n, 0};
  s.cap = std::min(limit, KxInflateBound(n));
}

void KxInflater::Allow(uint64_t limit) {
  State& s = *state_;
  s.cap = std::max(s.cap, limit);
}

// A frame from a writer that declares a window larger than the streaming
// decoder may allocate (no content size, high levels or long mode) is still
// a valid frame: decoded a block at a time into one output, zstd takes that
// output as its window and allocates none of its own. The output has room
// for what the caller takes (the cap), allocated untouched, so only what is
// decoded costs memory, and a caller that stops early stops the decoding.
// Once the room is full and the caller allows more, decoding starts afresh
// into a larger output, past what was given already: the window must stay
// where it was written, so the room cannot grow in place.
bool KxInflater::DecodeDirect() {
  State& s = *state_;
  constexpr size_t kPiece = size_t{1} << 17;
  ZSTD_DCtx* ctx = s.z->ctx;
  const auto* src = static_cast<const char*>(s.in.src);
  while (!s.direct_end && s.direct_size < s.direct_given + kPiece) {
    if (!s.direct || (s.direct_size == s.direct_room && s.cap > s.direct_room)) {
      // The room doubles, so that decoding afresh costs at most as much again.
      const uint64_t room = s.direct ? std::min(s.cap, uint64_t{s.direct_room} * 2) : std::min(s.cap, kKxInflateFloor);
      if (room >= SIZE_MAX) return false;
      s.direct_room = static_cast<size_t>(room);
      s.direct.reset();
      s.direct.reset(new char[s.direct_room]);
      s.direct_size = s.direct_in = 0;
      if (ZSTD_isError(ZSTD_decompressBegin(ctx))) return false;
    }
    size_t need = ZSTD_nextSrcSizeToDecompress(ctx);
    if (need == 0) {  // a frame ended: another may follow
      if (s.direct_in == s.in.size) {
        s.direct_end = true;
        break;
      }
      if (ZSTD_isError(ZSTD_decompressBegin(ctx))) return false;
      need = ZSTD_nextSrcSizeToDecompress(ctx);
    }
    if (need > s.in.size - s.direct_in) return false;  // cut short
    const size_t room = s.direct_room - s.direct_size;
    const size_t got = ZSTD_decompressContinue(ctx, s.direct.get() + s.direct_size, room, src + s.direct_in, need);
    if (ZSTD_isError(got)) {
      // A block that does not fit fails for want of room: more than the
      // caller takes, unless it allows more.
      if (ZSTD_getErrorCode(got) != ZSTD_error_dstSize_tooSmall) return false;
      if (s.cap > s.direct_room) {
        s.direct_size = s.direct_room;  // start afresh at the top of the loop
        continue;
      }
      over_ = s.direct_room;
      return false;
    }
    s.direct_size += got;
    s.direct_in += need;
  }
  return true;
}

KxInflater::~KxInflater() = default;

bool KxInflater::NextDirect(std::string& out) {
  State& s = *state_;
  const bool decoded = DecodeDirect();
  if (s.direct_size > s.direct_given) {
    // Failing, everything decoded before the failure goes out at once.
    const size_t left = s.direct_size - s.direct_given;
    const size_t piece = decoded ? std::min(left, size_t{1} << 17) : left;
    out.append(s.direct.get() + s.direct_given, piece);
    s.direct_given += piece;
    if (decoded && (!s.direct_end || s.direct_given < s.direct_size)) return true;
  }
  s.direct.reset();
  done_ = true;
  failed_ = !decoded;
  return false;
}

bool KxInflater::Next(std::string& out) {
  if (done_) return false;
  State& s = *state_;
  if (!s.zstd) {
    constexpr size_t kPiece = 65536;  // decoded straight into the result's tail
    const size_t old = out.size();
    out.resize(old + kPiece);
    const size_t got = s.gz->read(out.data() + old, kPiece);
    out.resize(old + got);
    if (got == kPiece) return true;
    done_ = true;
    failed_ = s.gz->failed();
    return false;
  }
  if (s.direct) return NextDirect(out);
  ZstdDecompressor& z = *s.z;
  ZSTD_outBuffer o{z.block.data(), z.block.size(), 0};
  const size_t consumed_before = s.in.pos;
  const size_t pending = ZSTD_decompressStream(z.ctx, &o, &s.in);  // 0 once the last frame is whole
  if (ZSTD_isError(pending)) {
    if (!s.delivered && ZSTD_getErrorCode(pending) == ZSTD_error_frameParameter_windowTooLarge) {
      s.direct_end = false;
      return NextDirect(out);
    }
    done_ = failed_ = true;
    return false;
  }
  s.delivered = s.delivered || o.pos != 0;
  out.append(z.block.data(), o.pos);
  if (s.in.pos == s.in.size && (o.pos < o.size || pending == 0)) {
    // All input is in: the frame is whole once nothing is pending, even when
    // its last piece filled the block exactly. A frame cut short consumes
    // all input without an error; only the hint tells that more was expected.
    done_ = true;
    failed_ = pending != 0;
    return false;
  }
  if (s.in.pos == consumed_before && o.pos == 0) {
    done_ = failed_ = true;
    return false;
  }
  return true;
}

bool KxDecompressBufferLimited(std::string& out, const void* data, size_t n, const char* method,
                               uint64_t limit) {
  ThreadDecompressor();
  KxInflater inflater(data, n, method, limit);
  if (inflater.Failed()) {
    out.clear();
    return false;
  }
  uint64_t appended = 0;
  for (bool more = true; more;) {
    const size_t old = out.size();
    more = inflater.Next(out);
    const size_t got = out.size() - old;
    if (got > limit - appended) {
      out.resize(old + static_cast<size_t>(limit - appended));
      return FailOverLimit(limit);
    }
    appended += got;
  }
  if (inflater.OverLimit() != 0) return FailOverLimit(inflater.OverLimit());
  return !inflater.Failed();
}

bool KxDecompressBuffer(std::string& out, const void* data, size_t n, const char* method) {
  return KxDecompressBufferLimited(out, data, n, method, kKxDecompressLimit);
}

}  // namespace KxPlatform
