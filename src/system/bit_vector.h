#pragma once
// Fixed-length bit sets (screens, element sets, deletion marks) and their
// hexadecimal text form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KxSystem {

// Bit i is bit i % 32 of 32-bit word i / 32, which on the (little-endian)
// host is bit i % 8 of byte i / 8 of the storage.  Up to 32 bits live inside
// the object; more live in a heap array of ceil(size / 32) words.  Every bit
// at or above the size is kept 0, which counting, scanning and comparing rely
// on.  A default vector has 0 bits.  Copies are independent.
class KxBitVector {
 public:
  static constexpr uint64_t kMaxSize = 2147483647;  // INT_MAX

  KxBitVector() = default;
  // A vector of n clear bits (SetSize rules).
  explicit KxBitVector(uint32_t n) { SetSize(n); }
  KxBitVector(const KxBitVector& other);
  KxBitVector(KxBitVector&& other) noexcept;
  KxBitVector& operator=(const KxBitVector& other);
  KxBitVector& operator=(KxBitVector&& other) noexcept;
  virtual ~KxBitVector();

  // Resizes to n bits, keeping the bits below min(n, old size); new bits are
  // clear and bits dropped by a shrink do not come back on a later growth.
  // n above INT_MAX is a program error: "Max size for an KxBitVector is
  // INT_MAX" at error level (which ends the process), vector unchanged.
  void SetSize(uint32_t n);

  // The same resize for sizes taken from data: n above INT_MAX warns "Max
  // size for an KxBitVector is INT_MAX" and returns false with the vector
  // unchanged.  Check the payload first with StorageBytes(n).
  [[nodiscard]] bool TrySetSize(uint64_t n);

  // Bytes of storage that n bits occupy (4 * ceil(n / 32)); what a stored
  // vector of n bits must supply.
  static constexpr uint64_t StorageBytes(uint64_t n) { return 4 * ((n + 31) / 32); }

  uint64_t GetSize() const { return size_; }
  // Number of 32-bit words in the storage (1 while the bits are inline).
  size_t WordCount() const { return size_ > 32 ? static_cast<size_t>((size_ + 31) / 32) : 1; }
  // The storage words, in bit order.  Writers through Words() must keep the
  // bits at or above the size clear.
  uint32_t* Words() { return size_ > 32 ? heap_ : &inline_; }
  const uint32_t* Words() const { return size_ > 32 ? heap_ : &inline_; }

  // Bit i; false at or beyond the size.
  bool IsSet(uint64_t i) const { return i < size_ && ((Words()[i >> 5] >> (i & 31)) & 1u); }
  // Set or clear bit i; a bit at or beyond the size first grows the vector to
  // i + 1 bits (SetSize rules, so i at or above INT_MAX is a program error).
  void SetBit(uint64_t i);
  void ClearBit(uint64_t i);
  // Clears every bit; the size stays.
  void ClearAll();

  // Number of set bits.
  int Count() const;
  // Lowest set bit, -1 when none.
  int FirstBit() const;
  // Lowest set bit above i; -1 when i >= size or there is none.
  int NextBit(uint32_t i) const;

  // Same size and same bits.
  bool operator==(const KxBitVector& other) const;

  // v becomes size bools, one per bit.
  void ToBoolVector(std::vector<bool>& v) const;

  // Hexadecimal text of `bits`: one upper-case digit per four bits from bit 0
  // (the first bit of a group has the value 1), one more digit for 1-3
  // remaining bits, then the letter "J" minus the remainder ("J", "I", "H",
  // "G").  lineLength > 0 puts a line feed before any digit or the letter
  // once that many digits stand on the current line.
  static std::string ToHex(const std::vector<bool>& bits, uint32_t lineLength);
  // out becomes ToHex of this vector without line breaks.
  void ToString(std::string& out) const;

  // Parses the hexadecimal text.  The last character chooses the layout:
  // "G"-"J" digits in text order with 1, 2, 3, 0 padding bits, "K"-"N"
  // reverse order with 1, 2, 3, 0 padding bits, anything else a plain
  // hexadecimal number (reverse order, no letter, no padding).  Characters
  // other than hex digits are skipped.  An empty text is true and changes
  // nothing.  More padding than decoded bits clears every bit and returns
  // false; a text too long for INT_MAX bits warns "Max size for an
  // KxBitVector is INT_MAX" and returns false with the vector unchanged.
  bool FromHex(const std::string& text);
  // The same for a NUL-terminated text (null reads as empty).
  void FromHex(const char* text);

 private:
  bool FromHexView(const char* text, size_t length);
  void Resize(uint64_t n);  // n <= kMaxSize
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(Words()); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(Words()); }

  union {
    uint32_t inline_ = 0;  // size <= 32
    uint32_t* heap_;       // size > 32: ceil(size / 32) words
  };
  uint64_t size_ = 0;
};

// Index of the highest set bit of v (bit length minus one); -1 for 0.
int KxHighestBit(uint64_t v);

}  // namespace KxSystem
