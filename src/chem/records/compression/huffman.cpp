/*
 * Builds canonical Huffman codes for float, double and half-float values and carries them through
 * a bit stream. The encoder builds a Huffman tree from a value-to-count map and keeps only the
 * code lengths. It writes those lengths and the values as a dictionary, then assigns canonical
 * codes with the same routine the decoder runs after reading the dictionary back, so both sides
 * derive identical codes from lengths and order alone. Encode writes each code into the bit
 * stream. Decode keeps a window as wide as the longest code and finds the entry by comparing
 * left-aligned codes. ValueTraits supplies the raw bytes of each value type.
 */
#include "chem/records/compression/huffman.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <queue>
#include <string>

#include "binaryio/binary_framing.h"
#include "system/error_handler.h"
#include "system/number_text.h"

namespace KxChem {

using KxPlatform::KxHalfFloat;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Raw little-endian bytes of a value and its text in warnings.
template <class V>
struct ValueTraits;
template <>
struct ValueTraits<float> {
  using Raw = uint32_t;
  // The raw bit pattern, not the numeric value, goes into the dictionary, so every bit of a value
  // survives a round trip, NaN payloads included.
  static Raw ToRaw(float v) { return std::bit_cast<Raw>(v); }
  static float FromRaw(Raw r) { return std::bit_cast<float>(r); }
  static double AsDouble(float v) { return v; }
  // Digits after the point when a value is named in a warning; a float 1 prints as 1.000000.
  static constexpr unsigned kDecimals = 6;
};
template <>
struct ValueTraits<double> {
  using Raw = uint64_t;
  static Raw ToRaw(double v) { return std::bit_cast<Raw>(v); }
  static double FromRaw(Raw r) { return std::bit_cast<double>(r); }
  static double AsDouble(double v) { return v; }
  static constexpr unsigned kDecimals = 12;
};
template <>
struct ValueTraits<KxHalfFloat> {
  using Raw = uint16_t;
  static Raw ToRaw(KxHalfFloat v) { return v.Bits(); }
  static KxHalfFloat FromRaw(Raw r) { return KxHalfFloat::FromBits(r); }
  static double AsDouble(KxHalfFloat v) { return v.ToFloat(); }
  static constexpr unsigned kDecimals = 3;
};

template <class Raw>
void StoreLittle(Raw r, unsigned char* out) {
  // Byte i takes bits 8i to 8i+7, so the lowest byte comes first whatever the host byte order.
  for (size_t i = 0; i < sizeof(Raw); ++i) out[i] = static_cast<unsigned char>(r >> (8 * i));
}
template <class Raw>
Raw LoadBytes(const unsigned char* in, bool little) {
  Raw r = 0;
  for (size_t i = 0; i < sizeof(Raw); ++i) {
    // When little is false the last byte read becomes the lowest one, which reads big-endian data;
    // for a 4-byte raw value, byte 3 gives bits 0 to 7.
    const size_t at = little ? i : sizeof(Raw) - 1 - i;
    r = static_cast<Raw>(r | static_cast<Raw>(static_cast<Raw>(in[at]) << (8 * i)));
  }
  return r;
}

// Number of bits needed to hold v: 0 for 0, 2 for 3, 3 for 4.
uint64_t SignificantBits(uint64_t v) { return static_cast<uint64_t>(std::bit_width(v)); }

// Gives codes to entries already in canonical order (length descending).
template <class Entry>
void AssignCanonical(std::vector<Entry>& table, KxHuffmanCode Entry::*field) {
  if (table.empty()) return;
  const uint64_t longest = (table.front().*field).length;
  uint64_t base = 0, count = 0, current = longest;
  for (Entry& e : table) {
    KxHuffmanCode& c = e.*field;
    if (c.length != current) {
      // When the length drops, the next unused code of the old length (base + count) is shifted
      // right by the difference to become the first code of the new length. For lengths 3, 3, 2, 1
      // the codes are 000 and 001, then (0+2)>>1 = 1 gives 01, then (1+1)>>1 = 1 gives 1.
      base = (base + count) >> (current - c.length);
      current = c.length;
      count = 0;
    }
    c.code = base + count;
    // aligned pads each code to the longest length so the decoder can compare codes of different
    // lengths; in the example the aligned values are 0, 1, 2 and 4, rising in table order.
    c.aligned = c.code << (longest - c.length);
    ++count;
  }
}

template <class V>
struct TableEntry {
  V value;
  KxHuffmanCode code;
};

// Code lengths from the Huffman tree of the counts, in canonical order.
// Empty (after the warnings) when no tree can be built.
template <class V>
std::vector<TableEntry<V>> BuildCodeTable(const KxHuffmanFrequencies<V>& frequencies) {
  std::vector<TableEntry<V>> table;
  if (frequencies.empty()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "No frequencies given to KxHuffmanEncoder, no way to generate an encoding");
    return table;
  }
  struct Node {
    uint32_t weight;
    int32_t left, right;  // -1 in a leaf
  };
  const size_t n = frequencies.size();
  // One store sized for the whole tree, so nodes never move; the node's
  // place is also its age, which breaks ties between equal weights.
  std::vector<Node> nodes;
  nodes.reserve(2 * n - 1);
  std::vector<V> leafValues;
  leafValues.reserve(n);
  for (const auto& [value, count] : frequencies) {
    // One zero count rejects the whole table, not just that value, and the table comes back empty.
    if (count == 0) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Frequency of zero given to KxHuffmanEncoder, a zero frequency doesn't make sense");
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Failed to generate a Huffman tree, unable to initialize a Huffman encoder");
      return table;
    }
    nodes.push_back({count, -1, -1});
    leafValues.push_back(value);
  }
  // later(a, b) is true when a should leave the queue after b: it is heavier, or it has equal
  // weight and a higher index. The top is therefore the lightest node, the oldest among equals, so
  // leaves of equal count pop in ascending value order.
  auto later = [&nodes](int32_t a, int32_t b) {
    const Node& x = nodes[static_cast<size_t>(a)];
    const Node& y = nodes[static_cast<size_t>(b)];
    return x.weight != y.weight ? x.weight > y.weight : a > b;
  };
  std::priority_queue<int32_t, std::vector<int32_t>, decltype(later)> queue(later);
  for (size_t i = 0; i < n; ++i) queue.push(static_cast<int32_t>(i));
  while (queue.size() > 1) {
    const int32_t a = queue.top();
    queue.pop();
    const int32_t b = queue.top();
    queue.pop();
    // The first node popped becomes the left child. For counts 5, 3, 1, 1 of values 10, 20, 30,
    // 40, the merges are 30+40 = 2, then that node with 20 = 5, then 10 (older) with that node =
    // 10, giving depths 1, 2, 3, 3.
    nodes.push_back({nodes[static_cast<size_t>(a)].weight + nodes[static_cast<size_t>(b)].weight, a, b});
    queue.push(static_cast<int32_t>(nodes.size() - 1));
  }
  // Leaf depths; a lone value still takes one bit.
  std::vector<uint64_t> depth(nodes.size(), 0);
  // Inner nodes are created after their children, so walking down from the root (the last index)
  // gives each parent its depth before its children read it.
  for (size_t i = nodes.size(); i-- > n;) {
    depth[static_cast<size_t>(nodes[i].left)] = depth[i] + 1;
    depth[static_cast<size_t>(nodes[i].right)] = depth[i] + 1;
  }
  table.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    TableEntry<V> e{leafValues[i], {}};
    e.code.length = std::max<uint64_t>(depth[i], 1);
    table.push_back(e);
  }
  // Leaves were made in ascending value order, so a stable sort by length
  // gives length descending, value ascending.
  std::stable_sort(table.begin(), table.end(),
                   [](const TableEntry<V>& a, const TableEntry<V>& b) { return a.code.length > b.code.length; });
  return table;
}

template <class V>
bool WriteDictionary(KxPlatform::kxostream& out, const std::vector<TableEntry<V>>& table) {
  // Precondition: table is non-empty; the constructor only calls this after BuildCodeTable
  // returned entries.
  const uint64_t longest = table.front().code.length;
  KxSystem::KxBWriteDataLength64(out, longest);
  std::vector<uint64_t> counts(longest + 1, 0);
  for (const TableEntry<V>& e : table) ++counts[e.code.length];
  bool ok = true;
  {
    KxBitOStream bits(out);
    // free counts the unused codes of length k: two at length 1, and each one left unused splits
    // into two at the next length. For lengths 1, 2, 3, 3 the counts 1, 1, 2 are written with free
    // at 2, 2, 2, each in bit_width(3) = 2 bits.
    uint64_t free = 2;
    for (uint64_t k = 1; ok && k <= longest; ++k) {
      ok = bits.WriteBits(counts[k], SignificantBits(free + 1));
      free = 2 * (free - counts[k]);
    }
    // The flag bit 1 declares the values that follow as little-endian, matching StoreLittle.
    if (ok) ok = bits.WriteBits(1, 1);
    // Flush runs even after a failed write, padding the partial byte before whole value bytes
    // follow; the result combines both outcomes.
    ok = bits.Flush() && ok;
  }
  using Traits = ValueTraits<V>;
  for (size_t i = 0; ok && i < table.size(); ++i) {
    unsigned char bytes[sizeof(typename Traits::Raw)];
    // Values go out in table order, length descending and value ascending, which is the order
    // ReadDictionary rebuilds from the counts.
    StoreLittle(Traits::ToRaw(table[i].value), bytes);
    ok = out.write(bytes, sizeof bytes) == sizeof bytes;
  }
  return ok;
}

}  // namespace

template <class V>
KxHuffmanEncoder<V>::KxHuffmanEncoder(KxPlatform::kxostream& out, const KxHuffmanFrequencies<V>& frequencies)
    : bits_(out) {
  // An empty table means a warning was already given; codes_ stays empty, so every Encode and
  // GetCompressedSize lookup finds nothing.
  std::vector<TableEntry<V>> table = BuildCodeTable(frequencies);
  if (table.empty()) return;
  if (!WriteDictionary(out, table)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to write the compression dictionary");
    return;
  }
  // This offset includes whatever the stream held before the dictionary and is the base that
  // GetCompressedSize adds to.
  dictionaryEnd_ = out.tell();
  // Codes are assigned only after writing, because the dictionary carries just the lengths and the
  // order.
  AssignCanonical(table, &TableEntry<V>::code);
  for (const TableEntry<V>& e : table) codes_.emplace(e.value, e.code);
}

template <class V>
bool KxHuffmanEncoder<V>::Encode(const V& value) {
  const KxHuffmanCode* c = Find(value);
  // An unknown value writes nothing and returns false.
  return c && bits_.WriteBits(c->code, c->length);
}

template <class V>
uint64_t KxHuffmanEncoder<V>::GetCompressedSize(const KxHuffmanFrequencies<V>& frequencies) const {
  uint64_t bits = 0;
  for (const auto& [value, count] : frequencies) {
    const KxHuffmanCode* c = Find(value);
    if (!c) {
      std::string text;
      if (!KxSystem::KxFormatNumberDefault(ValueTraits<V>::AsDouble(value), text, 'f', ValueTraits<V>::kDecimals))
        text.clear();
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Unable to calculate compressed size since '%s' is not in the dictionary", text.c_str());
      return 0;
    }
    // Count times code length; counts 5, 3, 1, 1 with lengths 1, 2, 3, 3 give 17 bits.
    bits += count * c->length;
  }
  // Bits round up to whole bytes: 17 bits take 3, so an 18-byte dictionary gives 21.
  return dictionaryEnd_ + (bits + 7) / 8;
}

template <class V>
KxHuffmanDecoder<V>::KxHuffmanDecoder(KxPlatform::kxistream& in) : bits_(in) {
  if (!ReadDictionary(in)) {
    // Entries read before the failure are dropped so that Valid reports false.
    table_.clear();
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to read the compression dictionary");
    return;
  }
  std::vector<TableEntry<V>> view;  // canonical codes use the shared routine
  view.reserve(table_.size());
  for (const Entry& e : table_) view.push_back({e.value, e.code});
  AssignCanonical(view, &TableEntry<V>::code);
  // view was filled in table_ order, so index i names the same entry in both.
  for (size_t i = 0; i < table_.size(); ++i) table_[i].code = view[i].code;
  // The first entry carries the longest code; ReadDictionary only succeeds when its length equals
  // the declared longest.
  longest_ = table_.front().code.length;
  codeStart_ = in.tell();
}

template <class V>
bool KxHuffmanDecoder<V>::ReadDictionary(KxPlatform::kxistream& in) {
  uint64_t longest = 0;
  // A longest length of 0 would describe no codes and is refused.
  if (!KxSystem::KxBReadDataLengthChecked(in, 0xFFFFFFFFu, longest) || longest == 0) return false;
  // Codes wider than a bit field can be neither written nor read.
  if (longest > kKxBitFieldMax) return false;
  std::vector<uint64_t> counts(longest + 1, 0);
  {
    KxBitIStream bits(in);
    uint64_t free = 2;
    for (uint64_t k = 1; k <= longest; ++k) {
      // free reaching 0 means every code was taken at a shorter length, so no code of length k or
      // longer can exist.
      if (free == 0) return false;
      // This is the same width formula WriteDictionary uses; any difference would misalign every
      // later field.
      const uint64_t width = SignificantBits(free + 1);
      if (width > kKxBitFieldMax) {
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "Unable to read more than %d bits at once from KxBitIStream::ReadBits",
                                static_cast<int>(kKxBitFieldMax));
        return false;
      }
      uint64_t count = 0;
      const uint64_t got = bits.ReadBits(count, width);
      if (got == 0) return false;
      // More codes of one length than are free cannot form a prefix code; at length 1 at most 2
      // are allowed.
      if (count > free) return false;
      counts[k] = count;
      free = 2 * (free - count);
    }
    uint64_t flag = 0;
    if (bits.ReadBits(flag, 1) == 0) return false;
    // A flag of 0 makes LoadBytes read each value big-endian.
    const bool little = flag == 1;
    // Values are taken one by one, so a count the payload cannot back ends
    // at the first short read instead of reserving memory for it.
    using Raw = typename ValueTraits<V>::Raw;
    // Lengths run from the longest down, which rebuilds the table in the order WriteDictionary
    // wrote it.
    for (uint64_t k = longest; k >= 1; --k) {
      for (uint64_t i = 0; i < counts[k]; ++i) {
        unsigned char bytes[sizeof(Raw)];
        if (in.read(bytes, sizeof bytes) != sizeof bytes) return false;
        Entry e{ValueTraits<V>::FromRaw(LoadBytes<Raw>(bytes, little)), {}};
        e.code.length = k;
        table_.push_back(e);
      }
    }
  }
  // No count at all leaves nothing to take the longest length from.
  return !table_.empty() && table_.front().code.length == longest;
}

template <class V>
bool KxHuffmanDecoder<V>::Decode(V& value) {
  // need is the number of bits that refill the window to longest_; after a 1-bit code in a 3-bit
  // window, two bits are still held and one is read.
  const uint64_t need = longest_ - windowCount_;
  uint64_t fresh = 0;
  const uint64_t got = bits_.ReadBits(fresh, need);
  // Decoding stops only when nothing is buffered and nothing new arrived; held-back bits alone are
  // still decoded.
  if (windowCount_ == 0 && got == 0) return false;
  // Near the end fewer than need bits may arrive; shifting fresh up by the shortfall pads with
  // zero bits so the window still spans longest_ bits.
  window_ = (window_ << need) | (fresh << (need - got));
  // upper_bound finds the first entry whose aligned code exceeds the window, so the entry before
  // it is the code the window starts with. With aligned codes 0, 1, 2, 4 and window 101 (5), no
  // entry exceeds it, so the last entry, the 1-bit code, is chosen.
  auto it = std::upper_bound(table_.begin(), table_.end(), window_,
                             [](uint64_t w, const Entry& e) { return w < e.code.aligned; });
  const Entry& e = *(it - 1);  // the first entry's code is 0, never above the window
  value = e.value;
  // Only consumed bits are counted, not the bits read ahead into the window.
  bitsDecoded_ += e.code.length;
  // The unconsumed low bits stay in the window; after a 1-bit code out of 3 bits, the mask keeps
  // the remaining two.
  windowCount_ = longest_ - e.code.length;
  window_ &= (uint64_t{1} << windowCount_) - 1;
  return true;
}

// Explicit instantiations for the three value types the header declares extern.
template class KxHuffmanEncoder<float>;
template class KxHuffmanEncoder<double>;
template class KxHuffmanEncoder<KxHalfFloat>;
template class KxHuffmanDecoder<float>;
template class KxHuffmanDecoder<double>;
template class KxHuffmanDecoder<KxHalfFloat>;

}  // namespace KxChem
