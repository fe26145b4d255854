// The CIF reading entry: block cutting, value quoting and the choice of
// reader by block content.
#include "chem/formats/cif/cif_read.h"

#include <memory>
#include <string_view>

#include "chem/streams/conf_test.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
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

bool IsBlockStart(const std::string& line) {
  return line.compare(0, 5, "data_") == 0 && line.compare(0, 14, "data_comp_list") != 0;
}

std::string BlockName(const std::string& line) {
  const std::string rest = line.substr(5);
  const size_t space = rest.find(' ');
  return space != std::string::npos ? rest.substr(0, space) : rest.substr(0, 32);
}

// Most lines hold none of the five items: one search rules them all out.
bool MayHoldQuotedItem(const std::string& line) {
  return line.find("space_group_name_") != std::string::npos ||
         line.find("_database_code_depnum_ccdc_journal") != std::string::npos;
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
  std::string line;
  KxPlatform::kxistream& stream = in.GetStream();
  for (;;) {
    const int64_t offset = in.tell();
    if (!stream.getline(line)) break;
    if (IsBlockStart(line)) {
      if (started) {
        in.seek(offset);
        break;
      }
      name = BlockName(line);
      line = "data_" + name;
      started = true;
    }
    if (!started) continue;
    if (MayHoldQuotedItem(line))
      for (const char* item : kQuotedItems) line = KxQuoteCIFItemValue(line, item);
    text.append(line).push_back('\n');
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
  bool ok;
  if (in.GetFormat() != KxFormat::MMCIF && text.find("pdbx_") == std::string::npos &&
      text.find("_chem_comp") == std::string::npos) {
    ok = KxReadCrystalCIFDataBlock(in, mol, name, text, flavor);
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
