// Molfile records: the header, the SD data after "M  END", and the '$'
// wrapper lines of RD and RG files.
#include <algorithm>

#include "chem/formats/mdl/mdl_internal.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/sd_data.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using namespace mdl_internal;

namespace {

constexpr unsigned kFormatSDF = 8;
constexpr unsigned kFormatRDF = 17;

std::string TrimBlanks(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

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

enum class ItemEnd { Failed, Done, RecordEnd };

ItemEnd ReadItem(const KxMDLInput& input, const std::string& header, KxMolBase& mol, bool sdFormat) {
  KxPlatform::kxistream& in = input.in;
  std::string value;
  std::string line;
  if (!in.getline(value)) return ItemEnd::Failed;
  ItemEnd end = ItemEnd::Done;
  if (!value.empty()) {
    bool metEmpty = false;
    for (;;) {
      int c = in.peek();
      if (c < 0) return ItemEnd::Failed;
      if (IsLineEnd(c)) {
        if (!sdFormat) break;
        while (IsLineEnd(c)) {
          in.skipline();
          c = in.peek();
        }
        metEmpty = true;
        if (c < 0) return ItemEnd::Failed;
        if (c == '>' || c == '$') break;
        in.getline(line);
        value += '\n';
        value += line;
        continue;
      }
      if (metEmpty && (c == '>' || c == '$')) break;
      in.getline(line);
      // A "$$$$" line always ends the record, even straight after a value
      // line: otherwise the records after it would vanish into this value.
      if (sdFormat && StartsWith(line, "$$$$")) {
        end = ItemEnd::RecordEnd;
        break;
      }
      if (line.empty()) continue;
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
        if (StartsWith(line, "$$$$")) return true;
        if (StartsWith(line, "$END RGP")) break;
      }
      continue;
    }
    if (StartsWith(line, "$RXN")) return true;
    if (StartsWith(line, "$$$$") || StartsWith(line, "$DATM") || StartsWith(line, "$RFMT") ||
        StartsWith(line, "$MFMT") || StartsWith(line, "$DTYPE") || StartsWith(line, "$DATUM") ||
        StartsWith(line, "$RDFILE"))
      result = true;
  }
  return result;
}

bool KxMDLSkipToRecordEnd(const KxMDLInput& input) {
  if (input.format != kFormatSDF) return false;
  std::string line;
  while (input.in.getline(line))
    if (StartsWith(line, "$$$$")) return true;
  return false;
}

bool KxMDLReadHeader(const KxMDLInput& input, KxMolBase& mol, std::string& countsOverride) {
  KxPlatform::kxistream& in = input.in;
  std::string line1;
  std::string line2;
  std::string line3;
  bool rgFile = false;
  if (!in.getline(line1)) return false;
  for (;;) {
    if (StartsWith(line1, "$RDFILE ")) {
      if (!KxMDLSkipDollarLines(input) || !in.getline(line1)) return false;
    }
    if (StartsWith(line1, "$MFMT")) {
      if (!in.getline(line1)) return false;
    }
    // Some RD files put a "$MOL" line between "$MFMT" and the molfile.
    if (input.format == kFormatRDF && StartsWith(line1, "$MOL")) {
      if (!in.getline(line1)) return false;
    }
    if (StartsWith(line1, "$MDL")) {
      rgFile = true;
      if (!in.getline(line1) || !StartsWith(line1, "$MOL")) return false;
      if (!in.getline(line1) || !StartsWith(line1, "$HDR")) return false;
      if (!in.getline(line1)) return false;
    }
    const std::string title = TrimBlanks(line1);
    if (title.size() > 80)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "title line exceeds 80 characters: %s", title.c_str());
    if (!title.empty()) mol.SetTitle(title);
    if (!in.getline(line2)) return false;
    if (!StartsWith(line2, "$$$$")) break;
    // An empty record: start again on the line after its "$$$$".
    mol.SetTitle("");
    if (!in.getline(line1)) return false;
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
  if (!in.getline(line3)) return false;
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
    if (!in.getline(line) || !StartsWith(line, "$END HDR")) return false;
    if (!in.getline(line) || !StartsWith(line, "$CTAB")) return false;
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
  for (;;) {
    const int c = in.peek();
    if (c < 0) return false;
    if (IsLineEnd(c)) {
      in.skipline();
      continue;
    }
    if (c != '$' && c != '>') return false;
    in.getline(line);
    if (StartsWith(line, "$$$$")) return true;
    if (StartsWith(line, "$END CTAB")) {
      while (in.peek() == '$') {
        in.getline(line);
        if (StartsWith(line, "$$$$")) return true;
        if (StartsWith(line, "$RGP")) {
          KxErrorHandler::Warning(KxGlobalErrorHandler, "Unsupported Rgroup definitions ignored");
          for (;;) {
            if (!in.getline(line)) return false;
            if (StartsWith(line, "$$$$")) return true;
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
    if (line[0] == '$') return false;
    const ItemEnd end = ReadItem(input, line, mol, sdFormat);
    if (end == ItemEnd::Failed) return false;
    if (end == ItemEnd::RecordEnd) return true;
  }
}

bool KxMDLReadMolfile(kxmolistream& in, KxMolBase& mol) {
  const unsigned format = in.GetFormat();
  return KxMDLReadMolfile(KxMDLInput{in.GetStream(), format, KxMolStreamGetFlavor(in, format)}, mol);
}

bool KxMDLReadMolfile(const KxMDLInput& input, KxMolBase& mol) {
  std::string countsOverride;
  if (!KxMDLReadHeader(input, mol, countsOverride)) return false;
  char line[kLineSize];
  if (!countsOverride.empty()) {
    std::memset(line, ' ', kLineSize - 1);
    std::memcpy(line, countsOverride.data(), std::min(countsOverride.size(), kLineSize - 1));
    line[kLineSize - 1] = '\0';
  } else {
    std::memset(line, ' ', kLineSize - 1);
    line[kLineSize - 1] = '\0';
    if (!input.in.getline(line, kLineSize)) return false;
  }
  const size_t len = std::strlen(line);
  const bool v3000 = len >= 39 && std::memcmp(line + 34, "V3000", 5) == 0;
  const bool ok = v3000 ? KxMDLReadV3000Ctab(input, line, mol) : KxMDLReadV2000Ctab(input, line, mol);
  if (ok) KxMDLReadSDData(input, mol, input.format == kFormatSDF);
  else KxMDLSkipToRecordEnd(input);
  return ok;
}

}  // namespace KxChem
