#pragma once
// Canonical Huffman coding of numeric values (float, double, half float),
// used for the compressed torsion records. The encoder writes a
// self-describing dictionary followed by one code per value; the decoder
// reads the dictionary and turns the following bits back into values.
//
// Dictionary: the longest code length L (length encoding of the binary
// format); for k = 1..L the number of codes of length k in a bit field just
// wide enough for the codes of that length still free; one order-flag bit
// (1: values little-endian); zero padding to a byte boundary; then the
// values, longest codes first, ascending within a length.
#include <cstdint>
#include <map>
#include <vector>

#include "chem/records/compression/bit_stream.h"
#include "system/half_float.h"

namespace KxChem {

// Numeric order; NaN, which has no place in it, sorts after every number
// and all NaNs count as one value.
template <class V>
struct KxHuffmanLess {
  bool operator()(const V& a, const V& b) const {
    const double x = static_cast<double>(static_cast<std::conditional_t<sizeof(V) == 2, float, V>>(a));
    const double y = static_cast<double>(static_cast<std::conditional_t<sizeof(V) == 2, float, V>>(b));
    if (y != y) return x == x;
    return x < y;
  }
};

// How often each distinct value occurs, in ascending value order.
template <class V>
using KxHuffmanFrequencies = std::map<V, uint32_t, KxHuffmanLess<V>>;

struct KxHuffmanCode {
  uint64_t aligned = 0;  // code shifted left by (longest length - length)
  uint64_t code = 0;
  uint64_t length = 0;
};

template <class V>
class KxHuffmanEncoder {
 public:
  // Builds the code and writes the dictionary at the stream's cursor. On a
  // refused table or a dictionary that cannot be written the encoder has no
  // codes (a warning says why), so every Encode fails.
  KxHuffmanEncoder(KxPlatform::kxostream& out, const KxHuffmanFrequencies<V>& frequencies);
  // Flushes the last partial byte of the code stream.
  ~KxHuffmanEncoder() = default;

  bool Encode(const V& value);
  // The code of `value`, or null.
  const KxHuffmanCode* Find(const V& value) const {
    const auto it = codes_.find(value);
    return it == codes_.end() ? nullptr : &it->second;
  }
  // Everything the stream held up to the dictionary's end plus the bytes
  // the codes of all counted values take; 0 (with a warning) when a value
  // has no code.
  uint64_t GetCompressedSize(const KxHuffmanFrequencies<V>& frequencies) const;
  // Writes the last partial byte; the stream can take whole bytes again.
  bool End() { return bits_.Flush(); }
  KxBitOStream& Bits() { return bits_; }

 private:
  KxBitOStream bits_;
  std::map<V, KxHuffmanCode, KxHuffmanLess<V>> codes_;
  uint64_t dictionaryEnd_ = 0;
};

template <class V>
class KxHuffmanDecoder {
 public:
  // Reads the dictionary at the stream's cursor; an unreadable one gives
  // the warning "Unable to read the compression dictionary" and a decoder
  // whose every Decode fails.
  explicit KxHuffmanDecoder(KxPlatform::kxistream& in);

  // The next value; false when no bit is left. Holds up to the longest
  // code length of bits read ahead.
  bool Decode(V& value);
  bool Valid() const { return !table_.empty(); }
  // Stream offset where the code stream starts (just after the dictionary).
  uint64_t CodeStart() const { return codeStart_; }
  // Sum of the lengths of the codes decoded so far: the code stream ends
  // ceil(bits / 8) bytes after its start, whatever was read ahead.
  uint64_t BitsDecoded() const { return bitsDecoded_; }

 private:
  struct Entry {
    V value;
    KxHuffmanCode code;
  };
  bool ReadDictionary(KxPlatform::kxistream& in);

  KxBitIStream bits_;
  std::vector<Entry> table_;
  uint64_t window_ = 0;
  uint64_t windowCount_ = 0;
  uint64_t longest_ = ~uint64_t{0};
  uint64_t codeStart_ = 0;
  uint64_t bitsDecoded_ = 0;
};

extern template class KxHuffmanEncoder<float>;
extern template class KxHuffmanEncoder<double>;
extern template class KxHuffmanEncoder<KxPlatform::KxHalfFloat>;
extern template class KxHuffmanDecoder<float>;
extern template class KxHuffmanDecoder<double>;
extern template class KxHuffmanDecoder<KxPlatform::KxHalfFloat>;

}  // namespace KxChem
