#include "chem/formats/csv/csv.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mc_mol.h"
#include "chem/molecule/sd_data.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/generic_data_holder.h"
#include "system/string_util.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

KxCSVSmilesConversions g_conversions;

// Quiet, lenient parse into a scratch molecule: only whether it parses.
bool ParsesAsSmiles(const std::string& text) {
  KxMol scratch(1);
  KxSmilesParseOptions options;
  options.quiet = true;
  return KxParseSmiles(*scratch, text, options);
}

// Both splits reuse their vectors, so a stream read line after line does not
// allocate per field once the fields have grown.
struct LineScratch {
  std::string line;
  std::vector<std::string> parts;
  std::vector<std::string> words;
};
LineScratch& Scratch() {
  thread_local LineScratch scratch;
  return scratch;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A SMILES field holding white space and then more text: a title written
// after the SMILES, which the title column would lose. An extended field
// (`|...|` closed before a blank or the end) after the SMILES is no title:
// the writer puts the enhanced stereo groups there.
bool HoldsTitle(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && !IsSpace(field[i])) ++i;
  while (i < field.size() && IsSpace(field[i])) ++i;
  if (i < field.size() && field[i] == '|') {
    for (size_t close = field.find('|', i + 1); close != std::string::npos; close = field.find('|', close + 1)) {
      if (close + 1 == field.size() || IsSpace(field[close + 1])) {
        i = close + 1;
        break;
      }
    }
  }
  for (; i < field.size(); ++i)
    if (!IsSpace(field[i])) return true;
  return false;
}

void SetDefaultHeader(std::vector<std::string>& header, size_t columns) {
  header.clear();
  if (columns > 0) header.emplace_back("SMILES");
  if (columns > 1) header.emplace_back("TITLE");
  for (size_t i = 2; i < columns; ++i) header.push_back("KX_CSV_COLUMN_" + std::to_string(i - 1));
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace

void KxSetCSVSmilesConversions(const KxCSVSmilesConversions& conversions) { g_conversions = conversions; }

bool KxIsCSVPipeWord(const std::string& field, bool quoted) {
  std::vector<std::string>& words = Scratch().words;
  KxSystem::KxSplitString(words, field, " ", "'", true);
  if (words.empty()) return false;
  const std::string& word = words.front();
  const size_t first = quoted ? 1 : 0;
  return word.size() > first + 1 && word[first] == '|' && word.back() == '|';
}

bool KxTokenizeCSVLine(std::vector<std::string>& fields, const std::string& line, bool isCSV) {
  if (!KxSystem::KxSplitQuoted(fields, line, ',', '"') || fields.empty()) return false;
  if (isCSV && fields.size() >= 2) {
    const std::string& title = fields[1];
    const bool quoted = title.size() >= 2 && title[0] == '"' && title[1] == '|';
    if (title.size() >= 2 && (title[0] == '|' || quoted) && KxIsCSVPipeWord(title, quoted)) return true;
  }
  std::vector<std::string>& parts = Scratch().parts;
  for (std::string& field : fields) {
    // A field without "|" and no leading single quote is its own only part.
    if (field.find('|') == std::string::npos && (field.empty() || field[0] != '\'')) continue;
    if (!KxSystem::KxSplitQuoted(parts, field, '|', '\'')) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to tokenize pipe separated field: %s", field.c_str());
      continue;
    }
    field = KxSystem::KxJoinStrings(parts, "\n");
  }
  return true;
}

bool KxReadCSVLine(kxmolistream& in, std::vector<std::string>& fields) {
  std::string& line = Scratch().line;
  if (!in.GetStream().getline(line)) return false;
  return KxTokenizeCSVLine(fields, line, in.GetFormat() == KxFormat::CSV);
}

bool KxReadCSVHeader(kxmolistream& in, std::vector<std::string>& header, unsigned int flavor) {
  std::vector<std::string> fields;
  if (!KxReadCSVLine(in, fields)) return false;
  if ((flavor & 1) != 0 && !ParsesAsSmiles(fields[0])) {
    header = std::move(fields);
  } else {
    SetDefaultHeader(header, fields.size());
    in.rewind();
  }
  return !header.empty();
}

bool KxReadCSVFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor) {
  std::vector<std::string>& header = KxGetCSVHeader(in);
  const bool headerPreset = !header.empty();
  const int64_t offset = in.tell();
  // The line number of the record, known while the stream is read in order.
  kxmolistream::LineMark& mark = in.GetLineMark();
  if (offset == 0) mark = {0, 0};
  const bool lineKnown = mark.offset == offset;
  if (header.empty()) {
    if (offset != 0) in.rewind();
    if (!KxReadCSVHeader(in, header, flavor)) {
      header.assign(1, "INVALID_FIELD_NAME");
      if (offset != 0) in.seek(offset);
      return false;
    }
    if (offset != 0) in.seek(offset);
  }
  // A header line read on this call was not given back.
  uint64_t line = offset == 0 && in.tell() != 0 ? 2 : mark.line + 1;
  // A line that holds no molecule is a record that fails, named by its
  // title or else its line, rather than being passed over as empty.
  const auto name = [&](const std::string& title) {
    mol.SetTitle(!title.empty() ? title
                 : lineKnown    ? "line " + std::to_string(line)
                                : "at byte " + std::to_string(offset));
  };
  const auto failNamed = [&](const std::string& title, bool blank) {
    mark = {in.tell(), lineKnown ? line : 0};
    if (!blank) in.NoteRecordDamaged();
    name(title);
    return false;
  };
  thread_local std::vector<std::string> fields;
  const int64_t before = in.tell();
  if (!KxReadCSVLine(in, fields)) return in.tell() != before && failNamed("", true);
  // With names set before (a database's stored names), a first line that is
  // no SMILES is the header line read again. Once a header line was read on
  // this call, the next line is a record, to be read or warned.
  if (offset == 0 && headerPreset && (flavor & 1) != 0 && !ParsesAsSmiles(fields[0])) {
    ++line;
    if (!KxReadCSVLine(in, fields)) return false;
  }
  if (KxSystem::KxTrim(fields[0]).empty()) return failNamed(fields.size() >= 2 ? fields[1] : std::string(), fields.size() == 1 && fields[0].empty());
  mark = {in.tell(), lineKnown ? line : 0};
  // A row read is a record: its failure is reported even at the end of the
  // input.
  bool result = true;
  if (HoldsTitle(fields[0])) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "SMILES field in CSV file format contains a title that will be lost:");
    KxErrorHandler::Warning(KxGlobalErrorHandler, "'%s'", fields[0].c_str());
    result = false;
  }
  bool filled = g_conversions.toMol && g_conversions.toMol(mol, fields[0]) && (fields.size() < 2 || mol.SetTitle(fields[1]));
  for (size_t i = 2; filled && i < header.size() && i < fields.size(); ++i) filled = KxAddSDData(mol, header[i], fields[i]);
  if (!filled) name(fields.size() >= 2 ? fields[1] : std::string());
  result = result && filled;
  if (!result) in.NoteRecordDamaged();
  return result;
}

void KxMakeCSVHeader(std::vector<std::string>& header, const KxMolBase& mol) {
  header.assign({"SMILES", "TITLE"});
  std::unique_ptr<KxIterBase<KxSDDataPair>> pairs(KxGetSDDataPairs(mol));
  if (!pairs) return;
  for (; pairs->IsValid(); pairs->Next()) header.push_back(pairs->CurrentPtr()->tag);
}

void KxWriteCSVRow(kxmolostream& out, const std::vector<std::string>& values) {
  std::vector<std::string> encoded(values.size());
  std::vector<std::string> lines;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    if (value.find_first_of("\r\n") != std::string::npos) {
      // A lone CR would end the line for the reader just as a LF does.
      if (!KxSystem::KxSplitAny(lines, value, "\r\n", true)) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to tokenize multi-line field: %s", value.c_str());
        encoded[i] = value;
        continue;
      }
      encoded[i] = KxSystem::KxJoinQuoted(lines, '|', '\'');
    } else {
      // A single line holding "|" would read back as several lines.
      encoded[i] = KxSystem::KxQuoteField(value, '|', '\'');
    }
  }
  std::string row = KxSystem::KxJoinQuoted(encoded, ',', '"');
  row.push_back('\n');
  out.GetStream().write(row.data(), row.size());
}

void KxWriteCSVHeader(kxmolostream& out, const std::vector<std::string>& header, unsigned int flavor) {
  if ((flavor & 1) == 0) return;
  std::vector<std::string> names;
  names.reserve(header.size());
  for (const std::string& name : header) names.push_back(FirstLine(name));
  KxWriteCSVRow(out, names);
}

void KxWriteCSVFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor, const char* operation) {
  std::vector<std::string>& header = KxGetCSVHeader(out);
  if (header.empty()) {
    KxMakeCSVHeader(header, mol);
    KxWriteCSVHeader(out, header, flavor);
  }
  // A caller may have preset fewer names; the first two columns are always
  // the SMILES and the title.
  if (header.empty()) header.emplace_back("SMILES");
  if (header.size() < 2) header.emplace_back("TITLE");

  std::vector<std::string> values(header.size());
  if (g_conversions.toSmiles) g_conversions.toSmiles(values[0], mol, operation);
  values[1] = FirstLine(mol.GetTitle() ? mol.GetTitle() : "");

  std::vector<KxSDDataPair> pairs;
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(mol));
  if (it)
    for (; it->IsValid(); it->Next()) pairs.push_back(*it->CurrentPtr());
  std::vector<bool> used(pairs.size(), false);
  for (size_t i = 2; i < header.size(); ++i) {
    for (size_t p = 0; p < pairs.size(); ++p) {
      if (used[p] || pairs[p].tag != header[i]) continue;
      values[i] = std::move(pairs[p].value);
      used[p] = true;
      break;
    }
  }
  KxWriteCSVRow(out, values);
}

}  // namespace KxChem
