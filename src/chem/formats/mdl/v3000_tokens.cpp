/*
 * Helpers for the V3000 reader. KxNormalizeV3000Tokens uses KxIsV3000ListToken to split
 * parenthesised lists into separate key, "=(", item and ")" tokens. KxMDLIndexMap maps file index
 * numbers to places: it stores nothing while the numbers arrive in order and switches to an
 * ordered map at the first out-of-order one. KxMDLSetDimensionAfterRead settles the dimension
 * after a table.
 */
#include "chem/formats/mdl/v3000_tokens.h"

#include "chem/molecule/mol_counts.h"

namespace KxChem {

bool KxIsV3000ListToken(const std::string& token) {
  if (token.empty() || token[0] == '"') return false;
  // Examples: "ATOMS=(3", "(2", "3)" and "KEY=" are list tokens; "CHG=1" is not, because its '='
  // is neither first nor last and holds no "=(".
  const size_t first = token.find_first_of("=()");
  if (first == std::string::npos) return false;
  if (first == 0 || first == token.size() - 1) return true;
  const size_t eq = token.find("=(");
  return eq != std::string::npos && eq + 1 < token.size();
}

void KxNormalizeV3000Tokens(std::vector<std::string>& tokens) {
  size_t start = 0;
  while (start < tokens.size() && !KxIsV3000ListToken(tokens[start])) ++start;
  if (start == tokens.size()) return;
  std::vector<std::string> out(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(start));
  out.reserve(tokens.size() + 4);
  for (size_t i = start; i < tokens.size(); ++i) {
    std::string& t = tokens[i];
    if (t.empty()) continue;
    if (!KxIsV3000ListToken(t)) {
      out.push_back(std::move(t));
      continue;
    }
    // A closing item: "3)" gives "3" and ")", and a lone ")" gives just ")".
    if (t.back() == ')') {
      if (t.size() > 1) out.push_back(t.substr(0, t.size() - 1));
      out.emplace_back(")");
    } else if (t.back() == '=') {
      // A key ending in '=' takes the next token as its list when that token starts with '('. For
      // example, "KEY=" "(2" gives "KEY" "=(" "2", and the next token is consumed.
      const bool nextOpens = i + 1 < tokens.size() && !tokens[i + 1].empty() && tokens[i + 1][0] == '(';
      if (!nextOpens) continue;  // a key without its list is dropped
      if (t.size() > 1) out.push_back(t.substr(0, t.size() - 1));
      out.emplace_back("=(");
      const std::string& next = tokens[i + 1];
      if (next != "(") {
        std::string rest = next.substr(1);
        // The list may close in the same token: "(5)".
        if (!rest.empty() && rest.back() == ')') {
          rest.pop_back();
          if (!rest.empty()) out.push_back(std::move(rest));
          out.emplace_back(")");
        } else {
          out.push_back(std::move(rest));
        }
      }
      ++i;
    } else {
      // A key and list opener in one token: "ATOMS=(3" gives "ATOMS" "=(" "3", and "ATOMS=(" gives
      // just "ATOMS" "=(".
      const size_t eq = t.find("=(");
      if (eq != std::string::npos) {
        out.push_back(t.substr(0, eq));
        out.emplace_back("=(");
        if (eq + 2 < t.size()) out.push_back(t.substr(eq + 2));
      } else {
        out.push_back(std::move(t));
      }
    }
  }
  // The input tokens were moved from; the swap puts the rewritten list in their place.
  tokens.swap(out);
}

bool KxMDLIndexMap::Add(uint32_t id, uint32_t place) {
  if (id == 0) return false;
  if (map_.empty()) {
    // The ids are in sequence while id equals place + 1; the sum is widened so that a place of
    // UINT32_MAX cannot wrap to 0.
    if (static_cast<uint64_t>(id) == static_cast<uint64_t>(place) + 1) {
      last_ = id;
      return true;
    }
    // On leaving sequence, the pairs implied so far (ids 1 to place for places 0 to place - 1) are
    // written out first. For example, ids 1 and 2, then 7 at place 2, give {1:0, 2:1, 7:2}.
    for (uint32_t k = 0; k < place; ++k) map_.emplace(k + 1, k);
    if (map_.count(id) != 0) return false;
    map_.emplace(id, place);
    last_ = id;
    return true;
  }
  if (!map_.emplace(id, place).second) return false;
  last_ = id;
  return true;
}

uint32_t KxMDLIndexMap::Find(uint32_t id) const {
  if (id == 0) return 0;
  if (last_ == UINT32_MAX) return id;
  if (!map_.empty()) {
    const auto it = map_.find(id);
    return it == map_.end() ? id : it->second;
  }
  // In sequential mode, after ids 1, 2, 3, Find(2) gives 1, and Find(5), which was never entered,
  // gives 5.
  return id > last_ ? id : id - 1;
}

bool KxMDLIndexMap::Contains(uint32_t id) const {
  if (id == 0) return false;
  // In sequential mode, the entered ids are exactly 1 to last_.
  if (map_.empty()) return id <= last_;
  return map_.count(id) != 0;
}

void KxMDLSetDimensionAfterRead(KxMolBase& mol) {
  if (mol.GetDimension() != 3) KxSetDimensionFromCoords(mol);
  // A molecule with no atoms also ends at 0 here.
  if (mol.GetDimension() == 1) mol.SetDimension(mol.NumAtoms() == 1 ? 2 : 0);
}

}  // namespace KxChem
