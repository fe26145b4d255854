#pragma once
// Text helpers of the file formats, the option parser and the colour class:
// printf into growing strings, field splitting with and without quotes,
// joining, trimming, quote handling and a two-wildcard name match.  Also the
// local time, a byte-swapping read and the compact text of a JSON value.
// Everything works on bytes (no locale, no multi-byte awareness); problems
// are reported through the error handler or a false result, never thrown.
//
// Number text lives in number_text.h and the stable sort in merge_sort.h;
// both come with this header.
#include <cstdarg>
#include <cstddef>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "system/merge_sort.h"
#include "system/number_text.h"

namespace KxPlatform {
class kxistream;
}

namespace KxSystem {

// ---- printf into strings -------------------------------------------------

// The formatted text.  A null format gives "".  Texts up to 8191 bytes are
// formatted once; a longer one once more at its size, which may be at most
// 2147483646 bytes.  A text that cannot fit warns "Unable to resize string
// memory: %lu (%lu)"; failing memory warns "Unable to allocate string memory
// (%lu)" (or one of the two "Unable to resize string memory error" texts);
// all of them give "".
std::string KxStringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string KxStringPrintfV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// ---- Splitting ------------------------------------------------------------
// Every splitter first empties its output.  Strings already in a vector are
// reused, so a caller splitting line after line into one vector does not
// allocate per field once the fields have grown to size.

// Any of `delimiters` ends a field.  Without `skip_empty`, n delimiters give
// n + 1 fields (an empty text one empty field).  With it, runs of delimiters
// count as one and delimiters at either end give nothing.  True.
bool KxSplitAny(std::vector<std::string>& out, const std::string& text,
                const std::string& delimiters, bool skip_empty);
// The same into a list; null `delimiters` is the empty set.
bool KxSplitAnyToList(std::list<std::string>& out, const std::string& text,
                      const char* delimiters, bool skip_empty);

// Quote-aware split.  A field starting with one of `quotes` runs to the next
// lone occurrence of that quote (a doubled one does not close it), then on to
// the next delimiter; an unclosed quote runs to the end.  Quotes stay in the
// fields.  Without `skip_empty`, each delimiter beyond the first in a run, each
// leading and each trailing delimiter gives one empty field (a text of
// delimiters only gives one per delimiter).  False only for an empty
// delimiter set; an empty text gives no field and true.
bool KxSplitString(std::vector<std::string>& out, const std::string& text,
                   const std::string& delimiters, const std::string& quotes, bool skip_empty);

// `KxSplitString` on one delimiter and one quote, keeping empty fields; then
// doubled quotes inside a quoted field become one and the enclosing quotes go.
// A NUL delimiter counts as none (false); a NUL quote quotes nothing.
bool KxSplitQuoted(std::vector<std::string>& out, const std::string& text, char delimiter,
                   char quote);

// When `field` has at least 4 bytes, starts with one of `quotes` and ends
// with the same byte: that quote, the inner bytes with each pair of it made
// one, and the quote again.  Otherwise `field` unchanged.
std::string KxUndoubleQuotes(const std::string& field, const std::string& quotes);

// Words between runs of blank, TAB, LF and CR; the text ends at its first
// NUL.  With `mark_gaps`, leading white space, each run of two or more and a
// run that reaches the end each add one empty field.  With `max_fields` (0:
// no limit) splitting stops once that many fields are out; `stop_offset`
// (may be null) then receives the offset of the first byte not used, else the
// text length.  True.
bool KxSplitWhitespace(std::vector<std::string>& out, const std::string& text, bool mark_gaps,
                       size_t max_fields = 0, size_t* stop_offset = nullptr);

// ---- Joining --------------------------------------------------------------

// The items with `separator` between them, and after the last one as well
// when `trailing` is set.
std::string KxJoinStrings(const std::vector<std::string>& items, const std::string& separator,
                          bool trailing = false);

// A non-empty field holding `delimiter` or starting with `quote` comes back
// enclosed in `quote`, each quote inside doubled; other fields unchanged.
std::string KxQuoteField(const std::string& field, char delimiter, char quote);

// `KxQuoteField` of each item, joined with `delimiter`.
std::string KxJoinQuoted(const std::vector<std::string>& items, char delimiter, char quote);

// ---- Editing and matching -------------------------------------------------

// Without leading and trailing blanks and TABs (other white space is kept).
std::string KxTrim(const std::string& text);

// Every TAB replaced by four blanks.
std::string KxExpandTabs(const std::string& text);

// When `text` has at least 2 bytes, starts with one of `quotes` and ends with
// the same byte: the text without them.  Otherwise `text` unchanged.
std::string KxStripQuotes(const std::string& text, const std::string& quotes);

// 'A'-'Z' made lower case; other bytes unchanged.
std::string KxToLower(const std::string& text);

// Whether `name` matches `pattern`, where '*' stands for any run of bytes.
// At most two '*': a pattern with more warns "KxStringMatch doesn't support
// more than two wildcards, *'s, in a pattern" and matches nothing (once its
// prefix and suffix have matched).  With one '*' prefix and suffix may
// overlap in the name ("ab*bc" matches "abc").
bool KxStringMatch(const std::string& name, const std::string& pattern);

// ---- Other utilities ------------------------------------------------------

// Fills `out` with the local calendar time of now.  False without a message
// when the clock cannot be read; when the local-time conversion fails (or
// `out` is null), writes "KxCurrentTime received error from localtime_s"
// and the system's error text to the process's standard error, and answers
// false.
bool KxCurrentTime(struct tm* out);

// Reads exactly `n` bytes into `buffer` (false when fewer arrive).  With
// `swap`, each complete 4-byte group is reversed in place; trailing bytes
// are left as read.
bool KxReadBytesSwap32(KxPlatform::kxistream& in, void* buffer, size_t n, bool swap);

// Compact JSON text of `value` (no white space).  NaN and the infinities are
// written as NaN, Infinity and -Infinity, which the toolkit's JSON reader
// reads back, so a value holding them is never cut short.
std::string KxJSONValueToText(const rapidjson::Value& value);

}  // namespace KxSystem
