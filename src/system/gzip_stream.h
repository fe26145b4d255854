#pragma once
// gzip streams: our own gzip container (RFC 1952 members) over zlib's raw
// deflate, read and written through another byte stream.
//
// Reading accepts plain (non-gzip) input and passes it through unchanged and
// decodes concatenated members as one stream; bytes after the last member
// that are no member are dropped with a warning. Writing produces exactly one member per stream, with
// the header 1f 8b 08 00 00000000 00 0b (no optional fields, OS 11).
#include <cstdint>

#include "system/byte_stream.h"
#include "system/file_stream.h"

namespace KxPlatform {

// zlib stream, flags and blocks of one gzip stream (defined in the .cpp).
struct KxGzipState;

// Decompressing input wrapper. Compressed input is read in 16384-byte pieces
// and each Fill delivers at most 16384 decoded bytes.
//
// Once a stream has delivered 256 KiB (SetReadAhead changes the figure),
// inflation moves to a second thread that decodes up to 512 KiB ahead of the
// reader; the inner stream is still read only on the reader's thread, and
// the bytes, pieces and messages are those of decoding in place.
//
// Damage ends the input with a line on kxstderr and failed() set:
//   "kxigzstream header error: unknown method or flags"   (method not 8, or
//       reserved flag bits set, after the 1f 8b magic)
//   "kxigzstream crc error: data does not match its CRC-32"
//   "kxigzstream length error: data does not match its stored length"
//   "kxigzstream read error: compressed data ends inside a member"
//   "kxigzstream fill error: <zlib's message>"             (broken deflate data)
// The bytes decoded before the damage are delivered first; for a CRC or
// length mismatch that includes the last decoded piece. An empty input, a
// clean end after the last member and plain input are not failures. Bytes
// after the last member end the data with the line
//   "kxigzstream warning: data after the last member ignored"
// and without failed(): every member before them was whole.
class kxigzstream : public kxiwrapperstream {
 public:
  kxigzstream(kxistream* inner, bool owns);
  ~kxigzstream() override;

  // Inside the current buffer only the cursor moves; ahead, decodes and drops
  // buffers up to `where`; behind, rewinds the inner stream to offset 0 and
  // decodes again. False when the data ends before `where` (or the inner
  // stream cannot be rewound).
  bool Seek(int64_t where) override;
  // Decoded length; costs a full decode (and another one to come back).
  // Reading then continues where it was.
  uint64_t Size() override;
  bool Fill() override;
  // Ends the inflater; the next Fill starts again with a header.
  void Finish() override;
  bool OnOpen(kxistream* inner) override;

  // The input was damaged (see above). Cleared when decoding restarts.
  bool failed() const;

  // Decoded bytes after which a second thread decodes ahead: 0 from the
  // first piece on, UINT64_MAX never.
  void SetReadAhead(uint64_t after_bytes);

 private:
  void StartReadAhead();
  void DropReadAhead();
  // Resets the state and examines the first header (decoding is lazy).
  void Start();
  // Rewinds the inner stream to 0 and restarts decoding; false if it cannot.
  bool Rewind();

  KxGzipState* state_ = nullptr;
};

// Compressing output wrapper: one gzip member, raw deflate at zlib's default
// level. Compressed bytes reach the inner stream in 16384-byte blocks, and
// only when 65536 bytes are buffered or when the member is completed (close,
// Close, Finish or destruction); flush() alone emits nothing.
//
// A deflate failure prints "kxogzstream flush error: <zlib's message>" and
// fails the flush; a refused write to the inner stream fails the flush or
// stops the member before its trailer. Either way failed() is set for good.
class kxogzstream : public kxowrapperstream {
 public:
  kxogzstream(kxostream* inner, bool owns);
  // Completes the member (compressing what is still buffered).
  ~kxogzstream() override;

  bool Seek(int64_t where) override;  // false
  uint64_t Size() override;           // tell()
  bool Flush() override;
  // Compresses the last partial buffer and writes the end of the member.
  void Finish() override;
  bool OnOpen(kxostream* inner) override;

  // A deflate error, a refused write or a failed flush of the inner stream
  // (closing included) happened.
  bool failed() const override;

 private:
  // Deflates [begin, cursor) into the output block, writing full blocks.
  bool Compress();
  // Final deflate blocks and the CRC/length trailer.
  void CompleteMember();
  // The output block [start, next_out) to the inner stream.
  bool WriteOutBlock();

  KxGzipState* state_ = nullptr;
  bool finishing_ = false;
};

}  // namespace KxPlatform
