/*
 * Keeps a bit set of up to INT_MAX bits: 32 bits or fewer sit in one word inside the object,
 * larger sets in a heap array of 32-bit words, and size_ tells which union member is live. Resize
 * alone moves storage between the two forms and re-clears the bits a shrink drops; SetSize,
 * TrySetSize, SetBit, ClearBit and FromHexView check the limit and then call it. Count, FirstBit,
 * NextBit and operator== read whole words, so they rely on every bit at or above the size staying
 * 0. ToHex and FromHexView map bits to hex digits four at a time, with a trailing layout letter.
 */
#include "system/bit_vector.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "system/error_handler.h"

namespace KxSystem {

namespace {

constexpr const char kTooLarge[] = "Max size for an KxBitVector is INT_MAX";

// Word count of the storage for n bits, matching WordCount: inline storage counts as one word even
// for 0 bits. Example: n = 32 gives 1, n = 33 gives (33 + 31) / 32 = 2.
constexpr size_t WordsFor(uint64_t n) { return n > 32 ? static_cast<size_t>((n + 31) / 32) : 1; }

// Hex digit value, or -1 for any other character.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// size_ picks the live union member; a heap source gets its own array of WordsFor(size_) words, so
// later writes to either vector do not reach the other.
KxBitVector::KxBitVector(const KxBitVector& other) : size_(other.size_) {
  if (size_ > 32) {
    const size_t n = WordsFor(size_);
    heap_ = new uint32_t[n];
    std::memcpy(heap_, other.heap_, n * sizeof(uint32_t));
  } else {
    inline_ = other.inline_;
  }
}

// Takes the heap pointer or the inline word. Writing inline_ = 0 overwrites the pointer in other's
// union, and size_ = 0 makes other an empty inline vector, so its destructor frees nothing.
KxBitVector::KxBitVector(KxBitVector&& other) noexcept : size_(other.size_) {
  if (size_ > 32) heap_ = other.heap_;
  else inline_ = other.inline_;
  other.inline_ = 0;
  other.size_ = 0;
}

KxBitVector& KxBitVector::operator=(const KxBitVector& other) {
  if (this == &other) return *this;
  uint32_t* fresh = nullptr;
  if (other.size_ > 32) {  // allocate before touching this, for exception safety
    const size_t n = WordsFor(other.size_);
    fresh = new uint32_t[n];
    std::memcpy(fresh, other.heap_, n * sizeof(uint32_t));
  }
  if (size_ > 32) delete[] heap_;
  size_ = other.size_;
  if (fresh) heap_ = fresh;
  else inline_ = other.inline_;
  return *this;
}

KxBitVector& KxBitVector::operator=(KxBitVector&& other) noexcept {
  if (this == &other) return *this;
  // Only a heap vector owns an array; for 32 bits or fewer the union holds bits, not a pointer.
  if (size_ > 32) delete[] heap_;
  size_ = other.size_;
  if (size_ > 32) heap_ = other.heap_;
  else inline_ = other.inline_;
  other.inline_ = 0;
  other.size_ = 0;
  return *this;
}

KxBitVector::~KxBitVector() {
  if (size_ > 32) delete[] heap_;
}

void KxBitVector::Resize(uint64_t n) {
  const uint64_t old = size_;
  if (n <= 32) {
    if (old > 32) {
      // Heap to inline: word 0 holds bits 0 to 31, the only ones a size of at most 32 can keep;
      // any at or above n are masked by the shrink step below.
      const uint32_t first = heap_[0];
      delete[] heap_;
      inline_ = first;
    }
  } else {
    const size_t words = WordsFor(n);
    if (old <= 32) {
      // Value-initialised with (), so every word past the copied inline word is 0 and the new bits
      // start clear.
      uint32_t* fresh = new uint32_t[words]();
      fresh[0] = inline_;
      heap_ = fresh;
    } else if (words != WordsFor(old)) {
      uint32_t* fresh = new uint32_t[words]();
      std::memcpy(fresh, heap_, std::min(words, WordsFor(old)) * sizeof(uint32_t));
      delete[] heap_;
      heap_ = fresh;
    }
  }
  size_ = n;
  if (n < old) {
    // Keep the invariant: nothing set at or above the size.
    uint8_t* bytes = Bytes();
    const size_t total = WordCount() * sizeof(uint32_t);
    // Example: shrinking to n = 70 leaves 3 words, total = 12 and whole = 9; bytes 9 to 11 are
    // zeroed, then 70 % 8 = 6 masks byte 8 with 0x3F, so only bits 64 to 69 remain in it.
    const size_t whole = static_cast<size_t>((n + 7) / 8);
    if (whole < total) std::memset(bytes + whole, 0, total - whole);
    if (n % 8) bytes[n / 8] &= static_cast<uint8_t>((1u << (n % 8)) - 1);
  }
}

void KxBitVector::SetSize(uint32_t n) {
  // n is 32-bit, so this rejects 2147483648 to 4294967295; the return is reached only when the
  // error handler lets the call come back.
  if (n > kMaxSize) {
    KxErrorHandler::Error(KxGlobalErrorHandler, "%s", kTooLarge);
    return;
  }
  Resize(n);
}

bool KxBitVector::TrySetSize(uint64_t n) {
  if (n > kMaxSize) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", kTooLarge);
    return false;
  }
  Resize(n);
  return true;
}

void KxBitVector::SetBit(uint64_t i) {
  if (i >= size_) {
    // Also rejects i = kMaxSize, because growing to i + 1 bits would pass the limit.
    if (i >= kMaxSize) {
      KxErrorHandler::Error(KxGlobalErrorHandler, "%s", kTooLarge);
      return;
    }
    Resize(i + 1);
  }
  Words()[i >> 5] |= 1u << (i & 31);
}

void KxBitVector::ClearBit(uint64_t i) {
  if (i >= size_) {
    if (i >= kMaxSize) {
      KxErrorHandler::Error(KxGlobalErrorHandler, "%s", kTooLarge);
      return;
    }
    Resize(i + 1);  // the new bit is already clear
    return;
  }
  Words()[i >> 5] &= ~(1u << (i & 31));
}

void KxBitVector::ClearAll() {
  std::memset(Words(), 0, WordCount() * sizeof(uint32_t));
}

int KxBitVector::Count() const {
  const uint32_t* w = Words();
  const size_t n = WordCount();
  int total = 0;
  // A whole-word popcount is right only because bits at or above the size are 0.
  for (size_t k = 0; k < n; ++k) total += std::popcount(w[k]);
  return total;
}

int KxBitVector::FirstBit() const {
  const uint32_t* w = Words();
  const size_t n = WordCount();
  for (size_t k = 0; k < n; ++k)
    if (w[k]) return static_cast<int>(k * 32 + std::countr_zero(w[k]));
  return -1;
}

int KxBitVector::NextBit(uint32_t i) const {
  if (i >= size_) return -1;
  const uint64_t start = static_cast<uint64_t>(i) + 1;
  const uint32_t* w = Words();
  const size_t n = WordCount();
  size_t k = static_cast<size_t>(start >> 5);
  // With i = size - 1 on a word boundary, start lies past the storage. Example: size 32, i = 31
  // gives start 32, k = 1 and n = 1.
  if (k >= n) return -1;
  // Masks off the bits below start in its word; start & 31 = 0 keeps the whole word.
  uint32_t word = w[k] & (~0u << (start & 31));
  while (true) {
    if (word) return static_cast<int>(k * 32 + std::countr_zero(word));
    if (++k >= n) return -1;
    word = w[k];
  }
}

bool KxBitVector::operator==(const KxBitVector& other) const {
  // Equal sizes give equal word counts, so one memcmp length covers both; bytes above the size
  // compare equal because both sides keep them 0.
  return size_ == other.size_ &&
         std::memcmp(Words(), other.Words(), WordCount() * sizeof(uint32_t)) == 0;
}

void KxBitVector::ToBoolVector(std::vector<bool>& v) const {
  v.resize(static_cast<size_t>(size_));
  const uint32_t* w = Words();
  for (uint64_t i = 0; i < size_; ++i) v[static_cast<size_t>(i)] = (w[i >> 5] >> (i & 31)) & 1u;
}

std::string KxBitVector::ToHex(const std::vector<bool>& bits, uint32_t lineLength) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const size_t n = bits.size();
  const size_t rem = n % 4;
  // Example: 5 bits give rem = 1 and digits = 2; bits 1,0,0,0,1 become "1", "1", then 'J' - 1 =
  // 'I'.
  const size_t digits = n / 4 + (rem ? 1 : 0);
  std::string out;
  out.reserve(digits + 1 + (lineLength ? digits / lineLength : 0));
  uint32_t onLine = 0;
  auto breakLine = [&] {
    if (lineLength && onLine == lineLength) {
      out.push_back('\n');
      onLine = 0;
    }
  };
  for (size_t d = 0; d < digits; ++d) {
    unsigned v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const size_t i = d * 4 + k;
      // Bit d * 4 + k has weight 1 << k; positions past n count as 0 in the last digit.
      if (i < n && bits[i]) v |= 1u << k;
    }
    breakLine();
    out.push_back(kDigits[v]);
    ++onLine;
  }
  breakLine();
  out.push_back(static_cast<char>('J' - rem));
  return out;
}

void KxBitVector::ToString(std::string& out) const {
  std::vector<bool> bits;
  ToBoolVector(bits);
  out = ToHex(bits, 0);
}

bool KxBitVector::FromHexView(const char* text, size_t length) {
  if (length == 0) return true;
  const char last = text[length - 1];
  bool forward = false;
  bool letter = true;
  unsigned padding = 0;
  if (last >= 'G' && last <= 'J') {
    forward = true;
    padding = (last - 'G' + 1) % 4;  // G 1, H 2, I 3, J 0
  } else if (last >= 'K' && last <= 'N') {
    padding = (last - 'K' + 1) % 4;  // K 1, L 2, M 3, N 0
  } else {
    letter = false;
  }
  const size_t body = letter ? length - 1 : length;
  if (static_cast<uint64_t>(body) * 4 > kMaxSize) {
    // Hex text may come from outside; it must not end the process.
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", kTooLarge);
    return false;
  }
  // Sized for the most the body can give, then cleared; skipped characters only lower the decoded
  // count, which the final Resize trims.
  Resize(static_cast<uint64_t>(body) * 4);
  ClearAll();
  uint8_t* bytes = Bytes();
  uint64_t decoded = 0;
  for (size_t k = 0; k < body; ++k) {
    // Reverse layouts read from the body's last character, so that digit fills bits 0 to 3.
    const int v = HexValue(text[forward ? k : body - 1 - k]);
    if (v < 0) continue;
    // decoded is a multiple of 4, so a digit never straddles two bytes.
    bytes[decoded / 8] |= static_cast<uint8_t>(v << (decoded % 8));
    decoded += 4;
  }
  // Example: "H" has body 0, decoded 0 and padding 2, so it fails with size 0; "xyH" fails the
  // same way with size 8.
  if (padding > decoded) {
    ClearAll();
    return false;
  }
  // Shrinking by the padding clears those bits, so padding written as 1 is dropped: "FFG" decodes
  // 8 bits, drops 1 and leaves 7 set.
  Resize(decoded - padding);
  return true;
}

bool KxBitVector::FromHex(const std::string& text) { return FromHexView(text.data(), text.size()); }

void KxBitVector::FromHex(const char* text) {
  // Null is ignored, and the bool result is not passed on.
  if (text) FromHexView(text, std::strlen(text));
}

// Example: v = 0x80 has 56 leading zeros in 64 bits, giving 7; v = 0 would give 64, so it is
// handled first.
int KxHighestBit(uint64_t v) { return v ? 63 - std::countl_zero(v) : -1; }

}  // namespace KxSystem
