/*
 * Converts CIF values between their written token form and plain text, checks category and
 * attribute names, and keeps a category's table of attributes and row-major values. The helpers in
 * the anonymous namespace and in cif_text_internal decide whether a string reads back as one CIF
 * token; KxFormatCIFValue applies its rules and then uses that test as a last check, falling back
 * to SafeToken. The KxCIFCategory editing methods pass each incoming value through Formatted, and
 * GetColumn can turn the stored form back into plain text with KxUnquoteCIFValues. KxCIFMetadata
 * keeps categories in a map keyed by name and keeps "_entry.id" in step with the block name
 * through SetBlockName.
 */
#include "chem/formats/cif/cif_metadata.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "chem/formats/cif/cif_text_internal.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

bool IsQuoteChar(char c) { return c == '\'' || c == '"'; }

// Removes every leading and trailing character of `set`.
void TrimInPlace(std::string& v, const char* set) {
  // b is the first kept character; when there is none the string holds only characters of `set`
  // and becomes empty.
  const size_t b = v.find_first_not_of(set);
  if (b == std::string::npos) {
    v.clear();
    return;
  }
  // The tail is erased before the head so that b still indexes the same character.
  v.erase(v.find_last_not_of(set) + 1);
  v.erase(0, b);
}

// Checks the half-open range [from, to); an empty range gives true.
bool OnlyBlanks(const std::string& v, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (v[i] != ' ') return false;
  return true;
}

// A written text field framing `content`. A line of the content that begins
// with ";" would end the field early; it gets a leading blank, the one change
// no CIF 1.1 quoting can avoid.
std::string TextField(const std::string& content) {
  std::string out;
  out.reserve(content.size() + 4);
  out += ';';
  for (size_t i = 0; i < content.size(); ++i) {
    out += content[i];
    // A content line that begins with ";" gets one blank in front: "a\n;b" is written as ";a\n
    // ;b\n;".
    if (content[i] == '\n' && i + 1 < content.size() && content[i + 1] == ';') out += ' ';
  }
  out += "\n;";
  return out;
}

// A token for a plain value that the usual rules could not write as one:
// quoted when short and on one line and a quote style fits, else a text field.
std::string SafeToken(const std::string& plain, size_t width) {
  // An empty value is written as the null marker "?".
  if (plain.empty()) return "?";
  if (plain.size() <= width && plain.find_first_of("\n\r") == std::string::npos) {
    const bool hasSingle = plain.find('\'') != std::string::npos;
    // The quote style absent from the value is tried first, so "it's x" becomes "\"it's x\"";
    // IsCIFToken still rejects a quote that a blank would close early.
    for (char q : {hasSingle ? '"' : '\'', hasSingle ? '\'' : '"'}) {
      std::string quoted = q + plain + q;
      if (cif_text_internal::IsCIFToken(quoted)) return quoted;
    }
  }
  // Reached for values that are too long, span lines, or fit neither quote style.
  return TextField(plain);
}

// The number of non-empty pieces between periods; they are appended to
// `pieces` when it is given.
size_t SplitAtPeriods(const std::string& text, std::vector<std::string>* pieces) {
  size_t count = 0;
  // Empty pieces from leading, trailing or doubled periods are not counted: "_a..b." gives 2, the
  // pieces "_a" and "b".
  for (size_t i = 0; i < text.size();) {
    const size_t dot = text.find('.', i);
    const size_t end = dot == std::string::npos ? text.size() : dot;
    if (end > i) {
      ++count;
      if (pieces) pieces->emplace_back(text, i, end - i);
    }
    // When no period is left, end is the text size and this step ends the loop.
    i = end + 1;
  }
  return count;
}

}  // namespace

namespace cif_text_internal {

bool IsTagCharacters(const std::string& s) {
  // Only characters 33 to 126 pass, so blanks, tabs, control characters and bytes above 126 fail;
  // the empty string passes.
  for (unsigned char c : s)
    if (c < '!' || c > '~') return false;
  return true;
}

bool StartsWithReservedWord(const std::string& v) {
  static constexpr const char* kWords[] = {"data_", "loop_", "save_", "global_", "stop_"};
  for (const char* w : kWords) {
    size_t i = 0;
    while (w[i] && i < v.size() && (v[i] >= 'A' && v[i] <= 'Z' ? v[i] - 'A' + 'a' : v[i]) == w[i]) ++i;
    // Only a match over the whole reserved word, underscore included, counts.
    if (!w[i]) return true;
  }
  return false;
}

bool IsBareToken(const std::string& v) {
  if (v.empty() || !IsTagCharacters(v)) return false;
  switch (v[0]) {
    // First characters that would start a tag, comment, frame reference, quoted string, bracket or
    // text field.
    case '_': case '#': case '$': case '\'': case '"': case '[': case ']': case ';':
      return false;
    default:
      break;
  }
  return !StartsWithReservedWord(v);
}

bool IsCIFToken(const std::string& v) {
  const size_t n = v.size();
  if (n == 0) return false;
  const char c = v[0];
  if (c == ';') {
    // A text field: only its own closing line may begin with ";".
    return n >= 3 && v[n - 2] == '\n' && v[n - 1] == ';' && v.find("\n;") == n - 2;
  }
  if (IsQuoteChar(c)) {
    // The closing character must be the same quote that opened the string.
    if (n < 2 || v[n - 1] != c) return false;
    for (size_t i = 1; i + 1 < n; ++i) {
      if (v[i] == '\n' || v[i] == '\r') return false;
      // A quote followed by white space or "#" would close the string.
      if (v[i] == c && (v[i + 1] == ' ' || v[i + 1] == '\t' || v[i + 1] == '#')) return false;
    }
    return true;
  }
  return IsBareToken(v);
}

}  // namespace cif_text_internal

void KxFormatCIFValue(std::string& v, size_t width) {
  // With width 0 no length rule ever applies, because no size exceeds npos.
  if (width == 0) width = std::string::npos;  // no line width at all
  // Most values of real blocks are short bare words, which stay as they are.
  if (v.size() <= width && v[0] != '_' && cif_text_internal::IsBareToken(v)) return;
  if (v.empty() || v == " ") {
    v = "?";
    return;
  }
  // The original value is kept for the SafeToken fallback at the end.
  const std::string given = v;
  const size_t n = v.size();
  bool singleQuoted = v.front() == '\'' && v.back() == '\'';
  bool doubleQuoted = v.front() == '"' && v.back() == '"';
  const char first = v.front();
  bool hasLineFeed = v.find('\n') != std::string::npos;
  const bool hadSpace = v.find(' ') != std::string::npos;
  // Only the second-to-last character is tested; combined with semicolonFramed this marks a value
  // already framed as a text field.
  bool endsAsTextField = n >= 4 && v[n - 2] == '\n';
  bool semicolonFramed = v.front() == ';' && v.back() == ';';

  // Line feeds at either end are removed and hasLineFeed is recomputed; the other flags still
  // describe the value as given.
  if (v.front() == '\n' || v.back() == '\n') {
    TrimInPlace(v, "\n");
    hasLineFeed = v.find('\n') != std::string::npos;
  }

  enum class Next { Check, Quote, Blanks };
  Next next;
  if (v.size() > width) {
    if (singleQuoted || doubleQuoted) {
      // A long quoted value becomes a text field of what the quotes held;
      // keeping the quotes inside the field would change the value for every
      // other CIF reader.
      v = ";" + v.substr(1, v.size() - 2) + "\n;";
      hasLineFeed = endsAsTextField = semicolonFramed = true;
      singleQuoted = doubleQuoted = false;
    }
    if (!hadSpace) {
      if (!hasLineFeed) {
        // Line feeds go in from the last multiple of width backwards, so earlier positions do not
        // move: with 170 characters and width 80 they go in at 160, then 80, giving lines of 80,
        // 80 and 10.
        for (size_t at = v.size() / width * width; at >= width; at -= width) v.insert(at, 1, '\n');
        hasLineFeed = true;
      }
      next = Next::Check;
    } else if (!hasLineFeed) {
      // A long one-line value with blanks goes straight into a text field,
      // where a quoted form would be turned on the next formatting anyway.
      v = ";" + v + "\n;";
      hasLineFeed = endsAsTextField = semicolonFramed = true;
      next = Next::Check;
    } else {
      next = Next::Check;
    }
  } else {
    // A short value is quoted only when it has blanks, sits on one line and is not already in
    // quotes.
    next = (hadSpace && !hasLineFeed && !singleQuoted && !doubleQuoted) ? Next::Quote : Next::Check;
  }
  // A leading "_" would read as a tag; inside a text field it cannot.
  if (next == Next::Check) next = (first == '_' && !hasLineFeed) ? Next::Quote : Next::Blanks;
  if (next == Next::Quote) {
    // Single quotes, unless the value holds a single quote.
    const char q = v.find('\'') == std::string::npos ? '\'' : '"';
    v = q + v + q;
    singleQuoted = q == '\'';
    doubleQuoted = q == '"';
  }
  // A quoted value of blanks only becomes ".": "   " is first quoted as "'   '" and then replaced.
  if (hadSpace && (singleQuoted || doubleQuoted) && v.size() >= 2 && OnlyBlanks(v, 1, v.size() - 1)) v = ".";
  // Any multi-line value not already framed has semicolons at both ends and trailing line feeds
  // removed and is framed again: "a\nb" becomes ";a\nb\n;".
  if (v.find('\n') != std::string::npos && v.size() > 3 && !(endsAsTextField && semicolonFramed)) {
    v.erase(0, v.find_first_not_of(';'));
    v.erase(v.find_last_not_of(';') + 1);
    v.erase(v.find_last_not_of('\n') + 1);
    v = ";" + v + "\n;";
  }
  // Whatever the rules above made of unusual content (tabs, a leading "#" or
  // "$", reserved words, short multi-line values, quotes that would close
  // early), what is written must read back as this one value.
  if (!cif_text_internal::IsCIFToken(v)) v = SafeToken(given, width);
}

void KxUnquoteCIFValues(std::vector<std::string>& values) {
  for (std::string& v : values) {
    // The null markers, a lone ";" and the empty string all become "".
    if (v == "?" || v == "." || v == ";" || v.empty()) {
      v.clear();
      continue;
    }
    if (v.front() == ';') v.erase(0, 1);
    if (!v.empty() && v.back() == ';') v.pop_back();
    // Every line feed is removed, so ";a\nb\n;" comes back as "ab".
    std::erase(v, '\n');
    // One quote at each end is removed; the two need not match.
    if (!v.empty() && IsQuoteChar(v.front())) v.erase(0, 1);
    if (!v.empty() && IsQuoteChar(v.back())) v.pop_back();
    TrimInPlace(v, " \t");
  }
}

bool KxIsValidCIFCategoryName(const std::string& name) {
  if (!name.empty() && name.front() == '_' && name.back() == '.' && cif_text_internal::IsTagCharacters(name))
    return true;
  KxErrorHandler::Debug(KxGlobalErrorHandler,
                        "Category name is formatted incorrectly. Must start with underscore and end with a peroid.");
  return false;
}

bool KxIsValidCIFAttributeName(const std::string& name) {
  // "", "id." and ".." are valid, since each has at most one non-empty piece.
  return cif_text_internal::IsTagCharacters(name) && SplitAtPeriods(name, nullptr) <= 1;
}

bool KxSplitCIFDataName(const std::string& tag, std::vector<std::string>& pieces) {
  pieces.clear();
  // pieces is cleared first, so after a failure it holds the zero or one piece found.
  if (SplitAtPeriods(tag, &pieces) >= 2) return true;
  KxErrorHandler::Debug(KxGlobalErrorHandler, "Data item is in incorrect format: %s. Category name may be missing.",
                        tag.c_str());
  return false;
}

bool KxCIFCategoryOfPair(const std::string& tag, std::string& category, std::string& attribute) {
  // The first two pieces of KxSplitCIFDataName, found in place: every item
  // of a block passes here, and the pieces past the second serve nothing.
  size_t begin[2] = {0, 0}, end[2] = {0, 0};
  size_t found = 0;
  // The scan stops after the second piece, so any later periods are never searched.
  for (size_t i = 0; i < tag.size() && found < 2;) {
    const size_t dot = tag.find('.', i);
    const size_t stop = dot == std::string::npos ? tag.size() : dot;
    if (stop > i) {
      begin[found] = i;
      end[found++] = stop;
    }
    i = stop + 1;
  }
  // KxSplitCIFDataName is called only for its debug message and its false result; category and
  // attribute stay untouched.
  if (found < 2) {
    std::vector<std::string> pieces;
    return KxSplitCIFDataName(tag, pieces);  // false, with its message
  }
  // For example "_a.b.c" gives "_a." and "b"; "a.b" gives "a.", which fails validation, so
  // category is cleared while true is still returned with attribute "b".
  category.assign(tag, begin[0], end[0] - begin[0]).push_back('.');
  if (!KxIsValidCIFCategoryName(category)) category.clear();
  attribute.assign(tag, begin[1], end[1] - begin[1]);
  return true;
}

bool KxCIFCategoryOfLoop(const std::string& tag, std::string& category) {
  std::string attribute;
  // The attribute is found and thrown away.
  return KxCIFCategoryOfPair(tag, category, attribute);
}

// ---------------------------------------------------------------------------

namespace {

[[gnu::cold]] void WarnInvalidContent(const std::string& name) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid content for CIF metadata for %s, skipping", name.c_str());
}

std::string Formatted(std::string value) {
  // Formats a copy, so every category value uses the shared width.
  KxFormatCIFValue(value, KxCIFValueWidth);
  return value;
}

}  // namespace

KxCIFCategory::KxCIFCategory(const std::string& name, const std::string& tag, const std::string& value)
    : name_(name) {
  // name_ is set by the initializer before this, so tag "_entry.id" under name "_entry." yields
  // attribute "id".
  attributes_.push_back(AttributeOf(tag));
  values_.push_back(Formatted(value));
  // On refusal all three members are emptied, a state IsConsistent accepts.
  if (!KxIsValidCIFAttributeName(attributes_[0]) || !IsConsistent()) {
    WarnInvalidContent(name);
    name_.clear();
    attributes_.clear();
    values_.clear();
  }
}

std::string KxCIFCategory::AttributeOf(const std::string& item) const {
  // The prefix is removed only when item is strictly longer than the name, so an item equal to the
  // name is kept whole.
  if (item.size() > name_.size() && item.compare(0, name_.size(), name_) == 0) return item.substr(name_.size());
  return item;
}

long KxCIFCategory::IndexOf(const std::string& attribute) const {
  // Linear search; the first match wins.
  for (size_t i = 0; i < attributes_.size(); ++i)
    if (attributes_[i] == attribute) return static_cast<long>(i);
  return -1;
}

bool KxCIFCategory::AddItem(const std::string& item, const std::string& value) {
  const size_t rows = NumRows();
  // In a loop a single item becomes a column repeating the value, with AddColumn doing its own
  // checks; with zero or one row the attribute and value are appended.
  if (rows >= 2) return AddColumn(item, std::vector<std::string>(rows, value));
  const std::string attribute = AttributeOf(item);
  if (!KxIsValidCIFAttributeName(attribute) || HasAttribute(attribute)) return false;
  attributes_.push_back(attribute);
  values_.push_back(Formatted(value));
  return IsConsistent();
}

bool KxCIFCategory::AddColumn(const std::string& item, const std::vector<std::string>& values) {
  const std::string attribute = AttributeOf(item);
  // A category without attributes is refused, so its first attribute must come from the
  // constructor or AddItem.
  if (attributes_.empty() || !KxIsValidCIFAttributeName(attribute) || HasAttribute(attribute)) return false;
  const size_t rows = NumRows();
  if (values.size() != rows) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "When adding data item %s, number of input values does not match the size of the "
                            "existing data.",
                            attribute.c_str());
    return false;
  }
  const size_t width = attributes_.size();
  std::vector<std::string> merged;
  merged.reserve(values_.size() + rows);
  // The table is rebuilt row by row: with width 2 and 2 rows, [a0 b0 a1 b1] plus [c0 c1] gives [a0
  // b0 c0 a1 b1 c1].
  for (size_t r = 0; r < rows; ++r) {
    for (size_t a = 0; a < width; ++a) merged.push_back(std::move(values_[r * width + a]));
    merged.push_back(Formatted(values[r]));
  }
  values_ = std::move(merged);
  attributes_.push_back(attribute);
  return IsConsistent();
}

bool KxCIFCategory::AddRow(const std::vector<std::string>& values) {
  // A category without attributes accepts only an empty row, which adds nothing.
  if (values.size() != attributes_.size()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Number of row values do not match number of attributes (%i).",
                            static_cast<int>(attributes_.size()));
    return false;
  }
  for (const std::string& v : values) values_.push_back(Formatted(v));
  return IsConsistent();
}

bool KxCIFCategory::AddRowOf(const std::string& value) {
  return AddRow(std::vector<std::string>(attributes_.size(), value));
}

bool KxCIFCategory::RemoveAttribute(const std::string& attribute) {
  if (!KxIsValidCIFAttributeName(attribute)) return false;
  const long index = IndexOf(attribute);
  if (index < 0) return false;
  const size_t width = attributes_.size();
  // Rows are erased from the last one backwards, so the positions still to erase do not shift:
  // width 3, 2 rows, index 1 erases position 4, then 1.
  for (size_t r = NumRows(); r-- > 0;) values_.erase(values_.begin() + static_cast<long>(r * width) + index);
  attributes_.erase(attributes_.begin() + index);
  return IsConsistent();
}

bool KxCIFCategory::SetCell(const std::string& attribute, size_t row, const std::string& value) {
  const long index = IndexOf(attribute);
  if (index < 0 || row >= NumRows()) return false;
  values_[row * attributes_.size() + static_cast<size_t>(index)] = Formatted(value);
  return true;
}

bool KxCIFCategory::SetItem(const std::string& attribute, const std::string& value) {
  // With two or more rows there is no single cell to change.
  if (NumRows() >= 2) {
    const std::string where = name_ + attribute;
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Edit to Loop data for %s without row value.", where.c_str());
    return false;
  }
  const long index = IndexOf(attribute);
  if (index < 0) {
    // An absent attribute goes through AddItem, and true is returned whatever AddItem returns.
    AddItem(attribute, value);
    return true;
  }
  // Keeps the index below from reading past an empty values_.
  if (values_.empty()) return false;
  values_[static_cast<size_t>(index)] = Formatted(value);
  return IsConsistent();
}

bool KxCIFCategory::SetLoopValue(const std::string& attribute, size_t row, const std::string& value,
                                 const std::string& fill) {
  if (!KxIsValidCIFAttributeName(attribute)) return false;
  // A missing attribute is added filled with `fill`: as a whole column in a loop, as a one-row
  // item otherwise.
  if (!HasAttribute(attribute) && !AddItem(attribute, fill)) return false;
  // Rows of `fill` are appended until `row` exists: one row and row 3 adds three rows.
  while (NumRows() < row + 1)
    if (!AddRowOf(fill)) return false;
  return SetCell(attribute, row, value) && IsConsistent();
}

std::vector<std::string> KxCIFCategory::GetColumn(const std::string& attribute, bool raw) const {
  const long index = KxIsValidCIFAttributeName(attribute) ? IndexOf(attribute) : -1;
  if (index < 0) {
    KxErrorHandler::Debug(KxGlobalErrorHandler, "Attribute %s formatted incorrectly or does not exist.",
                          attribute.c_str());
    return {};
  }
  const size_t rows = NumRows(), width = attributes_.size();
  std::vector<std::string> column;
  column.reserve(rows);
  // Column index plus the row times the number of attributes, as values are row-major.
  for (size_t r = 0; r < rows; ++r) column.push_back(values_[r * width + static_cast<size_t>(index)]);
  if (!raw) KxUnquoteCIFValues(column);
  return column;
}

std::vector<std::string> KxCIFCategory::GetTags() const {
  std::vector<std::string> tags;
  tags.reserve(attributes_.size());
  // For example "_entity." and "id" give "_entity.id".
  for (const std::string& a : attributes_) tags.push_back(name_ + a);
  return tags;
}

bool KxCIFCategory::HasAttribute(const std::string& attribute) const { return IndexOf(attribute) >= 0; }

bool KxCIFCategory::HasValidAttributes() const {
  for (const std::string& a : attributes_)
    if (!KxIsValidCIFAttributeName(a)) return false;
  return true;
}

bool KxCIFCategory::IsConsistent() const {
  if (attributes_.empty()) return values_.empty();
  // For example 3 attributes with 6 values is 2 rows; 3 attributes with no values is not
  // consistent.
  return !values_.empty() && values_.size() % attributes_.size() == 0;
}

bool KxCIFCategory::SortRowsByNumber(const std::string& attribute) {
  // Plain values are used, so "'12'" is read as 12; an absent attribute gives an empty column, and
  // GetColumn has already sent its debug message.
  const std::vector<std::string> column = GetColumn(attribute, false);
  if (column.empty()) return true;
  std::vector<float> keys(column.size());
  for (size_t i = 0; i < column.size(); ++i) {
    const char* text = column[i].c_str();
    char* end = nullptr;
    // errno is reset so that an earlier ERANGE does not count against this value.
    errno = 0;
    const float x = std::strtof(text, &end);
    // What the standard conversion refuses (no number, out of range) and NaN,
    // which has no place in an order, leave the rows as they are.
    if (end == text || errno == ERANGE || std::isnan(x)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to sort %s by %s: %s is not a number", name_.c_str(),
                              attribute.c_str(), column[i].c_str());
      return false;
    }
    keys[i] = x;
  }
  bool ordered = true;
  // A non-decreasing column returns before values_ is touched.
  for (size_t i = 1; i < keys.size() && ordered; ++i) ordered = !(keys[i] < keys[i - 1]);
  if (ordered) return true;
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable: keys [2, 1, 2] give the order [1, 0, 2], keeping the two 2 rows as they were.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  // The written values move as they are, so text fields keep their lines.
  const size_t width = attributes_.size();
  std::vector<std::string> sorted;
  sorted.reserve(values_.size());
  for (size_t r : order)
    for (size_t a = 0; a < width; ++a) sorted.push_back(std::move(values_[r * width + a]));
  values_ = std::move(sorted);
  return true;
}

// ---------------------------------------------------------------------------

KxCIFMetadata::KxCIFMetadata(const std::string& text) {
  // The result of ParseText is ignored; when nothing is read the block name stays empty and
  // "_entry.id" is written as "?", which is how "" is formatted.
  ParseText(text, KxCIFMetadataSkipCategories());
  SetOwnBlockName();
}

KxCIFMetadata::KxCIFMetadata(const KxMolBase& mol) {
  const std::string block = KxGetCIFBlock(mol);
  // A molecule without a CIF block skips parsing without a warning.
  if (!block.empty() && !ParseText(block, KxCIFMetadataSkipCategories()))
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to read CIF metadata for: %s, invalid content",
                            mol.GetTitle() ? mol.GetTitle() : "");
  const char* title = mol.GetTitle();
  std::string name = title ? title : "";
  // The title replaces any block name read; a null title gives "".
  SetBlockName(name);
}

bool KxCIFMetadata::AddCategory(const KxCIFCategory& category) {
  if (!KxIsValidCIFCategoryName(category.GetName())) return false;
  // emplace never replaces a category present; its second member is false then.
  return categories_.emplace(category.GetName(), category).second;
}

bool KxCIFMetadata::RemoveCategory(const std::string& name) {
  if (!KxIsValidCIFCategoryName(name)) return false;
  return categories_.erase(name) > 0;
}

bool KxCIFMetadata::HasCategory(const std::string& name) const { return categories_.count(name) > 0; }

KxCIFCategory* KxCIFMetadata::GetCategory(const std::string& name) {
  auto it = categories_.find(name);
  // The pointer is to the map's own element and stays valid until that category is erased.
  return it == categories_.end() ? nullptr : &it->second;
}

const KxCIFCategory* KxCIFMetadata::GetCategory(const std::string& name) const {
  auto it = categories_.find(name);
  return it == categories_.end() ? nullptr : &it->second;
}

std::vector<std::string> KxCIFMetadata::GetCategoryNames() const {
  std::vector<std::string> names;
  names.reserve(categories_.size());
  // The map is ordered, so names come out sorted.
  for (const auto& entry : categories_) names.push_back(entry.first);
  return names;
}

void KxCIFMetadata::SetBlockName(std::string& name) {
  // "data_" is followed by one word of printable ASCII; anything else in a
  // title would end the name early or break the line.
  for (char& c : name)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) > '~') c = '_';
  blockName_ = name;
  auto it = categories_.find("_entry.");
  if (it == categories_.end()) {
    KxCIFCategory entry("_entry.", "_entry.id", name);
    categories_.emplace("_entry.", std::move(entry));
  } else {
    // When "_entry." holds two or more rows, SetItem warns and leaves the id as it was.
    it->second.SetItem("id", name);
  }
}

void KxCIFMetadata::SetOwnBlockName() {
  // A copy, since SetBlockName changes its argument.
  std::string name = blockName_;
  SetBlockName(name);
}

const std::vector<std::string>& KxCIFMetadataSkipCategories() {
  // A function-local static, built on first call.
  static const std::vector<std::string> skip = {"_atom_site.", "_atom_type."};
  return skip;
}

std::vector<std::string> KxGetCIFMetadataSkipCategories() { return KxCIFMetadataSkipCategories(); }

}  // namespace KxChem
