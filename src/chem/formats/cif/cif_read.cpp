// The CIF reading entry: block cutting, value quoting and the choice of
// reader by block content.
#include "chem/formats/cif/cif_read.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chem/formats/cif/cif_tag_set.h"
#include "chem/streams/conf_test.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/byte_stream.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// The items whose bare multi-word values crystallographic databases leave
// unquoted, in the order they are rewritten.
constexpr const char* kQuotedItems[] = {
    "_database_code_depnum_ccdc_journal", "_symmetry_space_group_name_H-M", "_space_group_name_H-M_alt",
    "_space_group_name_Hall",             "_symmetry_space_group_name_Hall",
};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Up to three tokens of `line` (enough to tell one, two and more apart);
// `count` is the number found, capped at 3.
size_t Tokens(std::string_view line, std::string_view tokens[3]) {
  size_t count = 0;
  size_t i = 0;
  const size_t n = line.size();
  while (count < 3) {
    while (i < n && IsSeparator(line[i])) ++i;
    if (i >= n) break;
    const size_t start = i;
    if (line[i] == '\'' || line[i] == '"') {
      const char quote = line[i++];
      // A doubled quote stays inside the token.
      while (i < n && !(line[i] == quote && (i + 1 >= n || line[i + 1] != quote))) i += line[i] == quote ? 2 : 1;
      if (i < n) ++i;
    }
    while (i < n && !IsSeparator(line[i])) ++i;
    tokens[count++] = line.substr(start, i - start);
  }
  return count;
}

bool IsBlockStart(std::string_view line) {
  return line.compare(0, 5, "data_") == 0 && line.compare(0, 14, "data_comp_list") != 0;
}

std::string BlockName(std::string_view line) {
  const std::string_view rest = line.substr(5);
  const size_t space = rest.find(' ');
  return std::string(space != std::string_view::npos ? rest.substr(0, space) : rest.substr(0, 32));
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// The line without leading blanks (and a UTF-8 byte-order mark).
std::string_view Content(std::string_view line) {
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.remove_prefix(3);
  const size_t first = line.find_first_not_of(" \t\r");
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// Where a block whose data_ line was lost ran into the block before it: a
// tag that the block already holds (no block may hold a tag twice, and the
// readers refuse one that does). The earlier block ends at the last line
// after which its items and loops were complete, before the first token
// that cannot continue it (a value without a tag, a loop row short of
// values); what follows is the damaged block, which begins without a data_
// line. Returns how many of the text's lines the earlier block keeps.
size_t CompleteLines(std::string_view text, size_t lines) {
  enum class State { Top, Value, LoopHead, LoopBody } state = State::Top;
  size_t columns = 0, values = 0, kept = 1;
  bool inText = false;
  size_t pos = 0;
  for (size_t i = 0; i < lines; ++i) {
    const size_t end = text.find('\n', pos);
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (i == 0) continue;  // the data_ line
    bool broken = false;
    const auto value = [&] {
      switch (state) {
        case State::Top: broken = true; break;
        case State::Value: state = State::Top; break;
        case State::LoopHead:
          if (columns == 0) broken = true;
          state = State::LoopBody;
          values = 1;
          break;
        case State::LoopBody: ++values; break;
      }
    };
    size_t j = 0;
    if (!line.empty() && line[0] == ';') {
      inText = !inText;
      if (inText) value();
      j = 1;
    }
    while (!inText && !broken && j < line.size()) {
      const char c = line[j];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++j;
        continue;
      }
      if (c == '#') break;
      size_t k = j;
      if (c == '\'' || c == '"') {
        for (++k; k < line.size() && !(line[k] == c && (k + 1 == line.size() || line[k + 1] == ' ' ||
                                                        line[k + 1] == '\t' || line[k + 1] == '\r'));)
          ++k;
        k = k < line.size() ? k + 1 : k;
      } else {
        while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '\r') ++k;
      }
      const std::string_view token = line.substr(j, k - j);
      j = k;
      // CIF text is printable ASCII: the readers refuse anything else.
      for (const char t : token)
        if (static_cast<unsigned char>(t) > 126 || (static_cast<unsigned char>(t) < 32 && t != '\t')) broken = true;
      if (broken) break;
      const bool quoted = c == '\'' || c == '"';
      if (!quoted && c == '_') {
        if (state == State::Value || (state == State::LoopBody && values % columns != 0)) broken = true;
        if (state == State::LoopHead) ++columns;
        else state = State::Value;
      } else if (!quoted && StartsWithWord(token, "loop_")) {
        if (state == State::Value || state == State::LoopHead || (state == State::LoopBody && values % columns != 0))
          broken = true;
        state = State::LoopHead;
        columns = 0;
      } else if (!quoted && (StartsWithWord(token, "data_") || StartsWithWord(token, "save_") ||
                             StartsWithWord(token, "global_") || StartsWithWord(token, "stop_"))) {
        broken = true;
      } else {
        value();
      }
    }
    if (broken) break;
    if (!inText && (state == State::Top || (state == State::LoopBody && values % columns == 0))) kept = i + 1;
  }
  return kept;
}

// Most lines hold none of the five items: one scan rules them all out.
// Both names hold a "p" (offset 1 of the first, 17 of the second, the
// first of each): only where one stands can either begin, and mmCIF rows
// rarely hold one.
bool MayHoldQuotedItem(std::string_view s) {
  constexpr std::string_view kGroup = "space_group_name_", kCode = "_database_code_depnum_ccdc_journal";
  for (size_t p = s.find('p'); p != std::string_view::npos; p = s.find('p', p + 1)) {
    if (p >= 1 && s.compare(p - 1, kGroup.size(), kGroup) == 0) return true;
    if (p >= 17 && s.compare(p - 17, kCode.size(), kCode) == 0) return true;
  }
  return false;
}

// Appends a line that took `raw` bytes of the input: its content as
// getline gave it, and an ending made up to the same length by carriage
// returns before the line feed (getline drops them again), standing for
// the line end and any control bytes the content lost.
void RawLine(std::string& out, std::string_view content, int64_t raw) {
  out.append(content);
  const int64_t rest = raw - static_cast<int64_t>(content.size());
  if (rest <= 0) return;
  out.append(static_cast<size_t>(rest - 1), '\r');
  out.push_back('\n');
}

// A line of the first one to four letters of "data_" alone (blanks
// around): what a cut leaves of a block start.
bool CutBlockStart(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty() || line.size() >= 5) return false;
  for (size_t i = 0; i < line.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != "data_"[i]) return false;
  return true;
}

}  // namespace

std::string KxQuoteCIFItemValue(const std::string& line, const std::string& item) {
  if (line.empty() || line.find(item) == std::string::npos) return line;
  std::string_view tokens[3];
  // One token (the value on a later line) or two (item and value): nothing
  // to quote. Appending quotes to a lone item name would make it unreadable.
  if (Tokens(line, tokens) < 3) return line;
  const size_t start = line.find(tokens[1], tokens[0].size());
  if (start == std::string::npos) return line;
  size_t end = line.size() - 1;
  const size_t gap = line.find("  ", start);
  if (gap != std::string::npos && line.size() >= 2 && start < line.size() - 2) end = gap - 1;
  if (line[end] == ' ' && end > start) --end;
  std::string_view value(line.data() + start, end >= start ? end - start + 1 : 0);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
  std::string out;
  out.reserve(tokens[0].size() + value.size() + 3);
  out.append(tokens[0]).append(" '").append(value).push_back('\'');
  return out;
}

bool KxNextCIFDataBlock(kxmolistream& in, std::string& name, std::string& text) {
  text.clear();
  bool started = false;
  // Text that is no block start where a block should begin: the rest of a
  // block whose data_ line was lost, gathered up to the next block start.
  bool headless = false;
  // Before any block: a global_ or data_comp_list section, dropped whole.
  bool skipping = false;
  // The tags opening the block's lines (lower-cased), and where each of
  // its lines began, to end the block where a second block runs into it.
  KxCIFTagSet tags;
  std::vector<int64_t> offsets;
  // The block's lines as the input gave them where the item quoting
  // rewrote them (by line index), for handing them on.
  std::vector<std::pair<size_t, std::string>> rewritten;
  size_t lineCount = 0;
  bool inText = false, watching = true;
  // Each line is read onto the end of the text, from `lineStart` on, and
  // taken off again where it does not belong to the block.
  size_t lineStart = 0;
  const auto line = [&] { return std::string_view(text).substr(lineStart); };
  // The lines an earlier read handed on are read first: the carried bytes
  // from CarriedFrom() on (a reader of another format may have handed on
  // the rest of its own bytes so).
  const int64_t carriedStart = in.LineOffset() - static_cast<int64_t>(in.CarriedLeft());
  std::string carried;
  carried.swap(in.CarriedBytes());
  carried.erase(0, std::exchange(in.CarriedFrom(), 0));
  in.CarriedChecked() = 0;
  KxPlatform::kxisstream carriedLines;
  if (!carried.empty()) carriedLines.open(carried.data(), carried.size(), false);
  KxPlatform::kxistream& stream = in.GetStream();
  int64_t offset = 0, next = carriedStart;
  const auto nextLine = [&] {
    offset = next;
    lineStart = text.size();
    if (carriedLines.appendline(text)) {
      next = carriedStart + static_cast<int64_t>(carriedLines.tell());
      return true;
    }
    if (!stream.appendline(text)) return false;
    next = in.LineOffset();
    return true;
  };
  // Gives the lines from `from` on back to the input, for the next read to
  // begin with: in the buffer the stream only moves back; elsewhere (gzip
  // input decoded past them, standard input) the lines, still in memory,
  // become the stream's carried bytes, of the same length as they took,
  // so that offsets stay true. `lines` are the text's lines from `from` on
  // and `current` the line just read, which is not one of them.
  const auto handOn = [&](int64_t from, std::string_view lines, size_t firstLine, std::string_view current) {
    const int64_t carriedEnd = carriedStart + static_cast<int64_t>(carried.size());
    if (from >= carriedEnd && in.Buffers(from) && in.Unread(from)) return;
    std::string& out = in.CarriedBytes();
    out.clear();
    size_t pos = 0;
    // The rewritten lines come in line order.
    auto original = std::lower_bound(rewritten.begin(), rewritten.end(), firstLine,
                                     [](const auto& entry, size_t i) { return entry.first < i; });
    for (size_t i = firstLine; pos < lines.size(); ++i) {
      const size_t end = lines.find('\n', pos);
      std::string_view content = lines.substr(pos, end - pos);
      pos = end + 1;
      if (original != rewritten.end() && original->first == i) content = (original++)->second;
      const int64_t till = i + 1 < offsets.size() ? offsets[i + 1] : offset;
      RawLine(out, content, till - offsets[i]);
    }
    RawLine(out, current, next - offset);
    if (carriedLines.tell() < carried.size()) out.append(carried, carriedLines.tell());
  };
  for (;;) {
    if (!nextLine()) break;
    if (IsBlockStart(line())) {
      if (started) {
        handOn(offset, {}, offsets.size(), line());
        text.resize(lineStart);
        break;
      }
      name = BlockName(line());
      text.resize(lineStart);
      text.append("data_").append(name);
      started = true;
    } else if (!started) {
      const std::string_view content = Content(line());
      if (skipping || content.empty() || content[0] == '#') {
        text.resize(lineStart);
        continue;
      }
      if (StartsWithWord(content, "global_") || StartsWithWord(content, "data_comp_list")) {
        skipping = true;
        text.resize(lineStart);
        continue;
      }
      name = std::string(content.substr(0, std::min(content.find_first_of(" \t"), size_t{32})));
      started = headless = true;
    } else if (!inText && CutBlockStart(line()) && carriedLines.tell() >= carried.size() && stream.peek() < 0) {
      // The input ends in the first bytes of a next block's data_ line: a
      // block cut short, left to be reported on its own rather than read
      // as the last line of this one.
      handOn(offset, {}, offsets.size(), line());
      text.resize(lineStart);
      break;
    } else if (!headless && watching) {
      if (lineStart < text.size() && text[lineStart] == ';') {
        inText = !inText;
      } else if (!inText) {
        const std::string_view content = Content(line());
        if (StartsWithWord(content, "save_")) {
          // Frames scope their own tags.
          watching = false;
        } else if (!content.empty() && content[0] == '_') {
          size_t tagEnd = 0;
          while (tagEnd < content.size() && content[tagEnd] != ' ' && content[tagEnd] != '\t') ++tagEnd;
          if (!tags.Insert(content.substr(0, tagEnd))) {
            const size_t kept = CompleteLines(text, offsets.size());
            size_t end = 0;
            for (size_t i = 0; i < kept; ++i) end = text.find('\n', end) + 1;
            handOn(kept < offsets.size() ? offsets[kept] : offset,
                   std::string_view(text).substr(end, lineStart - end), kept, line());
            text.resize(end);
            break;
          }
        }
      }
      offsets.push_back(offset);
    }
    if (offsets.empty() && !headless) offsets.push_back(offset);
    if (MayHoldQuotedItem(line())) {
      std::string original(line()), quoted = original;
      for (const char* item : kQuotedItems) quoted = KxQuoteCIFItemValue(quoted, item);
      if (quoted != original) {
        text.replace(lineStart, std::string::npos, quoted);
        rewritten.emplace_back(lineCount, std::move(original));
      }
    }
    text.push_back('\n');
    ++lineCount;
  }
  return !text.empty();
}

bool KxReadCIFDataBlock(kxmolistream& in, KxMolBase& mol, unsigned int flavor) {
  if (in.GetConfTest().GathersRecords()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to use ConfTest comparison with CIF and MMCIF formats");
    return false;
  }
  if (in.NumPending() != 0) {
    std::unique_ptr<KxMolBase> pending(in.PopPending());
    mol.CopyFrom(*pending);
    return true;
  }
  std::string name, text;
  if (!KxNextCIFDataBlock(in, name, text)) return false;
  if (text.compare(0, 5, "data_") != 0) {
    // No reader can tell what such text was meant to be: the record is
    // lost, with a word.
    KxErrorHandler::Warning(KxGlobalErrorHandler, "CIF text outside any data block is passed over: %s",
                            name.c_str());
    in.NoteRecordDamaged();
    mol.SetTitle(name);
    return false;
  }
  bool ok;
  if (in.GetFormat() != KxFormat::MMCIF && text.find("pdbx_") == std::string::npos &&
      text.find("_chem_comp") == std::string::npos) {
    ok = KxReadCrystalCIFDataBlock(in, mol, name, text, flavor);
    // True without atoms: a block without a structure, which the read
    // dispatch passes over.
    if (ok) return true;
  } else {
    in.SetFormat(KxFormat::MMCIF);
    const unsigned int mmcifFlavor = in.GetFlavor(KxFormat::MMCIF);
    ok = text.find("_atom_site") != std::string::npos ? KxReadMMCIFDataBlock(in, mol, name, text, mmcifFlavor)
                                                     : KxReadChemCompDataBlock(in, mol, name, text);
  }
  // A block is a record: one that gives no atom (its atom sites lost to a
  // cut or a spoiled loop, or none there) is reported as every record that
  // gives no molecule is, so that the warnings count the blocks lost.
  if (ok && mol.NumAtoms() == 0) ok = false;
  // The read dispatch names a lost record by its title: a block that gives
  // no molecule is named by its block name, as the parse messages cannot be
  // counted per block.
  if (!ok) mol.SetTitle(name);
  return ok;
}

bool KxReadCIFFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor) {
  return KxReadCIFDataBlock(in, mol, flavor);
}

}  // namespace KxChem
