/*
 * Buffered byte streams over a window [beg_, end_) with a cursor cur_, while offset_ holds the
 * stream position of beg_. kxistream takes bytes from the window and calls the virtual Fill when
 * it runs dry; on top of read it builds line reads that drop control bytes, white-space tokens,
 * locale-independent number parsing and whole-stream copies. kxostream puts bytes into the window
 * and calls the virtual Flush when it is full, formatting numbers with std::to_chars. kxisstream
 * serves one memory block that is already the whole window, and kxosstream collects flushed bytes
 * in a string.
 */
#include "system/byte_stream.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace KxPlatform {

namespace {

constexpr size_t kCopyPiece = 4096;   // whole-stream copies move this much at a time
// Tokens of up to 65535 bytes are parsed; longer ones fall under ScanToken's truncation rule.
constexpr size_t kNumberToken = 65536;  // longest number token kept, NUL included

// First byte in [p, e) that ends or is dropped from a line: a control byte
// other than TAB.  Sixteen bytes per step where SSE2 is there.
inline const unsigned char* FindLineStop(const unsigned char* p, const unsigned char* e) {
#ifdef __SSE2__
  // _mm_min_epu8(v, 31) equals v exactly for bytes 0 to 31; TAB is removed from that set and
  // movemask gives one bit per byte, so ctz is the offset of the first stop. Example: a control
  // byte at offset 2 sets mask bit 2 and p + 2 is returned. Fewer than 16 remaining bytes go to
  // the byte loop.
  const __m128i k31 = _mm_set1_epi8(31);
  const __m128i kTab = _mm_set1_epi8(9);
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(v, k31), v);  // v <= 31
    const int m = _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(v, kTab), ctl));
    if (m != 0) return p + __builtin_ctz(static_cast<unsigned>(m));
    p += 16;
  }
#endif
  while (p < e && (*p >= 32 || *p == 9)) ++p;
  return p;
}

// First CR or LF in [p, e), or e.
inline const unsigned char* FindLineEnd(const unsigned char* p, const unsigned char* e) {
#ifdef __SSE2__
  // Same scheme as FindLineStop, with CR and LF as the only stops.
  const __m128i kLf = _mm_set1_epi8('\n');
  const __m128i kCr = _mm_set1_epi8('\r');
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, kLf), _mm_cmpeq_epi8(v, kCr)));
    if (m != 0) return p + __builtin_ctz(static_cast<unsigned>(m));
    p += 16;
  }
#endif
  while (p < e && *p != '\n' && *p != '\r') ++p;
  return p;
}

// White space as the current locale classifies it (the token rules follow
// the locale, as the runtime's isspace does).
struct SpaceClass {
#if defined(__GLIBC__)
  // glibc's classification table, fetched when the object is built; each test is then a table
  // lookup by byte.
  const unsigned short* table = *__ctype_b_loc();
  bool operator()(unsigned char c) const { return (table[c] & _ISspace) != 0; }
#else
  bool operator()(unsigned char c) const { return std::isspace(c) != 0; }
#endif
};

// Numbers are read and written without regard to the locale's decimal point.
locale_t CLocale() {
  // Built once on first use; strtod_l with it reads '.' as the decimal point whatever the process
  // locale is.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

double ParseDouble(const char* s) {
  errno = 0;
  const double v = strtod_l(s, nullptr, CLocale());
  // ERANGE, which strtod sets on overflow and on underflow, reads as 0.0.
  return errno == ERANGE ? 0.0 : v;
}

// atoi on a 32-bit int: out of range is a range error and reads as 0.
int32_t ParseInt32(const char* s) {
  errno = 0;
  const long long v = std::strtoll(s, nullptr, 10);
  // Example: "3000000000" fits a long long but exceeds INT32_MAX, so it reads as 0; text with no
  // digits is 0 too.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

// The whole unsigned 32-bit range; negative text within the signed range
// wraps around as the signed conversion did ("-1" is 4294967295).
uint32_t ParseUInt32(const char* s) {
  errno = 0;
  const long long v = std::strtoll(s, nullptr, 10);
  // Example: "4294967295" stays 4294967295, "-1" wraps to 4294967295, and "-2147483649" reads as
  // 0.
  if (errno == ERANGE || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return 0;
  return static_cast<uint32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------- kxstream

kxstream::kxstream() : cur_(buf_), beg_(buf_), end_(buf_) {}
kxstream::~kxstream() = default;

bool kxstream::Seek(int64_t) { return false; }
uint64_t kxstream::Size() { return 0; }
// The position is the offset of the window start plus the cursor's place in the window.
uint64_t kxstream::tell() { return static_cast<uint64_t>(offset_ + (cur_ - beg_)); }

// A reset stream has an empty window and counts as ended until a successful open clears the flag.
void kxstream::ResetBuffer() {
  cur_ = beg_ = end_ = buf_;
  offset_ = 0;
  size_ = 0;
  size_known_ = false;
  end_flag_ = true;
}

// ---------------------------------------------------------------- kxistream

kxistream::kxistream() = default;
kxistream::~kxistream() = default;

bool kxistream::Open(const char*) { return false; }
bool kxistream::Close() { return true; }
// The base class has no source: every refill fails and marks the end.
bool kxistream::Fill() {
  end_flag_ = true;
  return false;
}

// A failing Close leaves the stream as it was; the end flag is cleared only when Open succeeds.
bool kxistream::open(const char* name) {
  if (!Close()) return false;
  ResetBuffer();
  const bool ok = Open(name);
  end_flag_ = !ok;
  return ok;
}

// The window is reset only when Close succeeds.
void kxistream::close() {
  if (Close()) ResetBuffer();
}

// Copies from the window and refills whenever it empties; a failing Fill ends the loop, so the
// result is short only at the end of input, and last_count_ records it.
size_t kxistream::read(void* buffer, size_t n) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < n) {
    if (cur_ == end_ && !Fill()) break;
    const size_t k = std::min(n - done, static_cast<size_t>(end_ - cur_));
    std::memcpy(out + done, cur_, k);
    cur_ += k;
    done += k;
  }
  last_count_ = done;
  return done;
}

size_t kxistream::readstring(std::string& s, size_t n) {
  s.clear();
  size_t done = 0;
  // No reserve(n): n may come from untrusted data and the input may be short.
  while (done < n) {
    if (cur_ == end_ && !Fill()) break;
    const size_t k = std::min(n - done, static_cast<size_t>(end_ - cur_));
    s.append(reinterpret_cast<const char*>(cur_), k);
    cur_ += k;
    done += k;
  }
  last_count_ = done;
  return done;
}

// Called after a CR: skips further CRs and one LF, refilling across window ends, so CR, CR LF and
// CR CR LF each end one line.
void kxistream::SkipAfterCR() {
  for (;;) {
    if (cur_ == end_ && !Fill()) return;
    if (*cur_ == '\r') {
      ++cur_;
      continue;
    }
    if (*cur_ == '\n') ++cur_;
    return;
  }
}

bool kxistream::getline(std::string& s) {
  s.clear();
  return appendline(s);
}

bool kxistream::appendline(std::string& s) {
  // False only when no byte is left at the start; a last line without a terminator still returns
  // true.
  if (cur_ == end_ && !Fill()) return false;
  for (;;) {
    const unsigned char* stop = FindLineStop(cur_, end_);
    s.append(reinterpret_cast<const char*>(cur_), static_cast<size_t>(stop - cur_));
    cur_ = const_cast<unsigned char*>(stop);
    if (cur_ == end_) {
      if (!Fill()) return true;
      continue;
    }
    // The stop is LF, CR or another control byte below 32 other than TAB.
    const unsigned char c = *cur_++;
    if (c == '\n') return true;
    if (c == '\r') {
      SkipAfterCR();
      return true;
    }
    // any other control byte is dropped
  }
}

bool kxistream::getline(char* buffer, size_t n) {
  size_t length = 0;
  return getline(buffer, n, length);
}

bool kxistream::getline(char* buffer, size_t n, size_t& length) {
  length = 0;
  // n = 0 gives false without writing the buffer; otherwise at most n - 1 bytes and a NUL are
  // stored.
  if (n == 0) return false;
  if (cur_ == end_ && !Fill()) {
    buffer[0] = '\0';
    return false;
  }
  const size_t room = n - 1;
  size_t len = 0;
#ifdef __SSE2__
  // The usual line, whole in the stream's buffer and ending in LF: its bytes
  // are stored sixteen at a time as they are scanned, with no second pass
  // to copy them. Bytes stored past its end lie after the NUL, as those of
  // a longer line before it do. Any other stop goes on below.
  {
    const __m128i k31 = _mm_set1_epi8(31);
    const __m128i kTab = _mm_set1_epi8(9);
    const unsigned char* p = cur_;
    const unsigned char* const e = end_;  // kept in a register: stores to `buffer` may alias it
    while (e - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(v, k31), v);  // v <= 31
      const int m = _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(v, kTab), ctl));
      // k is the offset of the first stop in these 16 bytes, or 16 when there is none.
      const unsigned k = m != 0 ? static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(m))) : 16u;
      if (room - len >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + len), v);
      } else {
        // The last piece that fits: only up to the stop (a full line's LF
        // comes right after its last byte).
        if (k > room - len) break;
        for (unsigned i = 0; i < k; ++i) buffer[len + i] = static_cast<char>(p[i]);
      }
      if (m != 0) {
        p += k;
        len += k;
        // A stop other than LF, such as CR or a dropped control byte, leaves cur_ on it for the
        // byte loop below.
        if (*p == '\n') {
          cur_ = const_cast<unsigned char*>(p) + 1;
          buffer[len] = '\0';
          length = len;
          return true;
        }
        break;
      }
      p += 16;
      len += 16;
    }
    // Pieces already stored are consumed and counted in len, so the byte loop goes on with the
    // same line.
    cur_ = const_cast<unsigned char*>(p);
  }
#endif
  for (;;) {
    const unsigned char* stop = FindLineStop(cur_, end_);
    const size_t run = static_cast<size_t>(stop - cur_);
    // Example: n = 5 gives room 4; for "abcdefg" and an LF, "abcd" is stored, cur_ skips 'e', and
    // skipline consumes "fg" and the LF.
    if (run > room - len) {
      // The byte that does not fit is consumed with the rest of the line.
      const size_t k = room - len;
      std::memcpy(buffer + len, cur_, k);
      len += k;
      cur_ += k + 1;
      skipline();
      break;
    }
    std::memcpy(buffer + len, cur_, run);
    len += run;
    cur_ = const_cast<unsigned char*>(stop);
    if (cur_ == end_) {
      // Input that ends without a terminator still returns the partial line as true.
      if (!Fill()) break;
      continue;
    }
    const unsigned char c = *cur_++;
    if (c == '\n') break;
    if (c == '\r') {
      SkipAfterCR();
      break;
    }
  }
  buffer[len] = '\0';
  length = len;
  return true;
}

// False only when the input is already exhausted; otherwise consumes through the next CR or LF,
// and after a CR also through SkipAfterCR.
bool kxistream::skipline() {
  if (cur_ == end_ && !Fill()) return false;
  for (;;) {
    const unsigned char* p = FindLineEnd(cur_, end_);
    if (p == end_) {
      cur_ = end_;
      if (!Fill()) return true;
      continue;
    }
    cur_ = const_cast<unsigned char*>(p) + 1;
    if (*p == '\r') SkipAfterCR();
    return true;
  }
}

// Reads one token into sink: bytes above 32 that are not white space are kept, other control bytes
// are dropped, and the first white-space byte ends the token and is consumed. White space at the
// cursor gives an empty token, since leading space is not skipped. n counts the NUL, so n - 1
// bytes fit; false comes only from n = 0 or input already exhausted.
template <class Sink>
bool kxistream::ScanToken(Sink& sink, size_t n) {
  if (n == 0) return false;
  if (cur_ == end_ && !Fill()) {
    sink.Done();
    return false;
  }
  const SpaceClass is_space;
  size_t room = n - 1;
  for (;;) {
    if (cur_ == end_ && !Fill()) break;
    // Runs of kept bytes are stored at once; a stop byte is white space (the
    // end of the token) or a dropped control byte.
    const unsigned char* p = cur_;
    const unsigned char* const e = end_;
    while (p < e && *p > 32 && !is_space(*p)) ++p;
    const size_t run = static_cast<size_t>(p - cur_);
    if (run > room) {
      // The byte that would not fit is consumed with the rest of the line.
      sink.Append(cur_, room);
      cur_ += room + 1;
      skipline();
      sink.Done();
      return true;
    }
    sink.Append(cur_, run);
    room -= run;
    cur_ = const_cast<unsigned char*>(p);
    // The run reached the window end: refill and continue the same token.
    if (p == e) continue;
    ++cur_;
    // A control byte that is not white space was dropped and the token goes on.
    if (is_space(*p)) break;
  }
  sink.Done();
  return true;
}

namespace {
// Writes into the caller's buffer, which must hold the n bytes passed to ScanToken.
struct CharSink {
  char* out;
  size_t len = 0;
  void Append(const unsigned char* p, size_t k) {
    std::memcpy(out + len, p, k);
    len += k;
  }
  void Done() { out[len] = '\0'; }
};
// Appends without a NUL; std::string keeps its own.
struct StringSink {
  std::string& out;
  void Append(const unsigned char* p, size_t k) { out.append(reinterpret_cast<const char*>(p), k); }
  void Done() {}
};
}  // namespace

bool kxistream::gettoken(char* buffer, size_t n) {
  CharSink sink{buffer};
  return ScanToken(sink, n);
}

// False for negative n or when input ends first; the bytes before the end are still consumed.
bool kxistream::skip(int64_t n) {
  if (n == 0) return true;
  if (n < 0) return false;
  uint64_t left = static_cast<uint64_t>(n);
  while (left > 0) {
    if (cur_ == end_ && !Fill()) return false;
    const uint64_t k = std::min<uint64_t>(left, static_cast<uint64_t>(end_ - cur_));
    cur_ += k;
    left -= k;
  }
  return true;
}

// Numbers: the token is parsed in place when it lies whole in the buffer and
// ends at a white-space byte there (the parsers stop at white space);
// otherwise it is gathered as gettoken does.
template <class Parse>
auto kxistream::ReadNumber(Parse parse) -> decltype(parse(static_cast<const char*>(nullptr))) {
  using Value = decltype(parse(static_cast<const char*>(nullptr)));
  // An exhausted stream yields a zero value.
  if (cur_ == end_ && !Fill()) return Value{};
  const SpaceClass is_space;
  const unsigned char* p = cur_;
  // The scan stops at most kNumberToken - 1 bytes on, or at the window end.
  const unsigned char* const limit = cur_ + std::min<size_t>(static_cast<size_t>(end_ - cur_), kNumberToken - 1);
  while (p < limit && *p > 32 && !is_space(*p)) ++p;
  // Fast path: the token ends at a white-space byte inside the window and is short enough, so the
  // parser reads straight from the buffer and stops at that byte. White space at the cursor gives
  // 0 and consumes that one byte.
  if (p < end_ && p - cur_ < static_cast<ptrdiff_t>(kNumberToken - 1) && is_space(*p)) {
    const Value v = p == cur_ ? Value{} : parse(reinterpret_cast<const char*>(cur_));
    cur_ = const_cast<unsigned char*>(p) + 1;
    return v;
  }
  std::string token;
  StringSink sink{token};
  // Slow path for tokens that cross the window end or run past the limit; ScanToken applies its
  // truncation rule.
  if (!ScanToken(sink, kNumberToken)) return Value{};
  return parse(token.c_str());
}

kxistream& kxistream::operator>>(double& v) {
  v = ReadNumber(ParseDouble);
  return *this;
}
kxistream& kxistream::operator>>(float& v) {
  v = static_cast<float>(ReadNumber(ParseDouble));
  return *this;
}
kxistream& kxistream::operator>>(long& v) {
  // long reads only the 32-bit range, like int.
  v = ReadNumber(ParseInt32);
  return *this;
}
kxistream& kxistream::operator>>(int& v) {
  v = ReadNumber(ParseInt32);
  return *this;
}
kxistream& kxistream::operator>>(short& v) {
  // The 32-bit value is cut to 16 bits: "70000" becomes 4464.
  v = static_cast<short>(static_cast<uint16_t>(ReadNumber(ParseInt32)));
  return *this;
}
kxistream& kxistream::operator>>(unsigned long& v) {
  // Limited to the unsigned 32-bit range by ParseUInt32.
  v = ReadNumber(ParseUInt32);
  return *this;
}
kxistream& kxistream::operator>>(unsigned int& v) {
  v = ReadNumber(ParseUInt32);
  return *this;
}
kxistream& kxistream::operator>>(unsigned short& v) {
  // Goes through ParseInt32, so "-1" becomes 65535 and "65536" becomes 0.
  v = static_cast<unsigned short>(ReadNumber(ParseInt32));
  return *this;
}

// Appends every remaining byte of the stream, NULs included; last_count_ is the total.
kxistream& kxistream::operator>>(std::string& s) {
  s.clear();
  uint64_t total = 0;
  for (;;) {
    if (cur_ == end_ && !Fill()) break;
    const size_t k = static_cast<size_t>(end_ - cur_);
    s.append(reinterpret_cast<const char*>(cur_), k);
    cur_ = end_;
    total += k;
  }
  last_count_ = total;
  return *this;
}

kxistream& kxistream::operator>>(char& c) {
  c = static_cast<char>(get());  // -1 at the end becomes 255
  return *this;
}
kxistream& kxistream::operator>>(signed char& c) {
  c = static_cast<signed char>(get());
  return *this;
}
kxistream& kxistream::operator>>(unsigned char& c) {
  c = static_cast<unsigned char>(get());
  return *this;
}

// Consumes one byte and ignores its value: true when a byte was there.
kxistream& kxistream::operator>>(bool& b) {
  if (cur_ == end_ && !Fill()) {
    b = false;
  } else {
    ++cur_;
    b = true;
  }
  return *this;
}

kxistream& kxistream::operator>>(manipulator m) { return m(*this); }
kxistream& kxistream::operator>>(base_manipulator m) {
  m(*this);
  return *this;
}

// Copies in 4096-byte pieces until the input is done, a read gets nothing, or the output's end
// flag is set; last_count_ is the size of the last piece.
kxistream& kxistream::operator>>(kxostream& out) {
  unsigned char piece[kCopyPiece];
  uint64_t last = 0;
  while (!Exhausted() && !out.EndFlag()) {
    const size_t k = read(piece, sizeof piece);
    if (k == 0) break;
    last = k;
    out.write(piece, k);
  }
  last_count_ = last;
  return *this;
}

// ---------------------------------------------------------------- kxostream

kxostream::kxostream() { OpenBuffer(); }
// Leaves the window unopened, unlike the default constructor.
kxostream::kxostream(ClosedTag) {}
kxostream::~kxostream() = default;

bool kxostream::Open(const char*) { return false; }
void kxostream::Close() {}
// The base stream has no sink: a flush only adds the buffered bytes to offset_ and empties the
// window, and it fails once the end flag is set.
bool kxostream::Flush() {
  offset_ += cur_ - beg_;
  cur_ = beg_;
  return !end_flag_;
}

// Pending bytes are flushed and the old target closed before the new one opens; a failed Open
// leaves the stream reset.
bool kxostream::open(const char* name) {
  Flush();
  Close();
  ResetBuffer();
  if (!Open(name)) return false;
  OpenBuffer();
  return true;
}

void kxostream::close() {
  Flush();
  Close();
  ResetBuffer();
}

// Failure returns 0 even when part of data went in, and last_count_ then holds that part; null
// data writes nothing.
size_t kxostream::write(const void* data, size_t n) {
  if (data == nullptr) {
    last_count_ = 0;
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < n) {
    // A flush that leaves no room (a closed stream) counts as failed.
    if (cur_ == end_ && (!Flush() || cur_ == end_)) {
      last_count_ = done;
      return 0;
    }
    const size_t k = std::min(n - done, static_cast<size_t>(end_ - cur_));
    std::memcpy(cur_, in + done, k);
    cur_ += k;
    done += k;
  }
  last_count_ = n;
  return n;
}

size_t kxostream::write(const void* data, int64_t n) {
  if (n < 0) {
    last_count_ = 0;
    return 0;
  }
  return write(data, static_cast<size_t>(n));
}

kxostream& kxostream::put(char c) {
  // With no room after a flush, the byte is dropped without a report.
  if (cur_ == end_ && (!Flush() || cur_ == end_)) return *this;
  *cur_++ = static_cast<unsigned char>(c);
  return *this;
}
kxostream& kxostream::put(signed char c) { return put(static_cast<char>(c)); }
kxostream& kxostream::put(unsigned char c) { return put(static_cast<char>(c)); }

// Text that fits goes in with one memcpy; otherwise it goes byte by byte with flushes and stops
// without a report when no room is left.
void kxostream::PutText(const char* p, size_t n) {
  if (static_cast<size_t>(end_ - cur_) >= n) {
    std::memcpy(cur_, p, n);
    cur_ += n;
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    if (cur_ == end_ && (!Flush() || cur_ == end_)) return;
    *cur_++ = static_cast<unsigned char>(p[i]);
  }
}

namespace {
template <class T>
size_t FormatInt(char* out, size_t cap, T v) {
  // The buffers below are 32 bytes for 64-bit values (at most 20 digits and a sign), 16 for 32-bit
  // and 8 for 16-bit, so to_chars always fits.
  return static_cast<size_t>(std::to_chars(out, out + cap, v).ptr - out);
}
}  // namespace

kxostream& kxostream::operator<<(unsigned long long v) {
  char text[32];
  PutText(text, FormatInt(text, sizeof text, v));
  return *this;
}
kxostream& kxostream::operator<<(long long v) {
  char text[32];
  PutText(text, FormatInt(text, sizeof text, v));
  return *this;
}
kxostream& kxostream::operator<<(double v) {
  // Six decimals, no exponent; the largest double needs 309 integer digits.
  char text[512];
  // Example: 1.5 is written as 1.500000.
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
  PutText(text, static_cast<size_t>(r.ptr - text));
  return *this;
}
kxostream& kxostream::operator<<(float v) { return *this << static_cast<double>(v); }
kxostream& kxostream::operator<<(unsigned long v) {
  char text[32];
  PutText(text, FormatInt(text, sizeof text, v));
  return *this;
}
kxostream& kxostream::operator<<(long v) {
  char text[32];
  PutText(text, FormatInt(text, sizeof text, v));
  return *this;
}
kxostream& kxostream::operator<<(unsigned int v) {
  char text[16];
  PutText(text, FormatInt(text, sizeof text, v));
  return *this;
}
kxostream& kxostream::operator<<(int v) {
  char text[16];
  PutText(text, FormatInt(text, sizeof text, v));
  return *this;
}
kxostream& kxostream::operator<<(unsigned short v) {
  char text[8];
  PutText(text, FormatInt(text, sizeof text, v));
  return *this;
}
kxostream& kxostream::operator<<(short v) {
  char text[8];
  PutText(text, FormatInt(text, sizeof text, v));
  return *this;
}

// Written as the character 0 or 1.
kxostream& kxostream::operator<<(bool v) { return put(static_cast<char>('0' + (v ? 1 : 0))); }

kxostream& kxostream::operator<<(const std::string& s) {
  // Writes s up to its first NUL byte.
  write(s.c_str(), std::strlen(s.c_str()));
  return *this;
}
kxostream& kxostream::operator<<(const char* s) {
  // A null pointer writes nothing.
  if (s != nullptr) write(s, std::strlen(s));
  return *this;
}
kxostream& kxostream::operator<<(const signed char* s) { return *this << reinterpret_cast<const char*>(s); }
kxostream& kxostream::operator<<(const unsigned char* s) { return *this << reinterpret_cast<const char*>(s); }

kxostream& kxostream::operator<<(manipulator m) { return m(*this); }
kxostream& kxostream::operator<<(base_manipulator m) {
  m(*this);
  return *this;
}

kxostream& kxostream::operator<<(kxistream& in) {
  in >> *this;
  return *this;
}

kxostream& kxendl(kxostream& os) {
  // A line feed and then a flush, so the text reaches the sink at once.
  os.put('\n');
  os.Flush();
  return os;
}
kxostream& kxends(kxostream& os) { return os.put('\0'); }
kxostream& kxflush(kxostream& os) {
  os.Flush();
  return os;
}

// ---------------------------------------------------------------- kxisstream

kxisstream::kxisstream() = default;
kxisstream::~kxisstream() { delete[] owned_; }

// The position is the cursor's offset in the block.
uint64_t kxisstream::tell() { return static_cast<uint64_t>(cur_ - beg_); }
bool kxisstream::Open(const char*) { return false; }
bool kxisstream::Close() { return true; }
// The block is the whole input, so nothing is ever refilled.
bool kxisstream::Fill() {
  cur_ = end_;
  end_flag_ = true;
  return false;
}
void kxisstream::Finish() {}

// Any earlier block is released first. With copy false the stream reads the caller's memory in
// place, so that memory must stay valid while the stream reads; null data or n = 0 leaves the
// stream empty and returns false.
bool kxisstream::open(const void* data, size_t n, bool copy) {
  reset();
  if (data == nullptr || n == 0) return false;
  if (copy) {
    owned_ = new unsigned char[n];
    std::memcpy(owned_, data, n);
    beg_ = owned_;
  } else {
    beg_ = static_cast<unsigned char*>(const_cast<void*>(data));
  }
  cur_ = beg_;
  end_ = beg_ + n;
  size_ = n;
  size_known_ = true;
  return true;  // the end flag stays set: every byte is already buffered
}

void kxisstream::reset() {
  Finish();
  delete[] owned_;
  owned_ = nullptr;
  ResetBuffer();
}

// ---------------------------------------------------------------- kxosstream

kxosstream::kxosstream() = default;
kxosstream::~kxosstream() = default;

// Opening by name is not supported: it only reopens the window and reports false.
bool kxosstream::Open(const char*) {
  OpenBuffer();
  return false;
}
void kxosstream::Close() {}
// Moves the window's bytes onto data_ and never fails.
bool kxosstream::Flush() {
  data_.append(reinterpret_cast<const char*>(beg_), static_cast<size_t>(cur_ - beg_));
  offset_ += cur_ - beg_;
  cur_ = beg_;
  return true;
}
// Swapping with an empty string releases its memory, which clearing alone need not do.
void kxosstream::Finish() { std::string().swap(data_); }

// Flushes first so the copy includes bytes still in the window.
std::string kxosstream::str() {
  Flush();
  return data_;
}

// Drops the collected output and the buffered bytes, then reopens the window.
void kxosstream::clear() {
  std::string().swap(data_);
  offset_ = 0;
  size_ = 0;
  size_known_ = false;
  cur_ = beg_;
  OpenBuffer();
}

// ---------------------------------------------------------------- scratch

size_t KxStackAllocLimit() { return 4096; }

KxScratchBuffer::KxScratchBuffer(size_t n) : size_(n) {
  // Rejects sizes whose sum with the header would overflow size_t.
  if (n > SIZE_MAX - kHeader) throw std::bad_alloc();
  // Requests that fit within KxStackAllocLimit together with the header use the inline storage;
  // larger ones get a heap array owned by heap_.
  if (n + kHeader <= KxStackAllocLimit()) {
    ptr_ = inline_;
  } else {
    heap_.reset(new unsigned char[n]);
    ptr_ = heap_.get();
  }
}

}  // namespace KxPlatform
