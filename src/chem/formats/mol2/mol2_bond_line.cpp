// Reading a BOND line: a line whose numbers run into other characters
// ("1x3"), or that stops before its type, is no bond that could be told
// from a damaged one, so it is not read as one.
#include "chem/formats/mol2/mol2_bond_line.h"

#include <charconv>
#include <system_error>

namespace KxChem::mol2_internal {

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next field of `line` from `at` on; empty at the end.
std::string_view NextField(std::string_view line, size_t& at) {
  while (at < line.size() && IsSpace(line[at])) ++at;
  const size_t start = at;
  while (at < line.size() && !IsSpace(line[at])) ++at;
  return line.substr(start, at - start);
}

// A whole field as a decimal integer (a leading '+' or '-' allowed); out of
// range is no number.
bool WholeInt(std::string_view field, int& out) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty() || field.front() == '+') return false;
  const char* end = field.data() + field.size();
  const auto r = std::from_chars(field.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

BondLineKind ScanBondLine(std::string_view line, BondLine& bond) {
  size_t at = 0;
  const std::string_view id = NextField(line, at);
  if (id.empty() || id.front() == '#') return BondLineKind::Blank;
  int ignored = 0;
  if (!WholeInt(id, ignored) || !WholeInt(NextField(line, at), bond.from) || !WholeInt(NextField(line, at), bond.to))
    return BondLineKind::Unreadable;
  bond.type = NextField(line, at);
  return bond.type.empty() ? BondLineKind::Unreadable : BondLineKind::Bond;
}

}  // namespace KxChem::mol2_internal
