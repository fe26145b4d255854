#pragma once
// Buffered byte streams.  Every stream carries its own 64 KiB buffer; the
// subclasses supply only open/close, refill/flush, seek and size, and all
// byte, line, token and number handling happens here, over the buffer.
//
// Streams never throw and never print: failures show as false, 0, -1, an
// empty result and the end flag.
//
// `long` on this platform is 64 bits, while the stream's `long` operators
// keep 32-bit semantics: reading into a `long` or `unsigned long` applies
// the 32-bit range rules (a value outside them reads as 0).  Writing a
// `long` prints the value as it is ("%ld"), since a value outside 32 bits
// can only come from the caller and must not be silently changed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace KxPlatform {

class kxistream;
class kxostream;

// Common base of input and output streams.
class kxstream {
 public:
  static constexpr size_t kBufferSize = 65536;

  kxstream(const kxstream&) = delete;
  kxstream& operator=(const kxstream&) = delete;

  // Moves to an absolute byte offset.  Base: false.
  virtual bool Seek(int64_t where);
  // Total length in bytes.  Base: 0.
  virtual uint64_t Size();
  // Current offset: offset of the buffer plus the bytes used in it.
  virtual uint64_t tell();
  virtual ~kxstream();

  // Bytes moved by the last bulk operation (read, readstring, write, copies).
  uint64_t LastCount() const { return last_count_; }
  // Input: the source has nothing more to give.  Output: closed or failed.
  bool EndFlag() const { return end_flag_; }
  // No buffered byte left and the end flag set: nothing more will come
  // (input), or the stream is closed (output).
  bool Exhausted() const { return cur_ == end_ && end_flag_; }
  bool SizeKnown() const { return size_known_; }
  uint64_t KnownSize() const { return size_; }

  // Buffer view for streams layered on other streams and for scanners that
  // work on the buffered bytes in place.  [BufferBegin, BufferEnd) is the
  // current block, whose first byte lies at stream offset BufferOffset.
  const unsigned char* BufferBegin() const { return beg_; }
  const unsigned char* BufferCursor() const { return cur_; }
  const unsigned char* BufferEnd() const { return end_; }
  int64_t BufferOffset() const { return offset_; }
  // Places the cursor inside [BufferBegin, BufferEnd]; `p` must lie there.
  void SetBufferCursor(const unsigned char* p) { cur_ = const_cast<unsigned char*>(p); }
  void ClearEndFlag() { end_flag_ = false; }

 protected:
  kxstream();
  // Empty buffer on the inline block, offset 0, size unknown, end flag set.
  void ResetBuffer();

  unsigned char* cur_;
  unsigned char* beg_;
  unsigned char* end_;
  uint64_t last_count_ = 0;
  int64_t offset_ = 0;
  uint64_t size_ = 0;
  bool size_known_ = false;
  bool end_flag_ = true;
  unsigned char buf_[kBufferSize];
};

// Buffered input.
class kxistream : public kxstream {
 public:
  using manipulator = kxistream& (*)(kxistream&);
  using base_manipulator = kxstream& (*)(kxstream&);

  kxistream();
  ~kxistream() override;

  // Attaches a named source.  Base: false.
  virtual bool Open(const char* name);
  // Detaches the source; false means "cannot be closed" (standard input).
  virtual bool Close();
  // Refills the buffer.  True: at least one new byte, cursor at begin, offset
  // advanced past the consumed bytes.  False: the end flag is set.
  virtual bool Fill();
  // Bytes taken from the stream's own source so far: tell() for a stream
  // that delivers its source as it is; a decompressing wrapper gives the
  // compressed bytes its source has delivered, so that a reader can weigh
  // what it got against what it cost.
  virtual uint64_t SourceTell() { return tell(); }
  // Copies all remaining input to `out` in pieces of at most 4096 bytes.
  virtual kxistream& operator>>(kxostream& out);
  // Numbers: one token (see gettoken) converted as atof/atoi would in the
  // "C" locale; 0 when nothing can be read or the value is out of range.
  virtual kxistream& operator>>(double& v);
  virtual kxistream& operator>>(float& v);
  virtual kxistream& operator>>(long& v);           // 32-bit range
  virtual kxistream& operator>>(int& v);
  virtual kxistream& operator>>(short& v);          // low 16 bits of int
  virtual kxistream& operator>>(unsigned long& v);  // 0..4294967295
  // 0..4294967295; negative text wraps ("-1" gives 4294967295).
  virtual kxistream& operator>>(unsigned int& v);
  virtual kxistream& operator>>(unsigned short& v);
  // Replaces `s` with all remaining input.
  virtual kxistream& operator>>(std::string& s);
  // The next raw byte; 255 at the end of input.
  virtual kxistream& operator>>(char& c);
  virtual kxistream& operator>>(signed char& c);
  virtual kxistream& operator>>(unsigned char& c);
  // Consumes one byte, whatever it is, and stores true; false at the end.
  virtual kxistream& operator>>(bool& b);
  virtual kxistream& operator>>(manipulator m);
  virtual kxistream& operator>>(base_manipulator m);

  // Close, then Open(name).  False (nothing changed) when Close refuses.
  bool open(const char* name);
  void close();

  // Next byte 0..255, or -1 at the end of input.
  int get() {
    if (cur_ == end_ && !Fill()) return -1;
    return *cur_++;
  }
  // Next byte without consuming it, or -1 at the end of input.
  int peek() {
    if (cur_ == end_ && !Fill()) return -1;
    return *cur_;
  }
  // Up to n bytes; fewer only at the end of input.  Sets LastCount.
  size_t read(void* buffer, size_t n);
  // Clears s and appends up to n bytes as read does.
  size_t readstring(std::string& s, size_t n);
  // One line without its ending (LF, CR, CR LF, CR CR... LF).  Control bytes
  // other than TAB are dropped.  False only when no byte was left on entry.
  bool getline(std::string& s);
  // As getline, appending the line to `s` instead of replacing it.
  bool appendline(std::string& s);
  // As getline, keeping at most n-1 bytes plus a NUL; the rest of an
  // overlong line is skipped.  n == 0 gives false.
  bool getline(char* buffer, size_t n);
  // As above; `length` receives the number of bytes kept (0 on false).
  bool getline(char* buffer, size_t n, size_t& length);
  // One token ending at (and consuming) one white-space byte of the current
  // locale; leading white space is not skipped, so a token starting on white
  // space is empty.  Control bytes are dropped; an overlong token keeps n-1
  // bytes and the rest of its line is skipped.  False only on exhausted input
  // (an empty string is stored) or n == 0.
  bool gettoken(char* buffer, size_t n);
  // Advances n bytes; n == 0 true, n < 0 false, false when input ends first.
  bool skip(int64_t n);
  // Advances past the next line ending; false only when exhausted on entry.
  bool skipline();

 private:
  // gettoken's scan, storing the kept bytes through `sink`.
  template <class Sink>
  bool ScanToken(Sink& sink, size_t n);
  // After a CR: skips further CRs and at most one LF.
  void SkipAfterCR();
  // Reads one number token; `parse` gets a NUL- or white-space-terminated
  // text and returns the converted value.
  template <class Parse>
  auto ReadNumber(Parse parse) -> decltype(parse(static_cast<const char*>(nullptr)));
};

// Buffered output.  A plain kxostream is a byte counter: its Flush drops the
// bytes and tell() is the number of bytes written.  It is open on creation.
class kxostream : public kxstream {
 public:
  using manipulator = kxostream& (*)(kxostream&);
  using base_manipulator = kxstream& (*)(kxstream&);

  kxostream();
  ~kxostream() override;

  // Attaches a named destination.  Base: false.
  virtual bool Open(const char* name);
  // Detaches the destination.  Base: nothing.
  virtual void Close();
  // Delivers [begin, cursor); false when the destination refuses the bytes.
  // Base: drops the bytes, advances the offset, returns !EndFlag().
  virtual bool Flush();
  // Copies all remaining input of `in` in pieces of at most 4096 bytes.
  virtual kxostream& operator<<(kxistream& in);
  virtual kxostream& operator<<(unsigned long long v);  // "%llu"
  virtual kxostream& operator<<(double v);              // "%f"
  virtual kxostream& operator<<(float v);               // "%f"
  virtual kxostream& operator<<(unsigned long v);       // "%lu"
  virtual kxostream& operator<<(long v);                // "%ld"
  virtual kxostream& operator<<(unsigned int v);        // "%u"
  virtual kxostream& operator<<(int v);                 // "%d"
  virtual kxostream& operator<<(unsigned short v);      // "%hu"
  virtual kxostream& operator<<(short v);               // "%hd"
  // One byte; dropped when the buffer is full and Flush fails.
  virtual kxostream& put(char c);
  virtual kxostream& put(signed char c);
  virtual kxostream& put(unsigned char c);
  // The byte '0' or '1'.
  virtual kxostream& operator<<(bool v);
  // The string's bytes up to its first NUL (use write() for all of them).
  virtual kxostream& operator<<(const std::string& s);
  // A NUL-terminated text; null writes nothing.
  virtual kxostream& operator<<(const char* s);
  virtual kxostream& operator<<(const signed char* s);
  virtual kxostream& operator<<(const unsigned char* s);
  virtual kxostream& operator<<(manipulator m);
  virtual kxostream& operator<<(base_manipulator m);

  // Characters write their byte (not their code as a number).
  kxostream& operator<<(char c) { return put(c); }
  kxostream& operator<<(signed char c) { return put(c); }
  kxostream& operator<<(unsigned char c) { return put(c); }
  kxostream& operator<<(long long v);  // "%lld"

  // Flush, Close, then Open(name); false leaves the stream closed.
  bool open(const char* name);
  // Flush, Close, and back to the closed state.
  void close();
  // Returns n, or 0 when a Flush failed (LastCount then holds the bytes
  // taken before the failure).  Null data writes nothing.
  size_t write(const void* data, size_t n);
  // Negative counts write nothing.
  size_t write(const void* data, int64_t n);
  // Any other integer count (so that write(p, 3) is not ambiguous).
  template <class N>
    requires std::is_integral_v<N>
  size_t write(const void* data, N n) {
    if constexpr (std::is_signed_v<N>) return write(data, static_cast<int64_t>(n));
    else return write(data, static_cast<size_t>(n));
  }
  // All of the string's bytes, NULs included.
  size_t write(const std::string& s) { return write(s.data(), s.size()); }
  kxostream& flush() {
    Flush();
    return *this;
  }

 protected:
  struct ClosedTag {};
  // A closed stream, for subclasses that open later.
  explicit kxostream(ClosedTag);
  // Open state: writable 64 KiB buffer, end flag clear.
  void OpenBuffer() {
    end_ = beg_ + kBufferSize;
    end_flag_ = false;
  }

 private:
  // Appends a short text as put() would, stopping when a Flush fails.
  void PutText(const char* p, size_t n);
};

// Writes '\n' and flushes (the flush happens even if the byte was dropped).
kxostream& kxendl(kxostream& os);
// Writes one NUL byte.
kxostream& kxends(kxostream& os);
// Flushes.
kxostream& kxflush(kxostream& os);

// Input from a memory block, borrowed or copied.  The whole block is the
// buffer, so the end flag stays set while its bytes are unread.
class kxisstream : public kxistream {
 public:
  kxisstream();
  ~kxisstream() override;

  uint64_t tell() override;
  bool Open(const char* name) override;  // false
  bool Close() override;                 // true
  bool Fill() override;                  // never refills
  virtual void Finish();

  // False (and empty) for null data or n == 0.  With copy == false the
  // caller keeps the block alive and unchanged while the stream uses it.
  bool open(const void* data, size_t n, bool copy);
  bool open(const std::string& s) { return open(s.data(), s.size(), true); }
  using kxistream::open;
  // Detaches the block (freeing an owned copy); the stream is empty.
  void reset();

 private:
  unsigned char* owned_ = nullptr;
};

// Output collected into a string.  Always open.
class kxosstream : public kxostream {
 public:
  kxosstream();
  ~kxosstream() override;

  bool Open(const char* name) override;
  void Close() override;
  bool Flush() override;
  // Discards the collected bytes; buffer and offset untouched.
  virtual void Finish();

  // Everything written so far (flushes first).
  std::string str();
  // Empty and open again.
  void clear();

 private:
  std::string data_;
};

// Scratch arrays up to this size (with a 16-byte header) stay off the heap.
size_t KxStackAllocLimit();

// Temporary byte block: inline when n + 16 <= KxStackAllocLimit(), else on the
// heap.  n + 16 overflowing throws std::bad_alloc.
class KxScratchBuffer {
 public:
  static constexpr size_t kHeader = 16;
  static constexpr size_t kInline = 4096 - kHeader;

  explicit KxScratchBuffer(size_t n);
  KxScratchBuffer(const KxScratchBuffer&) = delete;
  KxScratchBuffer& operator=(const KxScratchBuffer&) = delete;

  void* data() { return ptr_; }
  size_t size() const { return size_; }
  bool OnStack() const { return heap_ == nullptr; }

 private:
  alignas(std::max_align_t) unsigned char inline_[kInline];
  std::unique_ptr<unsigned char[]> heap_;
  unsigned char* ptr_;
  size_t size_;
};

// Typed form of KxScratchBuffer for trivial element types.  Elements are
// left uninitialised.
template <class T>
class KxScratchArray {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit KxScratchArray(size_t count) : buf_(Bytes(count)), count_(count) {}
  T* data() { return static_cast<T*>(buf_.data()); }
  T& operator[](size_t i) { return data()[i]; }
  size_t size() const { return count_; }
  bool OnStack() const { return buf_.OnStack(); }

 private:
  static size_t Bytes(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return count * sizeof(T);
  }
  KxScratchBuffer buf_;
  size_t count_;
};

}  // namespace KxPlatform
