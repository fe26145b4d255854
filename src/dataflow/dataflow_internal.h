#pragma once
// Shared by the grid and molecule field types: the stored form of a
// sequence of optional objects (a count, then each element's bytes or the
// null marker) and its JSON array.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataflow/value_codec.h"
#include "system/json_data.h"

namespace KxData {

inline KxBytes KxBytesOf(const std::string& s) { return KxBytes(s.begin(), s.end()); }
inline std::string KxStringOf(const KxBytes& b) { return std::string(b.begin(), b.end()); }

// `write`(element, std::string& out) gives false when the element cannot be
// written; that element becomes the null marker.
template <class T, class Write>
KxBytes KxEncodeOptionalSequence(const std::vector<std::optional<T>>& values, Write write) {
  KxByteWriter w;
  KxWriteVarInt(w, static_cast<int64_t>(values.size()));
  std::string bytes;
  for (const auto& v : values) {
    bytes.clear();
    if (v && write(*v, bytes)) {
      KxWriteBytes(w, KxBytesOf(bytes));
    } else {
      KxWriteNullMarker(w);
    }
  }
  return std::move(w.bytes);
}

// False for empty bytes, a count that is no count or that the bytes cannot
// hold, bytes that end before the count is complete, an element whose length
// is invalid or runs past the end (the codec's length error is contained
// here: handlers never raise), or bytes after the last element. Only the
// null marker itself is an absent element. `read`(std::string bytes) gives
// the element.
template <class T, class Read>
bool KxDecodeOptionalSequence(const KxBytes& bytes, std::vector<std::optional<T>>& out, Read read) {
  if (bytes.empty()) return false;
  try {
    KxByteReader r(bytes);
    bool bad = false;
    const int64_t count = KxReadVarIntChecked(r, bad);
    // Every element takes at least one byte.
    if (bad || count < 0 || static_cast<uint64_t>(count) > r.Left()) return false;
    std::vector<std::optional<T>> values;
    values.reserve(static_cast<size_t>(count));
    KxBytes element;
    for (int64_t i = 0; i < count; ++i) {
      bool isNull = false;
      if (!KxReadOptionalBytes(r, element, isNull)) return false;
      if (isNull) {
        values.emplace_back();
      } else {
        values.push_back(read(KxStringOf(element)));
      }
    }
    if (!r.AtEnd()) return false;
    out = std::move(values);
    return true;
  } catch (const std::length_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// "[a,null,b]": each present element's document text as it is, null for an
// absent one, no whitespace.
template <class T, class ToJSON>
std::string KxOptionalSequenceJSON(std::vector<std::optional<T>>& values, ToJSON toJSON) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += values[i] ? toJSON(*values[i]) : std::string("null");
  }
  out += ']';
  return out;
}

// The elements of the required array "value" of a JSON object document, each
// as compact JSON text (null elements as "null"). False, with the parser's or
// the getter's warning, for text that does not parse, a root that is not an
// object, or a missing or non-array "value".
bool KxJSONValueArrayElements(const std::string& text, std::vector<std::string>& elements);

}  // namespace KxData
