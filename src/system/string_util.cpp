/*
 * Implements the byte-oriented text helpers: printf into strings, splitting with and without
 * quotes, joining, trimming and wildcard matching, plus a local-time read, a byte-swapping read
 * and JSON output. The splitters share a 256-entry ByteSet that answers delimiter or quote
 * membership per byte. They also share field collectors that the templated SplitAny and the other
 * splitters feed one field at a time. The vector collector overwrites the strings already in the
 * output and trims the rest only in its destructor, so its output is final only once the splitter
 * returns. Problems go through KxGlobalErrorHandler or a false result.
 */
#include "system/string_util.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "system/byte_stream.h"
#include "system/error_handler.h"

namespace KxSystem {

namespace {

// Largest buffer the printf helper grows to.
constexpr size_t kMaxPrintfBuffer = 2147483647;

// Membership of bytes in a small character set, one lookup per byte.
class ByteSet {
 public:
  // Bytes are indexed as unsigned char so that bytes above 127 map to entries 128 to 255 instead
  // of a negative index; a repeated byte just sets the same entry again.
  explicit ByteSet(std::string_view chars) {
    for (const char c : chars) has_[static_cast<unsigned char>(c)] = true;
  }
  bool operator()(char c) const { return has_[static_cast<unsigned char>(c)]; }

 private:
  // Value-initialised, so every byte not in the set answers false and an empty set matches
  // nothing.
  std::array<bool, 256> has_{};
};

// Collects fields into a vector, assigning over the strings already there so
// their storage is reused; the leftovers go when the collector does.
class VectorFields {
 public:
  explicit VectorFields(std::vector<std::string>& out) : out_(out) {}
  // The trim happens here, not in Add, so the stale strings past the last field are dropped even
  // when a splitter returns early, leaving exactly the fields added so far.
  ~VectorFields() { out_.resize(used_); }
  VectorFields(const VectorFields&) = delete;
  VectorFields& operator=(const VectorFields&) = delete;

  // Assigns into an existing string while any is left, keeping its capacity; with 5 strings
  // already in out and 2 fields added, the first two are reassigned and the destructor cuts out to
  // 2.
  void Add(const char* p, size_t n) {
    if (used_ < out_.size())
      out_[used_].assign(p, n);
    else
      out_.emplace_back(p, n);
    ++used_;
  }
  void AddEmpty() {
    if (used_ < out_.size())
      out_[used_].clear();
    else
      out_.emplace_back();
    ++used_;
  }
  size_t size() const { return used_; }

 private:
  std::vector<std::string>& out_;
  size_t used_ = 0;
};

class ListFields {
 public:
  // Clears at once, since a list has no storage worth reusing; unlike the vector collector, the
  // output is emptied here even if nothing is added later.
  explicit ListFields(std::list<std::string>& out) : out_(out) { out_.clear(); }
  void Add(const char* p, size_t n) { out_.emplace_back(p, n); }

 private:
  std::list<std::string>& out_;
};

// Without skip_empty, every delimiter closes a field and the text end closes the last, so n
// delimiters give n + 1 fields and an empty text gives one empty field. With skip_empty, runs of
// delimiters are jumped and only non-empty stretches are added, so ",,a,," gives just "a".
template <typename Fields>
void SplitAny(Fields& fields, std::string_view text, const ByteSet& delimiter, bool skip_empty) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (!skip_empty) {
    const char* start = p;
    for (; p != end; ++p) {
      if (delimiter(*p)) {
        fields.Add(start, static_cast<size_t>(p - start));
        start = p + 1;
      }
    }
    // Runs even for an empty text or a trailing delimiter, adding the final, possibly empty,
    // field.
    fields.Add(start, static_cast<size_t>(end - start));
    return;
  }
  while (p != end) {
    while (p != end && delimiter(*p)) ++p;
    if (p == end) break;
    const char* start = p;
    while (p != end && !delimiter(*p)) ++p;
    fields.Add(start, static_cast<size_t>(p - start));
  }
}

// Each pair of `quote` among the inner bytes of `field` (all but the first
// and last) made one, in place.
void UndoubleInner(std::string& field, char quote) {
  // Needs at least two bytes so that the first and last are distinct; both callers check a larger
  // size before calling.
  const size_t last = field.size() - 1;
  // w is the write index and r the read index; w never passes r, so the copy can run in place, and
  // byte 0 is left as is.
  size_t w = 1;
  for (size_t r = 1; r < last; ++r) {
    field[w++] = field[r];
    // After copying one quote of a pair its twin is skipped, but only when the pair lies wholly
    // among the inner bytes; a quote next to the closing one is copied plainly. For
    // quote-a-quote-quote-b-quote the result is quote-a-quote-b-quote.
    if (field[r] == quote && r + 1 < last && field[r + 1] == quote) ++r;
  }
  // The last byte is moved down by however many twins were skipped.
  field[w++] = field[last];
  field.resize(w);
}

bool IsSplitWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// ---- printf into strings -------------------------------------------------

std::string KxStringPrintfV(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  char buf[8192];
  va_list first;
  // vsnprintf consumes a va_list, so each pass works on its own copy and args stays usable for the
  // second pass.
  va_copy(first, args);
  const int len = std::vsnprintf(buf, sizeof buf, format, first);
  va_end(first);
  // A len of the buffer size or more means the text was cut short; the buffer holds len bytes plus
  // the NUL, so 8191 bytes is the longest text returned from here.
  if (len >= 0 && static_cast<size_t>(len) < sizeof buf) return std::string(buf, static_cast<size_t>(len));

  // vsnprintf tells the length, so one more pass at that size does what
  // doubling the buffer would.  A negative length means the text is longer
  // than any int can count, which no buffer up to the cap can hold.
  if (len < 0 || static_cast<size_t>(len) + 1 > kMaxPrintfBuffer) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to resize string memory: %lu (%lu)",
                            static_cast<unsigned long>(kMaxPrintfBuffer),
                            static_cast<unsigned long>(kMaxPrintfBuffer));
    return std::string();
  }
  // The second pass is told len + 1 bytes, so the whole text fits and only its closing NUL lands
  // past the string's length.
  const auto wanted = static_cast<unsigned long>(len) + 1;
  try {
    std::string text(static_cast<size_t>(len), '\0');
    va_list second;
    va_copy(second, args);
    std::vsnprintf(text.data(), wanted, format, second);
    va_end(second);
    return text;
  } catch (const std::bad_alloc&) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to allocate string memory (%lu)", wanted);
  } catch (const std::length_error&) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to resize string memory error (%lu)", wanted);
  } catch (const std::exception&) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Unable to resize string memory error exception (%lu)", wanted);
  }
  return std::string();
}

std::string KxStringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = KxStringPrintfV(format, args);
  va_end(args);
  return text;
}

// ---- Splitting ------------------------------------------------------------

bool KxSplitAny(std::vector<std::string>& out, const std::string& text,
                const std::string& delimiters, bool skip_empty) {
  // The collector's destructor runs as the function returns, trimming out to the fields produced.
  VectorFields fields(out);
  SplitAny(fields, text, ByteSet(delimiters), skip_empty);
  return true;
}

bool KxSplitAnyToList(std::list<std::string>& out, const std::string& text,
                      const char* delimiters, bool skip_empty) {
  ListFields fields(out);
  // A null pointer is read as the empty set, so the text comes back as a single field, or none
  // when it is empty and skip_empty is set.
  SplitAny(fields, text, ByteSet(delimiters ? delimiters : ""), skip_empty);
  return true;
}

bool KxSplitString(std::vector<std::string>& out, const std::string& text,
                   const std::string& delimiters, const std::string& quotes, bool skip_empty) {
  // Created before the early returns, so that even those leave out emptied.
  VectorFields fields(out);
  if (text.empty()) return true;
  // Checked after the empty-text case, so an empty text with no delimiters still answers true.
  if (delimiters.empty()) return false;
  const ByteSet delimiter(delimiters);
  const ByteSet quote(quotes);
  const size_t n = text.size();
  const char* const s = text.data();

  size_t start = 0;
  while (start < n && delimiter(s[start])) ++start;
  if (!skip_empty)
    for (size_t i = 0; i < start; ++i) fields.AddEmpty();
  if (start == n) return true;

  for (;;) {
    // A quoted field may hold delimiters up to its closing quote.
    size_t scan = start;
    // Only the field's first byte decides whether it is quoted; a quote later in a field is plain,
    // as in a"b,c.
    const char c = s[start];
    if (quote(c)) {
      size_t p = start + 1;
      for (;;) {
        // Searches only for the same byte that opened the field, so other quote bytes inside are
        // plain.
        const void* hit = std::memchr(s + p, c, n - p);
        if (hit == nullptr) {
          p = n;  // unclosed: the field runs to the end
          break;
        }
        p = static_cast<size_t>(static_cast<const char*>(hit) - s);
        // A quote followed by itself is an escaped pair, and the search resumes after both; a pair
        // that ends the text leaves the field unclosed to the end.
        if (p + 1 < n && s[p + 1] == c) {
          p += 2;  // doubled quote, escaped
          if (p >= n) {
            p = n;
            break;
          }
          continue;
        }
        break;  // the closing quote
      }
      // From the closing quote, or the text end, the field continues to the next delimiter, so
      // "a"b,c gives the field "a"b.
      scan = p;
    }
    size_t field_end = scan;
    while (field_end < n && !delimiter(s[field_end])) ++field_end;
    fields.Add(s + start, field_end - start);
    if (field_end == n) return true;

    size_t next = field_end;
    while (next < n && delimiter(s[next])) ++next;
    if (!skip_empty) {
      // Inside the text a run of k delimiters separates k - 1 empty fields;
      // at its end every delimiter closes one.
      const size_t run = next - field_end;
      // For a,,b the run after a is 2, giving 1 empty field; for a,, the run of 2 reaches the end
      // and gives 2.
      const size_t empties = next == n ? run : run - 1;
      for (size_t i = 0; i < empties; ++i) fields.AddEmpty();
    }
    if (next == n) return true;
    start = next;
  }
}

std::string KxUndoubleQuotes(const std::string& field, const std::string& quotes) {
  // Fewer than 4 bytes leaves no inner pair to collapse, so three quote bytes are kept as they
  // are; the field must also open and close with the same listed quote.
  if (field.size() < 4 || field.back() != field.front() ||
      quotes.find(field.front()) == std::string::npos)
    return field;
  std::string result = field;
  UndoubleInner(result, field.front());
  return result;
}

bool KxSplitQuoted(std::vector<std::string>& out, const std::string& text, char delimiter,
                   char quote) {
  // A NUL delimiter becomes the empty set, which KxSplitString answers with false; a NUL quote
  // becomes no quotes at all.
  const std::string delimiters = delimiter ? std::string(1, delimiter) : std::string();
  const std::string quotes = quote ? std::string(1, quote) : std::string();
  const bool ok = KxSplitString(out, text, delimiters, quotes, false);
  if (quote == '\0') return ok;
  for (std::string& field : out) {
    // Only fields opened and closed by the quote change, so an unclosed quoted field keeps its
    // opening quote.
    if (field.size() < 2 || field.front() != quote || field.back() != quote) continue;
    // Fields of 2 or 3 bytes have no inner pair to collapse; a field of two quotes just becomes
    // empty, while four quotes collapse to three and then lose the outer two, leaving one quote.
    if (field.size() > 3) UndoubleInner(field, quote);
    field.pop_back();
    field.erase(0, 1);
  }
  return ok;
}

bool KxSplitWhitespace(std::vector<std::string>& out, const std::string& text, bool mark_gaps,
                       size_t max_fields, size_t* stop_offset) {
  VectorFields fields(out);
  // The scan stops at the first embedded NUL, and len is that cut length; offsets reported below
  // are counted within it.
  const char* const s = text.c_str();
  const void* nul = std::memchr(s, '\0', text.size());
  const size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : text.size();

  size_t i = 0;
  // Leading white space is consumed here with its marker, so the loop's first run is empty and
  // does not mark it again.
  if (mark_gaps && len > 0 && IsSplitWhite(s[0])) {
    while (i < len && IsSplitWhite(s[i])) ++i;
    fields.AddEmpty();
  }
  for (;;) {
    const size_t run_start = i;
    while (i < len && IsSplitWhite(s[i])) ++i;
    const size_t run = i - run_start;
    // A single white byte between words is the normal separator and marks nothing, while a run of
    // two or more, or any run reaching the end, marks one gap; "a  b" gives a, "", b.
    if (mark_gaps && (run > 1 || (run > 0 && i == len))) fields.AddEmpty();
    if (i == len) break;
    // Checked after the white run is skipped, so stop_offset points at the first byte of the next
    // unread word: "a  b" with a limit of 1 stops at 3. Gap markers count toward the limit too.
    if (max_fields != 0 && fields.size() >= max_fields) break;
    const size_t word = i;
    while (i < len && !IsSplitWhite(s[i])) ++i;
    fields.Add(s + word, i - word);
  }
  if (stop_offset) *stop_offset = i;
  return true;
}

// ---- Joining --------------------------------------------------------------

std::string KxJoinStrings(const std::vector<std::string>& items, const std::string& separator,
                          bool trailing) {
  if (items.empty()) return std::string();
  // Counts items - 1 separators, or items when trailing, plus the item lengths, so one reserve
  // covers the result; the empty case returns first because items.size() - 1 would wrap.
  size_t total = separator.size() * (trailing ? items.size() : items.size() - 1);
  for (const std::string& item : items) total += item.size();
  std::string result;
  result.reserve(total);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) result += separator;
    result += items[i];
  }
  if (trailing) result += separator;
  return result;
}

std::string KxQuoteField(const std::string& field, char delimiter, char quote) {
  if (field.empty()) return field;
  // A field is quoted only when it holds the delimiter or starts with the quote; a quote elsewhere
  // is left alone, and KxSplitQuoted reads it back as plain because only a leading quote opens a
  // quoted field.
  if (field.front() != quote && field.find(delimiter) == std::string::npos) return field;
  std::string result;
  // The reserve covers the two enclosing quotes; doubled inner quotes may grow the string further.
  result.reserve(field.size() + 2);
  result += quote;
  for (const char c : field) {
    result += c;
    if (c == quote) result += quote;
  }
  result += quote;
  return result;
}

std::string KxJoinQuoted(const std::vector<std::string>& items, char delimiter, char quote) {
  std::string result;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) result += delimiter;
    result += KxQuoteField(items[i], delimiter, quote);
  }
  return result;
}

// ---- Editing and matching -------------------------------------------------

std::string KxTrim(const std::string& text) {
  // Only blank and TAB count, so CR and LF stay; an all-blank text gives the empty string.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string KxExpandTabs(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Each TAB becomes exactly four blanks whatever its column.
    if (c == '\t')
      result.append(4, ' ');
    else
      result += c;
  }
  return result;
}

std::string KxStripQuotes(const std::string& text, const std::string& quotes) {
  if (text.size() < 2 || text.back() != text.front() ||
      quotes.find(text.front()) == std::string::npos)
    return text;
  // For a 2-byte text the result is empty.
  return text.substr(1, text.size() - 2);
}

std::string KxToLower(const std::string& text) {
  std::string result = text;
  // Only ASCII A-Z change, so bytes above 127 stay as they are.
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

bool KxStringMatch(const std::string& name, const std::string& pattern) {
  // Equality comes first, so the empty pattern matches only the empty name.
  if (name == pattern) return true;
  const size_t first_star = pattern.find('*');
  if (first_star == std::string::npos) return false;  // the empty pattern too
  const std::string_view nm(name);
  const std::string_view pat(pattern);

  const std::string_view prefix = pat.substr(0, first_star);
  if (!nm.starts_with(prefix)) return false;
  const size_t last_star = pat.rfind('*');
  // A single trailing '*' needs only the prefix.
  if (last_star == first_star && last_star + 1 == pat.size()) return true;

  const std::string_view suffix = pat.substr(last_star + 1);
  if (!nm.ends_with(suffix)) return false;
  // With one '*' the prefix and suffix are tested separately and may share bytes: ab*bc matches
  // abc because it starts with ab and ends with bc.
  if (last_star == first_star) return true;  // prefix and suffix may overlap

  const std::string_view middle = pat.substr(first_star + 1, last_star - first_star - 1);
  // Reached only after the prefix and suffix matched, so a pattern with three or more '*' warns
  // only for names that pass those checks.
  if (middle.find('*') != std::string_view::npos) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxStringMatch doesn't support more than two wildcards, *'s, in a pattern");
    return false;
  }
  // Two adjacent stars, as in a**c, leave an empty middle, which behaves like one star.
  if (middle.empty()) return true;
  // The middle must lie wholly between prefix and suffix: for abcd against ab*c*d the span between
  // them is "c", which holds the middle c.
  const size_t suffix_begin = nm.size() - suffix.size();
  // No room between prefix and suffix means no middle can fit: for abcd against ab*bc*cd the
  // prefix ends at 2 and the suffix starts at 2.
  if (prefix.size() >= suffix_begin) return false;
  return nm.substr(prefix.size(), suffix_begin - prefix.size()).find(middle) !=
         std::string_view::npos;
}

// ---- Other utilities ------------------------------------------------------

bool KxCurrentTime(struct tm* out) {
  const time_t now = std::time(nullptr);
  // time gives -1 as time_t on failure; that path prints nothing.
  if (now == static_cast<time_t>(-1)) return false;
  // errno is set by hand for a null out, so the perror line below carries an invalid-argument
  // text.
  if (out == nullptr) errno = EINVAL;
  if (out == nullptr || localtime_r(&now, out) == nullptr) {
    std::perror("KxCurrentTime received error from localtime_s");
    return false;
  }
  return true;
}

bool KxReadBytesSwap32(KxPlatform::kxistream& in, void* buffer, size_t n, bool swap) {
  if (n == 0) return true;
  // A short read answers false, with the buffer possibly partly filled and not swapped.
  if (buffer == nullptr || in.read(buffer, n) != n) return false;
  if (swap) {
    auto* p = static_cast<unsigned char*>(buffer);
    // Only complete groups of 4 are reversed: with the 10 bytes 0123456789, 0123 becomes 3210 and
    // 4567 becomes 7654, while 89 stays, giving 3210765489.
    for (size_t i = 0; i + 4 <= n; i += 4) {
      std::swap(p[i], p[i + 3]);
      std::swap(p[i + 1], p[i + 2]);
    }
  }
  return true;
}

std::string KxJSONValueToText(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  // kWriteNanAndInfFlag lets the writer emit NaN and Infinity instead of stopping at them, which
  // would leave the text cut short.
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>
      writer(buffer);
  value.Accept(writer);
  // The copy takes exactly GetSize bytes of the buffer.
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace KxSystem
