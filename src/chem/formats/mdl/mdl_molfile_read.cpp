// Molfile records: the header, the SD data after "M  END", and the '$'
// wrapper lines of RD and RG files.
#include <algorithm>
#include <optional>

#include "chem/formats/mdl/mdl_internal.h"
#include "chem/formats/mdl/sd_record_start.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/sd_data.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using namespace mdl_internal;

namespace {

std::string TrimBlanks(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

bool HasText(const std::string& s) { return s.find_first_not_of(" \t\r") != std::string::npos; }

// A header line of the record; lines with text mark the record as begun, so
// that a record cut at the end of the input is reported, not dropped.
bool HeaderLine(const KxMDLInput& input, std::string& line) {
  if (!RecordLine(input, line)) return false;
  if (!input.state.content && HasText(line)) input.state.content = true;
  return true;
}

// Columns 1-3 and 4-6 of a would-be counts line: blanks, digits and at most
// one '-', with no blank after a digit or a '-'.
bool LooksLikeCountField(const std::string& line, size_t begin) {
  bool seenValue = false;
  int minus = 0;
  for (size_t i = begin; i < begin + 3; ++i) {
    const char c = i < line.size() ? line[i] : ' ';
    if (c == ' ') {
      if (seenValue) return false;
    } else if (c >= '0' && c <= '9') {
      seenValue = true;
    } else if (c == '-') {
      if (++minus > 1) return false;
      seenValue = true;
    } else {
      return false;
    }
  }
  return true;
}

// An untitled SD record goes by its number in the file, or by where it
// begins where the records before it were not counted (after a seek).
std::string UntitledName(const KxMDLInput& input, uint64_t number, int64_t at) {
  return input.counted ? "record " + std::to_string(number) : "at byte " + std::to_string(at);
}

// The data of an SD record ran into the next record (its "$$$$" line is
// missing): the stream goes back to where that record begins, and the
// record ends here. True when the stream could go back; where it cannot
// (standard input past its buffer) that record is skipped to its own
// "$$$$", so that its data is not read as records.
bool EndBeforeNextRecord(const KxMDLInput& input, const KxMolBase& mol, const KxSDRecordStartWatch& watch) {
  input.state.recordEnd = true;
  const std::string next =
      TrimBlanks(watch.Title()).empty() ? UntitledName(input, input.records + 1, watch.Start()) : watch.Title();
  if (KxUnreadTo(input.in, watch.Start())) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "No \"$$$$\" line ends the SD record \"%s\": the next record, \"%s\", is read on its own",
                            mol.GetTitle(), next.c_str());
    return true;
  }
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "No \"$$$$\" line ends the SD record \"%s\": the next record, \"%s\", is lost",
                          mol.GetTitle(), next.c_str());
  ++input.records;
  std::string line;
  while (input.in.getline(line) && !StartsWith(line, "$$$$")) {
  }
  return false;
}

enum class ItemEnd { Failed, Done, RecordEnd };

ItemEnd ReadItem(const KxMDLInput& input, const std::string& header, KxMolBase& mol, bool sdFormat) {
  KxPlatform::kxistream& in = input.in;
  std::string value;
  std::string line;
  if (!in.getline(value)) return ItemEnd::Failed;
  ItemEnd end = ItemEnd::Done;
  if (sdFormat && EndsRecord(input, value.c_str())) {
    value.clear();
    end = ItemEnd::RecordEnd;
  } else if (!value.empty()) {
    // Only SD data can run into a next record, whose title may follow any
    // line of the value but its first: the watch begins with the value's
    // second line. Until then the empty lines are only noted (most items end
    // at their first one).
    std::optional<KxSDRecordStartWatch> watch;
    int64_t emptyAt[4] = {};
    size_t empties = 0;
    bool metEmpty = false;
    bool afterEmpty = false;
    for (;;) {
      const int c = in.peek();
      if (c < 0) return ItemEnd::Failed;
      if (IsLineEnd(c)) {
        if (!sdFormat) break;
        // Empty lines inside a value are dropped.
        if (watch) watch->Feed(std::string(), KxLineOffset(in), value.size());
        else emptyAt[empties++ % 4] = KxLineOffset(in);
        in.skipline();
        metEmpty = afterEmpty = true;
        continue;
      }
      if (metEmpty && (c == '>' || c == '$')) break;
      if (sdFormat && !watch) {
        watch.emplace(false);
        watch->Feed(value, -1, 0);
        for (size_t i = empties > 4 ? empties - 4 : 0; i < empties; ++i)
          watch->Feed(std::string(), emptyAt[i % 4], value.size());
      }
      const int64_t at = watch ? KxLineOffset(in) : -1;
      in.getline(line);
      // A "$$$$" line always ends the record, even straight after a value
      // line: otherwise the records after it would vanish into this value.
      if (sdFormat && EndsRecord(input, line.c_str())) {
        end = ItemEnd::RecordEnd;
        break;
      }
      if (line.empty() && !afterEmpty) {
        // A line that held only bytes the line reader drops is no value line,
        // but a header line of a next record all the same.
        if (watch) watch->Feed(line, at, value.size());
        continue;
      }
      afterEmpty = false;
      if (watch && watch->Feed(line, at, value.size())) {
        value.resize(watch->Kept());
        EndBeforeNextRecord(input, mol, *watch);
        end = ItemEnd::RecordEnd;
        break;
      }
      value += '\n';
      value += line;
    }
  }
  const size_t open = header.find('<');
  if (open == std::string::npos) return end;
  const size_t close = header.rfind('>');
  if (close == std::string::npos || close <= open) return end;
  KxAddSDData(mol, header.substr(open + 1, close - open - 1), value);
  return end;
}

// In an SD file, data that breaks off (a header line without '>', a stray
// '$' line) leaves the rest of the record unreadable as data: it is skipped
// to the record's own "$$$$" with a warning, and never read as a record of
// its own, unless a whole next record begins in it (its "$$$$" is missing).
// `first` is the line that broke off, when already consumed; `watch` has
// seen the lines before (the empty lines after the data).
bool SkipBrokenData(const KxMDLInput& input, const KxMolBase& mol, const std::string* first,
                    KxSDRecordStartWatch watch = KxSDRecordStartWatch(true)) {
  std::string line;
  std::string shown = first ? *first : std::string();
  int64_t shownAt = -1;
  bool result = false;
  if (first) watch.Feed(*first, -1, 0);
  for (;;) {
    const int64_t at = KxLineOffset(input.in);
    if (!input.in.getline(line)) break;
    if (EndsRecord(input, line.c_str())) {
      result = true;
      break;
    }
    if (shown.empty() && HasText(line)) {
      shown = line;
      shownAt = at;
    }
    if (watch.Feed(line, at, 0)) {
      // Lines before that record are still damage of this one.
      if (shownAt >= watch.Start()) shown.clear();
      result = EndBeforeNextRecord(input, mol, watch);
      break;
    }
  }
  if (!shown.empty())
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unexpected lines in the SD data of \"%s\" skipped up to \"$$$$\": %s",
                            mol.GetTitle(), shown.c_str());
  return result;
}

}  // namespace

bool KxMDLSkipDollarLines(const KxMDLInput& input) {
  KxPlatform::kxistream& in = input.in;
  bool result = false;
  bool warnedRgp = false;
  std::string line;
  while (in.peek() == '$') {
    if (!in.getline(line)) return false;
    if (StartsWith(line, "$END CTAB")) continue;
    if (StartsWith(line, "$RGP")) {
      if (!warnedRgp) {
        warnedRgp = true;
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Unsupported Rgroup definitions ignored");
      }
      result = true;
      for (;;) {
        if (!in.getline(line)) return false;
        if (StartsWith(line, "$$$$")) {
          EndsRecord(input, line.c_str());
          return true;
        }
        if (StartsWith(line, "$END RGP")) break;
      }
      continue;
    }
    // In an SD file "$$$$" ends the record: the lines after it are the next.
    if (EndsRecord(input, line.c_str())) return true;
    if (StartsWith(line, "$RXN")) return true;
    if (StartsWith(line, "$$$$") || StartsWith(line, "$DATM") || StartsWith(line, "$RFMT") ||
        StartsWith(line, "$MFMT") || StartsWith(line, "$DTYPE") || StartsWith(line, "$DATUM") ||
        StartsWith(line, "$RDFILE"))
      result = true;
  }
  return result;
}

bool KxMDLSkipToRecordEnd(const KxMDLInput& input, const KxMolBase& mol) {
  if (input.format != kFormatSDF) return false;
  if (input.state.recordEnd) return true;
  std::string line;
  KxSDRecordStartWatch watch(false);
  for (;;) {
    const int64_t at = KxLineOffset(input.in);
    if (!input.in.getline(line)) return false;
    if (EndsRecord(input, line.c_str())) return true;
    if (watch.Feed(line, at, 0)) return EndBeforeNextRecord(input, mol, watch);
  }
}

bool KxMDLReadHeader(const KxMDLInput& input, KxMolBase& mol, std::string& countsOverride) {
  std::string line1;
  std::string line2;
  std::string line3;
  bool rgFile = false;
  if (!HeaderLine(input, line1)) return false;
  for (;;) {
    if (StartsWith(line1, "$RDFILE ")) {
      if (!KxMDLSkipDollarLines(input) || !HeaderLine(input, line1)) return false;
    }
    if (StartsWith(line1, "$MFMT")) {
      if (!HeaderLine(input, line1)) return false;
    }
    // Some RD files put a "$MOL" line between "$MFMT" and the molfile.
    if (input.format == kFormatRDF && StartsWith(line1, "$MOL")) {
      if (!HeaderLine(input, line1)) return false;
    }
    if (StartsWith(line1, "$MDL")) {
      rgFile = true;
      if (!HeaderLine(input, line1) || !StartsWith(line1, "$MOL")) return false;
      if (!HeaderLine(input, line1) || !StartsWith(line1, "$HDR")) return false;
      if (!HeaderLine(input, line1)) return false;
    }
    const std::string title = TrimBlanks(line1);
    if (title.size() > 80)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "title line exceeds 80 characters: %s", title.c_str());
    if (!title.empty()) mol.SetTitle(title);
    // In an SD file a "$$$$" here ends a chunk too short to be a record: it
    // fails on its own, and the next record starts after its "$$$$".
    if (!HeaderLine(input, line2)) return false;
    if (!StartsWith(line2, "$$$$")) break;
    // An empty record of a molfile: start again after its "$$$$".
    mol.SetTitle("");
    if (!HeaderLine(input, line1)) return false;
  }
  {
    std::string program;
    program.reserve(line2.size());
    for (char c : line2) {
      if (c == '\t') program += "........";
      else program += c;
    }
    if (program.size() > 21) {
      if (program[20] == '3') mol.SetDimension(3);
      else if (program[20] == '2') mol.SetDimension(2);
    }
  }
  if (!HeaderLine(input, line3)) return false;
  std::string comment = line3;
  if (mol.GetDimension() == 0 &&
      (line3.find(" V2000") != std::string::npos || line3.find(" V3000") != std::string::npos) &&
      line1.size() >= 22 && (line1[20] == '2' || line1[20] == '3') && (line1[21] == 'd' || line1[21] == 'D')) {
    mol.SetDimension(line1[20] == '3' ? 3 : 2);
    if (LooksLikeCountField(line3, 0) && LooksLikeCountField(line3, 3)) {
      countsOverride = line3;
      comment = line2;
    }
  }
  if (!comment.empty()) {
    if (comment.size() > 80)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "comment line exceeds 80 characters: %s", comment.c_str());
    KxSetMolComment(mol, comment);
  }
  if (rgFile) {
    std::string line;
    if (!HeaderLine(input, line) || !StartsWith(line, "$END HDR")) return false;
    if (!HeaderLine(input, line) || !StartsWith(line, "$CTAB")) return false;
  }
  return true;
}

bool KxMDLReadSDDataItem(const KxMDLInput& input, const std::string& header, KxMolBase& mol, bool sdFormat) {
  return ReadItem(input, header, mol, sdFormat) != ItemEnd::Failed;
}

bool KxMDLReadSDData(const KxMDLInput& input, KxMolBase& mol, bool sdFormat) {
  KxPlatform::kxistream& in = input.in;
  if (!sdFormat) {
    const int c = in.peek();
    if (c != '$' && c != '>') return false;
  }
  std::string line;
  // The empty lines since the last item: the next record may begin with
  // some of them (an empty title line).
  std::optional<KxSDRecordStartWatch> empties;
  for (;;) {
    const int c = in.peek();
    if (c < 0) return false;
    if (IsLineEnd(c)) {
      if (!empties) empties.emplace(true);
      empties->Feed(std::string(), KxLineOffset(in), 0);
      in.skipline();
      continue;
    }
    if (c != '$' && c != '>')
      return sdFormat ? SkipBrokenData(input, mol, nullptr, empties ? *empties : KxSDRecordStartWatch(true)) : false;
    empties.reset();
    in.getline(line);
    if (StartsWith(line, "$$$$")) {
      EndsRecord(input, line.c_str());
      return true;
    }
    if (StartsWith(line, "$END CTAB")) {
      while (in.peek() == '$') {
        in.getline(line);
        if (StartsWith(line, "$$$$")) {
          EndsRecord(input, line.c_str());
          return true;
        }
        if (StartsWith(line, "$RGP")) {
          KxErrorHandler::Warning(KxGlobalErrorHandler, "Unsupported Rgroup definitions ignored");
          for (;;) {
            if (!in.getline(line)) return false;
            if (StartsWith(line, "$$$$")) {
              EndsRecord(input, line.c_str());
              return true;
            }
            if (StartsWith(line, "$END MOL")) return in.skipline();
          }
        }
      }
      return false;
    }
    if (input.format == kFormatRDF && StartsWith(line, "$DTYPE")) {
      // RD-file data: "$DTYPE name", "$DATUM value" and the value's further
      // lines become SD pairs, as SD items would.
      std::string tag = TrimBlanks(line.substr(6));
      if (in.peek() != '$') continue;
      in.getline(line);
      if (!StartsWith(line, "$DATUM")) return false;
      std::string value = line.size() > 7 ? line.substr(7) : std::string();
      for (int c = in.peek(); c >= 0 && c != '$'; c = in.peek()) {
        in.getline(line);
        value += '\n';
        value += line;
      }
      KxAddSDData(mol, tag, value);
      continue;
    }
    if (line[0] == '$') return sdFormat ? SkipBrokenData(input, mol, &line) : false;
    const ItemEnd end = ReadItem(input, line, mol, sdFormat);
    if (end == ItemEnd::Failed) return false;
    if (end == ItemEnd::RecordEnd) return true;
  }
}

namespace {

// The counts line, the table and what follows it up to the record's end.
bool ReadTable(const KxMDLInput& input, KxMolBase& mol, const std::string& countsOverride) {
  char line[kLineSize];
  std::memset(line, ' ', kLineSize - 1);
  line[kLineSize - 1] = '\0';
  if (!countsOverride.empty()) {
    std::memcpy(line, countsOverride.data(), std::min(countsOverride.size(), kLineSize - 1));
  } else {
    if (!input.in.getline(line, kLineSize) || EndsRecord(input, line)) return false;
    if (!input.state.content && line[std::strspn(line, " \t\r")] != '\0') input.state.content = true;
  }
  const size_t len = std::strlen(line);
  const bool v3000 = len >= 39 && std::memcmp(line + 34, "V3000", 5) == 0;
  const bool ok = v3000 ? KxMDLReadV3000Ctab(input, line, mol) : KxMDLReadV2000Ctab(input, line, mol);
  if (ok) {
    KxMDLReadSDData(input, mol, input.format == kFormatSDF);
    // Whatever stopped the data, an SD record ends at its own "$$$$".
    if (input.format == kFormatSDF && !input.state.recordEnd) SkipBrokenData(input, mol, nullptr);
  } else {
    KxMDLSkipToRecordEnd(input, mol);
  }
  return ok;
}

}  // namespace

bool KxMDLReadMolfile(kxmolistream& in, KxMolBase& mol) {
  const unsigned format = in.GetFormat();
  const KxMDLInput input{in.GetStream(), format, KxMolStreamGetFlavor(in, format)};
  // The records are counted while the stream is read in order from its
  // start.
  kxmolistream::RecordMark& mark = in.GetRecordMark();
  const int64_t at = in.LineOffset();
  if (at == 0) mark = {0, 0, true};
  input.counted = mark.counted && mark.offset == at;
  input.records = mark.records;
  const bool ok = KxMDLReadMolfile(input, mol);
  mark = {in.LineOffset(), input.records, input.counted};
  // A record that failed after reading text is reported even when it was the
  // last one (the dispatch is silent about failures at the end of input
  // that read nothing).
  if (!ok && (input.state.content || input.state.recordEnd)) in.NoteRecordDamaged();
  return ok;
}

bool KxMDLReadMolfile(const KxMDLInput& input, KxMolBase& mol) {
  input.state = {};
  const int64_t at = KxLineOffset(input.in);
  ++input.records;
  std::string countsOverride;
  const bool header = KxMDLReadHeader(input, mol, countsOverride);
  // Warnings about an untitled SD record, the read dispatch's about its
  // failure included, name it by its number while it is read; it keeps no
  // title once read.
  const bool named = input.format == kFormatSDF && *mol.GetTitle() == '\0' &&
                     (header || input.state.content || input.state.recordEnd);
  if (named) mol.SetTitle(UntitledName(input, input.records, at));
  const bool ok = header && ReadTable(input, mol, countsOverride);
  if (ok && named) mol.SetTitle("");
  return ok;
}

}  // namespace KxChem
