#include "system/compress.h"

#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "system/byte_stream.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace KxPlatform {

namespace {

constexpr int kZstdLevel = 7;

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

// The decompression side of the same arrangement.
struct ZstdDecompressor {
  ZSTD_DCtx* ctx = nullptr;
  std::vector<char> block;
  ZstdDecompressor() {
    ctx = ZSTD_createDCtx();
    block.resize(ZSTD_DStreamOutSize());
  }
  ~ZstdDecompressor() { ZSTD_freeDCtx(ctx); }
  ZstdDecompressor(const ZstdDecompressor&) = delete;
  ZstdDecompressor& operator=(const ZstdDecompressor&) = delete;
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

bool DecompressZstd(std::string& out, const void* data, size_t n, uint64_t limit) {
  ZstdDecompressor& z = ThreadDecompressor();
  if (n == 0) return true;
  if (!z.ctx) return false;
  ZSTD_DCtx_reset(z.ctx, ZSTD_reset_session_only);
  ZSTD_inBuffer in{data, n, 0};
  uint64_t appended = 0;
  size_t pending = 0;  // zstd's hint: 0 once the last frame is complete
  for (;;) {
    ZSTD_outBuffer o{z.block.data(), z.block.size(), 0};
    const size_t consumed_before = in.pos;
    pending = ZSTD_decompressStream(z.ctx, &o, &in);
    if (ZSTD_isError(pending)) return false;
    if (o.pos > limit - appended) {
      out.append(z.block.data(), static_cast<size_t>(limit - appended));
      return FailOverLimit(limit);
    }
    out.append(z.block.data(), o.pos);
    appended += o.pos;
    if (in.pos == in.size && o.pos < o.size) break;
    if (in.pos == consumed_before && o.pos == 0) return false;
  }
  // A frame cut short consumes all input without an error; only the hint
  // tells that more was expected.
  return pending == 0;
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

bool DecompressGzip(std::string& out, const void* data, size_t n, uint64_t limit) {
  kxisstream source;
  source.open(data, n, false);
  kxigzstream gz(&source, false);
  // Decoded straight into the result's tail, a block at a time.
  constexpr size_t kPiece = 65536;
  uint64_t appended = 0;
  for (;;) {
    const size_t old = out.size();
    out.resize(old + kPiece);
    const size_t got = gz.read(out.data() + old, kPiece);
    out.resize(old + got);
    if (got > limit - appended) {
      out.resize(old + static_cast<size_t>(limit - appended));
      return FailOverLimit(limit);
    }
    appended += got;
    if (got < kPiece) break;
  }
  return !gz.failed();
}

}  // namespace

bool KxCompressBuffer(std::string& out, const char* data, size_t n, const char* method) {
  ThreadCompressor();  // every thread's first call sets up its context
  if (method && std::strcmp(method, "gz") == 0) return CompressGzip(out, data, n);
  if (method && std::strcmp(method, "zstd") == 0) return CompressZstd(out, data, n);
  out.clear();
  return false;
}

bool KxDecompressBufferLimited(std::string& out, const void* data, size_t n, const char* method,
                               uint64_t limit) {
  ThreadDecompressor();
  if (method && std::strcmp(method, "gz") == 0) return DecompressGzip(out, data, n, limit);
  if (method && std::strcmp(method, "zstd") == 0) return DecompressZstd(out, data, n, limit);
  out.clear();
  return false;
}

bool KxDecompressBuffer(std::string& out, const void* data, size_t n, const char* method) {
  return KxDecompressBufferLimited(out, data, n, method, kKxDecompressLimit);
}

}  // namespace KxPlatform
