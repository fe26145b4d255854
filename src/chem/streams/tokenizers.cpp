/*
 * Splits a molecule input stream into one text record per molecule for each supported format, and
 * pulls a title out of a record without parsing the rest of it. Most tokenizers fill the base's
 * growable buffer_ up to used_: NextRecord resets used_, adds lines with AppendLine or raw bytes
 * with AppendBytes, and TakeRecord copies the filled bytes into a new string that the caller then
 * owns. The MOL2 and CIF tokenizers keep a header or block line they have already taken from the
 * next record, and CDX passes carried_ on every call, so records must be taken in order from a
 * single stream. KxCreateTokenizer chooses the tokenizer for a format code.
 */
#include "chem/streams/tokenizers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "binaryio/binary_framing.h"
#include "binaryio/binary_functor.h"
#include "chem/formats/cdx/cdx_record.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/kxb_title_reader.h"
#include "system/error_handler.h"
#include "system/string_util.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

bool TokIsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool TokIsBlank(char c) { return c == ' ' || c == '\t'; }

// The size check comes first so memcmp never reads past the end of a text shorter than the prefix.
bool TokStartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The line of `text` starting at `pos`, without its line end.
std::string_view TokLineAt(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && !TokIsLineEnd(text[end])) ++end;
  return text.substr(pos, end - pos);
}

// Offset just past the line end that follows `pos`, or npos when the line
// has none. A CR LF pair counts as one line end.
size_t TokNextLineStart(std::string_view text, size_t pos) {
  while (pos < text.size() && !TokIsLineEnd(text[pos])) ++pos;
  // Text that ends without a line end has no next line, so callers read that as "this line is
  // unterminated".
  if (pos == text.size()) return std::string_view::npos;
  // Example: in "a\r\nb", starting at 0 the loop stops on '\r', steps over the '\n' too, and
  // returns 3.
  if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
  return pos + 1;
}

}  // namespace

// --------------------------------------------------------------------------
// Base

KxTokenizerBase::KxTokenizerBase() : buffer_(kInitialBuffer, 0) {}
KxTokenizerBase::~KxTokenizerBase() = default;

// Reads one record and drops it. The unique_ptr frees the string, so skipping leaks nothing.
bool KxTokenizerBase::SkipRecord(kxistream& is) {
  std::unique_ptr<std::string> record(NextRecord(is));
  return record != nullptr;
}

void KxTokenizerBase::Reserve(bool atMost) {
  const size_t free = buffer_.size() - used_;
  // With atMost false the buffer grows only when fewer than kMinFree bytes are free; with atMost
  // true it also grows at exactly kMinFree free bytes.
  if (free > kMinFree || (!atMost && free == kMinFree)) return;
  // Growth at least doubles the size and always leaves at least kMinFree bytes after used_, so
  // repeated appends cost amortised constant time.
  buffer_.resize(std::max(2 * buffer_.size(), used_ + kMinFree), 0);
}

// Returns false when getline yields nothing; used_ then stays where it was, so the record keeps
// only the lines already added.
bool KxTokenizerBase::AppendLine(kxistream& is, size_t& start, size_t maxLine) {
  Reserve(grow_at_most_);
  start = used_;
  // The read room is the free space after used_, capped by maxLine.
  const size_t room = std::min(buffer_.size() - used_, maxLine);
  if (!is.getline(buffer_.data() + used_, room)) return false;
  // strlen finds how far getline wrote, and the slot of its terminating NUL becomes '\n', so each
  // appended line ends in one '\n'.
  used_ += std::strlen(buffer_.data() + used_);
  buffer_[used_++] = '\n';
  Reserve(grow_at_most_);
  return true;
}

void KxTokenizerBase::AppendBytes(const char* data, size_t n) {
  // Grows before the copy so that the n bytes, plus kMinFree spare bytes, fit after used_.
  if (buffer_.size() - used_ < n + kMinFree) buffer_.resize(std::max(2 * buffer_.size(), used_ + n + kMinFree), 0);
  std::memcpy(buffer_.data() + used_, data, n);
  used_ += n;
}

std::string* KxTokenizerBase::TakeRecord(bool inputEnded) {
  const size_t n = used_;
  used_ = 0;
  // used_ is reset before anything else, so the buffer is empty for the next record whether or not
  // a string comes back.
  if (n == 0) return nullptr;
  // At the end of the input, a remainder made only of spaces, tabs and '\n' (trailing blank lines)
  // gives no record rather than an empty one.
  if (inputEnded && std::all_of(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n),
                                [](char c) { return c == ' ' || c == '\t' || c == '\n'; }))
    return nullptr;
  return new std::string(buffer_.data(), n);
}

// --------------------------------------------------------------------------
// SMILES and InChI

KxSMILESTokenizer::~KxSMILESTokenizer() = default;

// Each record is one line. Empty lines and lines starting with '#', a space or a tab are dropped,
// and nullptr means the input ran out.
std::string* KxSMILESTokenizer::NextRecord(kxistream& is) {
  used_ = 0;
  size_t start = 0;
  while (AppendLine(is, start)) {
    const char first = buffer_[start];
    if (first != '\n' && first != '#' && !TokIsBlank(first)) return TakeRecord(false);
    used_ = 0;
  }
  return nullptr;
}

// The title is whatever follows the first run of blanks. For "CCO ethanol\n" the search stops at
// 3, skips to 4 and returns "ethanol"; a line with no blank, such as "CCO\n", has no title.
std::string KxSMILESTokenizer::RecordTitle(const std::string& record) {
  const std::string_view text(record);
  if (std::all_of(text.begin(), text.end(), TokIsBlank)) return "";
  size_t p = text.find_first_of(" \t");
  if (p == std::string_view::npos) return "";
  while (p < text.size() && (TokIsBlank(text[p]) || TokIsLineEnd(text[p]))) ++p;
  return std::string(TokLineAt(text, p));
}

KxINCHITokenizer::~KxINCHITokenizer() = default;

// Lines that do not start with "InChI=" are thrown away, so each record is a single InChI line.
std::string* KxINCHITokenizer::NextRecord(kxistream& is) {
  used_ = 0;
  size_t start = 0;
  while (AppendLine(is, start)) {
    if (TokStartsWith(std::string_view(At(start), used_ - start), "InChI=")) return TakeRecord(false);
    used_ = 0;
  }
  return nullptr;
}

// --------------------------------------------------------------------------
// SD files

KxSDFTokenizer::~KxSDFTokenizer() = default;

// A record runs through its "$$$$" line, or ends early at "M  END" when the next line starts with
// neither '$' nor '>'.
std::string* KxSDFTokenizer::NextRecord(kxistream& is) {
  used_ = 0;
  size_t start = 0;
  while (AppendLine(is, start)) {
    const std::string_view line(At(start), used_ - start);
    if (TokStartsWith(line, "$$$$")) return TakeRecord(false);
    // Peeking at the next byte leaves it in the stream, so data items ('>') or the "$$$$" line
    // still join this record.
    if (TokStartsWith(line, "M  END")) {
      const int next = is.peek();
      // A negative peek means the input has ended, so the record is taken with the blank-remainder
      // check switched on.
      if (next != '$' && next != '>') return TakeRecord(next < 0);
    }
  }
  // The input ended before any terminator, so whatever was gathered is returned, unless it is only
  // blank lines.
  return TakeRecord(true);
}

std::string KxSDFTokenizer::RecordTitle(const std::string& record) {
  const std::string_view text(record);
  // The first line is the title only when a line end follows it; a record made of one unterminated
  // line has no title.
  if (TokNextLineStart(text, 0) == std::string_view::npos) return "";
  return std::string(TokLineAt(text, 0));
}

// --------------------------------------------------------------------------
// XYZ

KxXYZTokenizer::~KxXYZTokenizer() = default;

// The first line must parse as an atom count. The record is that line, one comment line and count
// atom lines, so "3\n..." gives five lines. Anything else ends reading with nullptr.
std::string* KxXYZTokenizer::NextRecord(kxistream& is) {
  used_ = 0;
  size_t start = 0;
  if (!AppendLine(is, start)) return nullptr;
  // The line is NUL-free (the line read drops control bytes) and ends in
  // '\n', so sscanf stops inside it.
  unsigned count = 0;
  // Ends the text at used_ so sscanf reads only this record's bytes.
  buffer_[used_] = '\0';
  if (std::sscanf(At(start), "%u", &count) != 1) {
    used_ = 0;
    return nullptr;
  }
  // The counter is 64-bit so that count + 1 passes cannot wrap when count is UINT_MAX. A short
  // input stops the loop and still returns what it read.
  for (uint64_t i = 0; i <= count; ++i)
    if (!AppendLine(is, start)) break;
  return TakeRecord(false);
}

// The title is the second line, the XYZ comment line.
std::string KxXYZTokenizer::RecordTitle(const std::string& record) {
  const std::string_view text(record);
  size_t p = 0;
  while (p < text.size() && !TokIsLineEnd(text[p])) ++p;
  if (p == text.size()) return "";
  // A '\r' is taken as the start of a CR LF pair and skipped as two bytes.
  p += text[p] == '\r' ? 2 : 1;
  if (p >= text.size()) return "";
  return std::string(TokLineAt(text, p));
}

// --------------------------------------------------------------------------
// MOL2

namespace {

// This header prefix is the one that starts a new molecule section. Matching only this prefix is
// enough to tell it apart from the other "@<TRIPOS>" headers.
constexpr char kTriposMO[] = "@<TRIPOS>MO";
constexpr size_t kTriposMOLength = sizeof(kTriposMO) - 1;

[[gnu::cold]] void WarnNonAsciiMOL2(int byte) {
  char range[96];
  std::snprintf(range, sizeof range, "(int)%d is greater than the maximum (char)127", byte);
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Non ASCII character encountered in MOL2 tokenizer %s", range);
}

}  // namespace

// Reserve is called with atMost true, so the buffer grows as soon as free space comes down to
// kMinFree rather than only below it.
KxMOL2Tokenizer::KxMOL2Tokenizer() { grow_at_most_ = true; }
KxMOL2Tokenizer::~KxMOL2Tokenizer() = default;

// A record runs from one molecule header up to the next one. The next header's prefix is taken
// from the stream while matching, so it is carried over to the next call through pending_header_.
std::string* KxMOL2Tokenizer::NextRecord(kxistream& is) {
  used_ = 0;
  size_t start = 0;
  // Lines before the first header (comments at the top of a file) belong to
  // the first record rather than making a record of their own.
  bool header = true;
  if (pending_header_) {
    pending_header_ = false;
    // Puts back the header prefix that the previous call consumed, then reads the rest of that
    // line, such as "LECULE".
    AppendBytes(kTriposMO, kTriposMOLength);
    // When the input ends right after the prefix, the line still gets its '\n'.
    if (!AppendLine(is, start)) buffer_[used_++] = '\n';
  } else if (!AppendLine(is, start)) {
    return nullptr;
  } else {
    header = TokStartsWith(std::string_view(At(start), used_ - start), kTriposMO);
  }
  for (;;) {
    const int next = is.peek();
    if (next < 0) return TakeRecord(true);
    // The byte is consumed so that the next call does not stop on it again. The record so far is
    // returned after a warning.
    if (next > 127) {
      is.get();
      WarnNonAsciiMOL2(next);
      return TakeRecord(false);
    }
    if (next != '@') {
      AppendLine(is, start);
      continue;
    }
    // Look at the bytes one by one while they spell the next header.
    const size_t lineStart = used_;
    size_t matched = 0;
    int byte = -1;
    while (matched < kTriposMOLength) {
      byte = is.get();
      if (byte < 0 || byte != static_cast<unsigned char>(kTriposMO[matched])) break;
      buffer_[used_++] = static_cast<char>(byte);
      ++matched;
    }
    // A second molecule header ends this record. Its matched bytes are dropped here and restored
    // by the next call.
    if (matched == kTriposMOLength && header) {
      used_ = lineStart;
      pending_header_ = true;
      return TakeRecord(false);
    }
    // A header after preamble lines stays in this record and becomes its header.
    if (matched == kTriposMOLength) header = true;
    if (byte > 127) {
      used_ = lineStart;
      WarnNonAsciiMOL2(byte);
      return TakeRecord(false);
    }
    if (byte < 0) {  // the input ended inside the looked-at bytes
      buffer_[used_++] = '\n';
      return TakeRecord(true);
    }
    // A line end inside the matched part still ends the line: runs of '\r' and one following '\n'
    // count as a single line end.
    if (byte == '\r' || byte == '\n') {
      if (byte == '\r') {
        while (is.peek() == '\r') is.get();
        if (is.peek() == '\n') is.get();
      }
      buffer_[used_++] = '\n';
      continue;
    }
    // The mismatching byte was already taken by get, so it is kept when it is a tab or printable;
    // other control bytes are dropped.
    if (matched < kTriposMOLength && (byte == '\t' || (byte >= 32 && byte != 127)))
      buffer_[used_++] = static_cast<char>(byte);
    // The rest of the line follows the looked-at bytes.
    const size_t room = buffer_.size() - used_;
    if (is.getline(buffer_.data() + used_, room)) used_ += std::strlen(buffer_.data() + used_);
    buffer_[used_++] = '\n';
    Reserve(true);
  }
}

// The title is the first non-empty line after "@<TRIPOS>MOLECULE", or the first line of the record
// when there is no such header. For "@<TRIPOS>MOLECULE\n\nbenzene\n" it is "benzene".
std::string KxMOL2Tokenizer::RecordTitle(const std::string& record) {
  const std::string_view text(record);
  size_t p = 0;
  const size_t header = text.find("@<TRIPOS>MOLECULE");
  if (header != std::string_view::npos) {
    p = TokNextLineStart(text, header);
    // The first line after the header that is not empty.
    while (p != std::string_view::npos && p < text.size() && TokIsLineEnd(text[p])) p = TokNextLineStart(text, p);
  }
  // A title line must end in a line end; a record that stops in the middle of it has no title.
  if (p == std::string_view::npos || TokNextLineStart(text, p) == std::string_view::npos) return "";
  const std::string_view line = TokLineAt(text, p);
  // A line starting with "*****" is taken as no title.
  if (TokStartsWith(line, "*****")) return "";
  return std::string(line);
}

// --------------------------------------------------------------------------
// PDB

KxPDBTokenizer::KxPDBTokenizer(uint32_t options) : options_(options) {}
KxPDBTokenizer::~KxPDBTokenizer() = default;

// options_ selects the terminator lines: bit 0x1 "TER ", bit 0x2 any line starting "END" (which
// also covers "ENDM..."), bit 0x4 "ENDM". The terminating line stays in the record.
std::string* KxPDBTokenizer::NextRecord(kxistream& is) {
  used_ = 0;
  size_t start = 0;
  while (AppendLine(is, start)) {
    const std::string_view line(At(start), used_ - start);
    if (((options_ & 0x1) && TokStartsWith(line, "TER ")) || ((options_ & 0x2) && TokStartsWith(line, "END")) ||
        ((options_ & 0x4) && TokStartsWith(line, "ENDM")))
      return TakeRecord(false);
  }
  return TakeRecord(true);
}

std::string KxPDBTokenizer::RecordTitle(const std::string& record) {
  // Tabs are expanded first so that the fixed column offsets below count real columns.
  const std::string expanded = KxSystem::KxExpandTabs(record);
  const std::string_view text(expanded);
  for (size_t p = 0; p != std::string_view::npos && p < text.size(); p = TokNextLineStart(text, p)) {
    const std::string_view line = TokLineAt(text, p);
    if (!TokStartsWith(line, "COMPND")) continue;
    // rest holds column 11 onward and continuation holds columns 7 to 10, each empty when the line
    // is too short.
    const std::string_view rest = line.size() > 10 ? line.substr(10) : std::string_view();
    if (TokStartsWith(rest, "MOL_ID:")) continue;
    const std::string_view continuation = line.substr(6, std::min<size_t>(line.size(), 10) - std::min<size_t>(line.size(), 6));
    const bool blank = std::all_of(continuation.begin(), continuation.end(), [](char c) { return c == ' '; });
    size_t from = 10;
    bool molecule = false;
    if (!blank) {
      // A COMPND line with a continuation number yields a title only when it is the " MOLECULE:"
      // line; then the title starts after column 20.
      if (!TokStartsWith(rest, " MOLECULE:")) return "";
      from = 20;
      molecule = true;
    }
    // Only the first 72 columns are used. For "COMPND   2 MOLECULE: LYSOZYME;" this gives
    // "LYSOZYME" once the trailing ';' is removed.
    const std::string_view limited = line.substr(0, std::min<size_t>(line.size(), 72));
    while (from < limited.size() && TokIsBlank(limited[from])) ++from;
    std::string title = from < limited.size() ? KxSystem::KxTrim(std::string(limited.substr(from))) : std::string();
    if (molecule && !title.empty() && title.back() == ';') title.pop_back();
    // Only the first COMPND line that is not a MOL_ID line decides the title; later ones are never
    // looked at.
    return title;
  }
  return "";
}

// --------------------------------------------------------------------------
// Macromodel

KxMMODTokenizer::~KxMMODTokenizer() = default;

std::string* KxMMODTokenizer::NextRecord(kxistream& is) {
  // Caps the read room of each line at 4096 bytes.
  constexpr size_t kMaxLine = 4096;
  used_ = 0;
  size_t start = 0;
  if (!AppendLine(is, start, kMaxLine)) return nullptr;
  unsigned count = 0;
  // The count is parsed from the second byte of the first line, and only when the line has more
  // than two bytes. Otherwise count stays 0.
  if (used_ - start > 2) {
    buffer_[used_] = '\0';
    if (std::sscanf(At(start) + 1, "%u", &count) != 1) count = 0;
  }
  if (count > 0) {
    for (uint64_t i = 0; i < count; ++i) {
      // With a count, exactly count more lines are read, each needing at least four bytes before
      // its '\n'. A short line or the end of the input drops the whole record and returns nullptr.
      if (!AppendLine(is, start, kMaxLine) || used_ - start - 1 < 4) {
        used_ = 0;
        return nullptr;
      }
    }
    return TakeRecord(false);
  }
  // Without a count, lines are added until one shorter than four bytes ends the record.
  while (AppendLine(is, start, kMaxLine)) {
    if (used_ - start - 1 < 4) {
      --used_;  // a short line ends the record, kept without its '\n'
      return TakeRecord(false);
    }
  }
  return TakeRecord(true);
}

std::string KxMMODTokenizer::RecordTitle(const std::string& record) {
  const std::string_view line = TokLineAt(record, 0);
  // The title starts after the first eight columns and any blanks that follow them, and is
  // trimmed.
  size_t p = 8;
  while (p < line.size() && TokIsBlank(line[p])) ++p;
  if (p >= line.size()) return "";
  return KxSystem::KxTrim(std::string(line.substr(p)));
}

// --------------------------------------------------------------------------
// CSV

KxCSVTokenizer::~KxCSVTokenizer() = default;

// Each line is a record of its own, and it gets its '\n' back.
std::string* KxCSVTokenizer::NextRecord(kxistream& is) {
  auto record = std::make_unique<std::string>();
  if (!is.getline(*record)) return nullptr;
  record->push_back('\n');
  return record.release();
}

std::string KxCSVTokenizer::RecordTitle(const std::string& record) {
  std::string_view text(record);
  while (!text.empty() && TokIsLineEnd(text.back())) text.remove_suffix(1);
  std::vector<std::string> fields;
  KxSystem::KxSplitQuoted(fields, std::string(text), ',', '"');
  // The title is the second field that KxSplitQuoted yields for ',' and '"' after the line ends
  // are cut off; a line with fewer than two fields has none.
  return fields.size() < 2 ? std::string() : fields[1];
}

// --------------------------------------------------------------------------
// CIF

KxCIFTokenizer::~KxCIFTokenizer() = default;

// A record runs from one "data_" line up to the next one. That next line is returned to the
// stream, or kept in pending_line_ when it cannot be.
std::string* KxCIFTokenizer::NextRecord(kxistream& is) {
  used_ = 0;
  size_t start = 0;
  // Lines before the first "data_" line (comments at the top of a file)
  // belong to the first block rather than making a record of their own.
  bool block = true;
  // The saved line already ends in '\n', and it keeps block true.
  if (has_pending_) {
    has_pending_ = false;
    AppendBytes(pending_line_.data(), pending_line_.size());
  } else if (!AppendLine(is, start)) {
    return nullptr;
  } else {
    block = TokStartsWith(std::string_view(At(start), used_ - start), "data_");
  }
  for (;;) {
    // The position before each line is where the stream is put back to when that line turns out to
    // start the next block.
    const uint64_t lineOffset = is.tell();
    if (!AppendLine(is, start)) return TakeRecord(true);
    if (!TokStartsWith(std::string_view(At(start), used_ - start), "data_")) continue;
    if (!block) {
      block = true;
      continue;
    }
    // The next block begins here: give its line back to the stream, in the
    // buffer when it is still there, else by seeking, else keep it here.
    const int64_t bufferOffset = is.BufferOffset();
    // When the offset lies inside the stream's buffered bytes, moving the cursor costs no new
    // read.
    if (static_cast<int64_t>(lineOffset) >= bufferOffset &&
        static_cast<int64_t>(lineOffset) - bufferOffset <= is.BufferEnd() - is.BufferBegin()) {
      is.SetBufferCursor(is.BufferBegin() + (static_cast<int64_t>(lineOffset) - bufferOffset));
    } else if (!is.Seek(static_cast<int64_t>(lineOffset))) {
      pending_line_.assign(At(start), used_ - start);
      has_pending_ = true;
    }
    // Takes the "data_" line back out of this record.
    used_ = start;
    return TakeRecord(false);
  }
}

std::string KxCIFTokenizer::RecordTitle(const std::string& record) {
  const std::string expanded = KxSystem::KxExpandTabs(record);
  const std::string_view text(expanded);
  const size_t p = text.find("data_");
  if (p == std::string_view::npos) return "";
  const size_t from = p + 5;
  size_t end = from;
  while (end < text.size() && !TokIsLineEnd(text[end])) ++end;
  if (end == text.size()) return "";
  // The title is the rest of the first "data_" line, at most 73 bytes, trimmed. For "data_1ABC\n"
  // it is "1ABC". An unterminated line gives none.
  return KxSystem::KxTrim(std::string(text.substr(from, std::min<size_t>(end - from, 73))));
}

// --------------------------------------------------------------------------
// JSON

KxJSONTokenizer::~KxJSONTokenizer() = default;

// Spaces, line ends, '[', ']' and ',' between objects are skipped, so both a top-level array of
// objects and objects placed one after another give one record per object.
std::string* KxJSONTokenizer::NextRecord(kxistream& is) {
  int c;
  do {
    c = is.get();
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '[' || c == ']' || c == ',');
  if (c < 0) return nullptr;
  // Input that does not continue with '{' is refused with a warning, and nothing more is read.
  if (c != '{') {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "invalid json document");
    return nullptr;
  }
  // For [{"a":{"b":1}},{"c":2}], the first call returns {"a":{"b":1}}: depth goes 1, 2, 1, 0.
  auto record = std::make_unique<std::string>(1, '{');
  uint64_t depth = 1;
  bool inString = false;
  // Escapes are followed inside strings, so that a string ending in an
  // escaped backslash ("a\\") closes where JSON says it does.
  while (depth > 0) {
    c = is.get();
    if (c < 0) break;  // an unclosed object runs to the end of the input
    record->push_back(static_cast<char>(c));
    if (inString) {
      if (c == '\\') {
        c = is.get();
        if (c < 0) break;
        record->push_back(static_cast<char>(c));
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    }
  }
  return record.release();
}

std::string KxJSONTokenizer::RecordTitle(const std::string& record) {
  const std::string_view text(record);
  // Braces not preceded by '\\', counted once for the whole text so that each
  // occurrence's "text after it" costs nothing.
  auto counted = [&](size_t i) { return i == 0 || text[i - 1] != '\\'; };
  int64_t opensAfter = 0, closesAfter = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && counted(i)) ++opensAfter;
    else if (text[i] == '}' && counted(i)) ++closesAfter;
  }
  constexpr std::string_view kKey = "\"title\"";
  size_t scanned = 0;
  // Once scanned reaches p, the two counters hold only the braces from p onward. A surplus of
  // exactly one closing brace means the key sits directly in the outermost object.
  for (size_t p = text.find(kKey); p != std::string_view::npos; p = text.find(kKey, p + 1)) {
    for (; scanned < p; ++scanned) {
      if (text[scanned] == '{' && counted(scanned)) --opensAfter;
      else if (text[scanned] == '}' && counted(scanned)) --closesAfter;
    }
    // In {"a":{"title":"x"},"title":"y"} the first key sees two more closes than opens and is
    // skipped, so the second gives "y".
    if (closesAfter - opensAfter != 1) continue;
    size_t q = p + kKey.size();
    while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
    // A top-level key whose value is not a string ends the search with no title.
    if (q >= text.size() || text[q] != ':') return "";
    ++q;
    while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
    if (q >= text.size() || text[q] != '"') return "";
    const size_t close = text.find('"', q + 1);
    if (close == std::string_view::npos) return "";
    // The bytes between the quotes are returned as they stand, with no escape decoding.
    return std::string(text.substr(q + 1, close - q - 1));
  }
  return "";
}

// --------------------------------------------------------------------------
// CDX

KxCDXTokenizer::~KxCDXTokenizer() = default;

// carried_ goes with every call, so bytes that KxReadCDXRecordText keeps between records stay with
// this tokenizer.
std::string* KxCDXTokenizer::NextRecord(kxistream& is) { return KxReadCDXRecordText(is, carried_); }

// The record is read again through an in-memory stream; when it cannot be opened or no title is
// found, the title is empty.
std::string KxCDXTokenizer::RecordTitle(const std::string& record) {
  KxPlatform::kxisstream s;
  if (!s.open(record.data(), record.size(), false)) return "";
  std::string title;
  return KxReadCDXTitle(s, title) ? title : std::string();
}

// --------------------------------------------------------------------------
// Tagged binary records

KxKXBTokenizer::KxKXBTokenizer() = default;
KxKXBTokenizer::~KxKXBTokenizer() = default;

namespace {

[[gnu::cold]] std::string* KXBFailed(const char* message) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", message);
  return nullptr;
}

}  // namespace

// Copies one tagged binary record: tag and id, data length, then payload. It is written again into
// out_ with a 64-bit length field.
std::string* KxKXBTokenizer::NextRecord(kxistream& is) {
  if (is.peek() < 0) return nullptr;
  char name[KxSystem::kKxBMaxTagLength + 1] = {};
  uint8_t id = 0;
  // A tag that cannot be read on exhausted input counts as the end of the input, with no warning.
  if (!KxSystem::KxBReadTag(is, name, id))
    return is.Exhausted() ? nullptr : KXBFailed("KxBReadTag failed in KxKXBTokenizer");
  // Lengths are capped by the limit 0xFFFFFFFF passed here. A length of 0 is treated as failure,
  // so an empty payload cannot form a record.
  const uint64_t length = KxSystem::KxBReadDataLength(is, 0xFFFFFFFFu);
  if (length == 0) return is.Exhausted() ? nullptr : KXBFailed("KxBReadDataLength failed in KxKXBTokenizer");
  // The payload grows with the bytes that really arrive: a hostile length
  // allocates no more than the input holds.
  KxSystem::KxBPayload payload(is, length);
  if (!payload.Complete()) return KXBFailed("Failed to read the required number of bytes");
  // out_ is reused from call to call, so it is cleared before each record is written.
  out_.clear();
  if (!KxSystem::KxBWriteTagWithId(out_, name, id)) return KXBFailed("KxBWriteTag failed in KxKXBTokenizer");
  if (!KxSystem::KxBWriteDataLength64(out_, length))
    return KXBFailed("KxBWriteDataLength failed in KxKXBTokenizer");
  if (out_.write(payload.Data(), payload.Size()) != payload.Size())
    return KXBFailed("Failed to write the required number of bytes");
  // The caller owns the copy; out_ keeps its own contents until the next call.
  return new std::string(out_.str());
}

// The title comes from reading the whole record into a scratch multi-conformer molecule with
// KxKXBTitleHandler. Any status other than success gives an empty title.
std::string KxKXBTokenizer::RecordTitle(const std::string& record) {
  KxPlatform::kxisstream s;
  if (!s.open(record.data(), record.size(), false)) return "";
  KxMol mol = KxNewMCMol(1);
  if (KxSystem::KxBReadObject<KxMCMolBase>(s, *mol, KxKXBTitleHandler()) != KxSystem::KxBSuccess) return "";
  return mol->GetTitle();
}

// --------------------------------------------------------------------------
// Factory

KxTokenizerBase* KxCreateTokenizer(unsigned format, unsigned pdbOptions) {
  // Codes that KxFormatIsReadable refuses get no tokenizer, and so do readable codes missing from
  // the switch. The caller owns the returned object.
  if (!KxFormatIsReadable(format)) return nullptr;
  // Several codes share one tokenizer class, and pdbOptions reaches only the PDB tokenizer.
  switch (format) {
    case 1: case 5: case 6: case 9: case 27: return new KxSMILESTokenizer;
    case 3: return new KxPDBTokenizer(pdbOptions);
    case 4: case 7: return new KxMOL2Tokenizer;
    case 8: return new KxSDFTokenizer;
    case 11: return new KxXYZTokenizer;
    case 14: case 25: return new KxKXBTokenizer;
    case 15: return new KxMMODTokenizer;
    case 18: return new KxCDXTokenizer;
    case 20: return new KxINCHITokenizer;
    case 22: return new KxCSVTokenizer;
    case 23: return new KxJSONTokenizer;
    case 24: case 26: return new KxCIFTokenizer;
    default: return nullptr;
  }
}

}  // namespace KxChem
