// SD data items after the molfile of an SD record.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "chem/dispatch/mol_line_writers.h"
#include "chem/dispatch/sd_data_write.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/sd_data.h"
#include "system/generic_data.h"
#include "system/tag_registry.h"

namespace KxChem {

namespace {

using KxPlatform::kxostream;

constexpr std::string_view kRecordEnd = "$$$$";

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// A value that needs no change: no line end at all and no record separator
// at its start. Nearly every value is one, and is written as it is.
bool IsPlainValue(std::string_view v) {
  if (v.starts_with(kRecordEnd)) return false;
  return std::memchr(v.data(), '\n', v.size()) == nullptr && std::memchr(v.data(), '\r', v.size()) == nullptr;
}

// Writes the value's lines (CR, LF and CR LF all end a line) joined by LF,
// leaving out the empty ones and guarding a line that begins with "$$$$" by
// a blank. True when a line was left out or guarded: reading the record back
// would otherwise end the item at the empty line, or the record at "$$$$",
// and the rest of the value would be read as records of its own.
bool WriteValueLines(kxostream& out, std::string_view v) {
  bool altered = false;
  bool first = true;
  const size_t n = v.size();
  size_t pos = 0;
  while (pos < n) {
    size_t end = pos;
    while (end < n && !IsLineEnd(v[end])) ++end;
    if (end == pos) {
      altered = true;  // an empty line: a line end at the start or a run of them
    } else {
      if (!first) out.put('\n');
      first = false;
      if (v.substr(pos).starts_with(kRecordEnd)) {
        out.put(' ');
        altered = true;
      }
      out.write(v.data() + pos, end - pos);
    }
    if (end == n) break;
    pos = end + (v[end] == '\r' && end + 1 < n && v[end + 1] == '\n' ? 2 : 1);
    if (pos == n) altered = true;  // a final line end would leave a blank line
  }
  if (!first) out.put('\n');
  return altered;
}

}  // namespace

int KxWriteSDDataItems(kxostream& out, const KxMolBase& mol) {
  int code = KxWriteResult::Written;
  std::unique_ptr<KxIterBase<KxBaseData>> items(KxGetSDDataItems(mol));
  for (; items->IsValid(); items->Next()) {
    const KxBaseData& item = items->Current();
    const std::string_view tag = KxSingleLineField(KxSystem::KxGetTagNameView(item.GetTag()));
    out.write("> <", 3);
    out.write(tag.data(), tag.size());
    out.write(">\n", 2);
    std::string_view value;
    if (item.GetType() == KxSystem::KxTypeHashes::String) {
      value = static_cast<const KxSystem::KxBaseDataT<std::string>&>(item).GetValue();
    } else {
      KxSystem::KxReportDataTypeMismatch();
    }
    if (!value.empty()) {
      if (IsPlainValue(value)) {
        out.write(value.data(), value.size());
        out.put('\n');
      } else if (WriteValueLines(out, value)) {
        code = KxWriteResult::SDDataAltered;
      }
    }
    out.put('\n');
  }
  out.write("$$$$\n", 5);
  return code;
}

}  // namespace KxChem
