#pragma once
// File streams over OS descriptors, wrapper streams that read or write
// through another stream, and the process-wide standard streams.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "system/byte_stream.h"

namespace KxPlatform {

// The stream layer's exception.  No stream operation throws it; destructors
// catch it around their closing and report it on kxstderr.
class KxIOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// File input.  Descriptor 0 (standard input) is never closed, seeks nothing
// and cannot be reopened on a file.
class kxifstream : public kxistream {
 public:
  // Closed (descriptor -1).
  kxifstream();
  // Opens `name` for reading; check with Exhausted() / the first read.
  explicit kxifstream(const char* name);
  // Attached to an open descriptor (as kxstdin is made).
  explicit kxifstream(int32_t fd);
  ~kxifstream() override;

  bool Seek(int64_t where) override;
  // File length, measured on every call; reading continues where it was.
  uint64_t Size() override;
  bool Open(const char* name) override;
  bool Close() override;
  bool Fill() override;

  // Up to n bytes (at most 2^31-1) at file offset `where`, leaving the
  // stream's position and buffer alone.  -1 with errno EBADF (no file) or
  // EIO (read failure).
  int64_t ReadAt(void* buffer, size_t n, int64_t where);
  int32_t fd() const { return fd_; }

  // A reader opened per file makes one of these each time: its storage
  // comes from KxSpareBlock (system/spare_block.h).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 private:
  int32_t fd_ = -1;
  // The length of a regular file when it was opened (-1 for anything else),
  // the descriptor's offset, and whether the last read stopped short exactly
  // at that length: the end is then known without the read that would
  // return nothing.
  int64_t open_size_ = -1;
  int64_t fd_offset_ = 0;
  bool at_open_end_ = false;
};

// File output.  Descriptors 1 and 2 are never closed.
class kxofstream : public kxostream {
 public:
  // Closed (descriptor -1).
  kxofstream();
  // Attached to descriptor `fd` and open; -1 leaves the stream closed.
  explicit kxofstream(int32_t fd);
  // Creates or truncates `name` (mode 0644); check with EndFlag().
  explicit kxofstream(const char* name);
  ~kxofstream() override;

  bool Open(const char* name) override;
  void Close() override;
  // A short write sets the end flag for good and drops the buffered bytes.
  bool Flush() override;
  int32_t fd() const { return fd_; }

 protected:
  int32_t fd_ = -1;
};

// Read-write file: output stream that can also read at an offset.
class kxiofstream : public kxofstream {
 public:
  kxiofstream() = default;
  ~kxiofstream() override;

  // Creates or truncates `name` for reading and writing (mode 0644).
  bool Open(const char* name) override;
  // As kxifstream::ReadAt; bytes still buffered for writing are not seen.
  int64_t ReadAt(void* buffer, size_t n, int64_t where);
};

// Input read through another input stream, owned or borrowed.
class kxiwrapperstream : public kxistream {
 public:
  kxiwrapperstream(kxistream* inner, bool owns);
  ~kxiwrapperstream() override;

  bool Seek(int64_t where) override;
  uint64_t Size() override;
  bool Open(const char* name) override;  // false
  bool Close() override;                 // detach; true
  bool Fill() override;
  uint64_t SourceTell() override { return inner_ ? inner_->SourceTell() : 0; }
  // Called when the inner stream is detached.  Here: nothing.
  virtual void Finish();
  // Called with a newly attached, not exhausted inner stream; false marks
  // the wrapper at its end.  Here: true.
  virtual bool OnOpen(kxistream* inner);

  // Attaches `inner` (detaching, and deleting when owned, the previous one).
  // False when there is nothing to read through it.
  bool open(kxistream* inner, bool owns);
  using kxistream::open;
  kxistream* inner() const { return inner_; }

 protected:
  // Finish, delete an owned inner stream, empty the buffer, forget inner.
  void Detach();

  kxistream* inner_ = nullptr;
  bool owns_ = false;
};

// Output written through another output stream, owned or borrowed.
class kxowrapperstream : public kxostream {
 public:
  kxowrapperstream(kxostream* inner, bool owns);
  // Delivers the buffered bytes and closes.
  ~kxowrapperstream() override;

  bool Seek(int64_t where) override;
  uint64_t Size() override;
  bool Open(const char* name) override;  // false
  // Finish, flush the inner stream, delete it when owned, close.  The
  // wrapper's own buffered bytes are delivered by close(), not by this.
  void Close() override;
  // Writes the buffered bytes to the inner stream, then flushes it.
  bool Flush() override;
  // Called before the inner stream is detached.  Here: nothing.
  virtual void Finish();
  // Called with a newly attached, open inner stream; false closes the
  // wrapper.  Here: true.
  virtual bool OnOpen(kxostream* inner);

  // Attaches `inner` (closing the previous attachment).  False when the
  // wrapper cannot write through it.
  bool open(kxostream* inner, bool owns);
  using kxostream::open;
  kxostream* inner() const { return inner_; }

  // The inner stream refused bytes or a flush, closing included, so the
  // destination may lack data.  Cleared when another inner stream is
  // attached.
  virtual bool failed() const;

 protected:
  kxostream* inner_ = nullptr;
  bool owns_ = false;
  bool inner_failed_ = false;
};

// The process-wide standard streams (descriptors 0, 1 and 2, no line-ending
// translation).  They are built before the static initialisers of any file
// that includes this header and destroyed (output flushed) after those
// files' static destructors, so every static object may use them, the error
// handler included.
extern kxifstream& kxstdin;
extern kxofstream& kxstdout;
extern kxofstream& kxstderr;

// Reference-counted set-up of the standard streams; one instance per file
// that includes this header (the first builds the streams, the last
// destroys them).
class KxStdStreamsInit {
 public:
  KxStdStreamsInit();
  ~KxStdStreamsInit();
  KxStdStreamsInit(const KxStdStreamsInit&) = delete;
  KxStdStreamsInit& operator=(const KxStdStreamsInit&) = delete;
};
static const KxStdStreamsInit kx_std_streams_init;

}  // namespace KxPlatform
