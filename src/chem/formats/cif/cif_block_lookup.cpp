// Item lookups in a parsed CIF block.
#include "chem/formats/cif/cif_block_lookup.h"

#include <cctype>

namespace KxChem {

namespace {

// Tags match when equal in length and equal letter by letter after lowercasing, so
// "_Cell_Length_A" finds "_cell_length_a"; each char goes through unsigned char because tolower of
// a negative value is undefined.
bool SameTag(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The item holding `tag` and the tag's column in it; null when absent.
const KxCIFTextItem* FindItem(const KxCIFTextBlock& block, const std::string& tag, size_t& column) {
  // Items are searched in block order and the first matching tag wins, so a tag repeated in a
  // block always resolves to its first item.
  for (const KxCIFTextItem& item : block.items)
    for (size_t i = 0; i < item.tags.size(); ++i)
      if (SameTag(item.tags[i], tag)) {
        column = i;
        return &item;
      }
  return nullptr;
}

}  // namespace

const std::string* KxCIFFindPair(const KxCIFTextBlock& block, const std::string& tag) {
  size_t column = 0;
  const KxCIFTextItem* item = FindItem(block, tag, column);
  // A loop item gives null even when it has a single row; use KxCIFFindValue to accept that case.
  if (!item || item->is_loop || item->values.empty()) return nullptr;
  return &item->values[0];
}

const std::string* KxCIFFindValue(const KxCIFTextBlock& block, const std::string& tag) {
  size_t column = 0;
  const KxCIFTextItem* item = FindItem(block, tag, column);
  if (!item) return nullptr;
  if (!item->is_loop) return item->values.empty() ? nullptr : &item->values[0];
  // A loop answers only when it has exactly one row, that is, as many values as tags; for example,
  // 3 tags with 6 values (two rows) gives null.
  return item->values.size() == item->tags.size() ? &item->values[column] : nullptr;
}

std::vector<const std::string*> KxCIFFindValues(const KxCIFTextBlock& block, const std::string& tag) {
  std::vector<const std::string*> out;
  size_t column = 0;
  const KxCIFTextItem* item = FindItem(block, tag, column);
  if (!item) return out;
  if (!item->is_loop) {
    if (!item->values.empty()) out.push_back(&item->values[0]);
    return out;
  }
  // Loop values are stored row by row, so one column sits at column, column + width, and so on;
  // for example, width 4 and column 1 give indices 1, 5, 9.
  const size_t width = item->tags.size();
  out.reserve(item->values.size() / width);
  for (size_t i = column; i < item->values.size(); i += width) out.push_back(&item->values[i]);
  return out;
}

}  // namespace KxChem
