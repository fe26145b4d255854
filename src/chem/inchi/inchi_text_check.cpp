// A strict check of InChI text before it reaches the InChI library, whose
// decoder (1.03) reads out of bounds on malformed layers (atom numbers past
// the formula, broken mobile-hydrogen groups, truncated layers) and
// overwrites its stack when a connection table names one bond twice and a
// stereo layer follows. Only text that keeps to the layer grammar, with
// every atom number inside its component and a simple graph in each
// connection table, is handed over.
#include <cstdint>
#include <string_view>
#include <vector>

#include "chem/inchi/inchi_internal.h"
#include "chem/perception/element_data.h"

namespace KxChem {

namespace {

constexpr unsigned int kMaxCheckAtoms = 1024;
constexpr int kMaxBranchDepth = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits at `p` without a leading zero, at most `max`.
bool ReadNumber(std::string_view s, size_t& p, unsigned int max, unsigned int& value) {
  if (p >= s.size() || !IsDigit(s[p]) || s[p] == '0') return false;
  uint64_t v = 0;
  while (p < s.size() && IsDigit(s[p])) {
    v = v * 10 + static_cast<unsigned int>(s[p] - '0');
    if (v > max) return false;
    ++p;
  }
  value = static_cast<unsigned int>(v);
  return true;
}

bool ReadAtom(std::string_view s, size_t& p, unsigned int heavy) {
  unsigned int v = 0;
  return ReadNumber(s, p, heavy, v);
}

// Formula: components separated by '.', each an optional multiplier and
// element symbols with counts. Fills the heavy-atom count of each component.
bool CheckFormula(std::string_view f, std::vector<unsigned int>& heavy) {
  heavy.clear();
  unsigned int total = 0;
  size_t start = 0;
  while (start <= f.size()) {
    size_t stop = f.find('.', start);
    if (stop == std::string_view::npos) stop = f.size();
    const std::string_view comp = f.substr(start, stop - start);
    size_t p = 0;
    unsigned int mult = 1;
    if (p < comp.size() && IsDigit(comp[p]) && !ReadNumber(comp, p, kMaxCheckAtoms, mult)) return false;
    if (p >= comp.size()) return false;
    unsigned int count = 0;
    while (p < comp.size()) {
      if (comp[p] < 'A' || comp[p] > 'Z') return false;
      char sym[3] = {comp[p++], 0, 0};
      if (p < comp.size() && comp[p] >= 'a' && comp[p] <= 'z') sym[1] = comp[p++];
      if (KxGetAtomicNum(sym) == 0) return false;
      unsigned int n = 1;
      if (p < comp.size() && IsDigit(comp[p]) && !ReadNumber(comp, p, 10 * kMaxCheckAtoms, n)) return false;
      if (!(sym[0] == 'H' && sym[1] == 0)) count += n;
      if (count > kMaxCheckAtoms) return false;
    }
    total += mult * count;
    if (total > kMaxCheckAtoms || heavy.size() + mult > kMaxCheckAtoms) return false;
    heavy.insert(heavy.end(), mult, count);
    start = stop + 1;
  }
  return !heavy.empty();
}

// /c of one component of `heavy` atoms: atom (-atom | (branch,...) [atom])*,
// where every atom of the component takes part, none has more than 20 bonds
// and no bond is named twice; a one-atom component has no entry.
struct ConnectionCheck {
  std::string_view s;
  size_t p = 0;
  unsigned int heavy;
  // Neighbours of atom a at [a * MAXVAL, a * MAXVAL + degree[a]).
  std::vector<unsigned int> degree;
  std::vector<unsigned int> nbrs;

  bool Atom(unsigned int& atom) {
    if (!ReadNumber(s, p, heavy, atom)) return false;
    return true;
  }
  bool Bond(unsigned int a, unsigned int b) {
    if (a == b || degree[a] >= MAXVAL || degree[b] >= MAXVAL) return false;
    const unsigned int* first = &nbrs[size_t{a} * MAXVAL];
    for (unsigned int k = 0; k < degree[a]; ++k)
      if (first[k] == b) return false;  // a repeated bond: no molecule has one
    nbrs[size_t{a} * MAXVAL + degree[a]++] = b;
    nbrs[size_t{b} * MAXVAL + degree[b]++] = a;
    return true;
  }
  // A chain starting with a bond from `from` (0: none).
  bool Chain(unsigned int from, int depth) {
    unsigned int cur = 0;
    if (depth > kMaxBranchDepth || !Atom(cur) || (from && !Bond(from, cur))) return false;
    seen[cur] = 1;
    while (p < s.size()) {
      if (s[p] == '-') {
        ++p;
        unsigned int next = 0;
        if (!Atom(next) || !Bond(cur, next)) return false;
        seen[next] = 1;
        cur = next;
      } else if (s[p] == '(') {
        ++p;
        if (!Chain(cur, depth + 1)) return false;
        while (p < s.size() && s[p] == ',') {
          ++p;
          if (!Chain(cur, depth + 1)) return false;
        }
        if (p >= s.size() || s[p] != ')') return false;
        ++p;
        if (p < s.size() && IsDigit(s[p])) {
          unsigned int next = 0;
          if (!Atom(next) || !Bond(cur, next)) return false;
          seen[next] = 1;
          cur = next;
        }
      } else {
        return true;
      }
    }
    return true;
  }
  std::vector<unsigned char> seen;
};

bool CheckConnections(std::string_view g, unsigned int heavy) {
  if (heavy <= 1) return g.empty();
  ConnectionCheck check{g, 0, heavy, std::vector<unsigned int>(heavy + 1, 0),
                        std::vector<unsigned int>(size_t{heavy + 1} * MAXVAL, 0),
                        std::vector<unsigned char>(heavy + 1, 0)};
  if (!check.Chain(0, 0) || check.p != g.size()) return false;
  for (unsigned int a = 1; a <= heavy; ++a)
    if (!check.seen[a]) return false;
  return true;
}

// Count after a hydrogen letter: optional number.
bool SkipCount(std::string_view s, size_t& p) {
  unsigned int n = 0;
  return p >= s.size() || !IsDigit(s[p]) || ReadNumber(s, p, 10 * kMaxCheckAtoms, n);
}

bool IsHydrogenLetter(char c) { return c == 'H' || c == 'D' || c == 'T'; }

// /h: atom lists with H counts ("1-2H3,5H") and mobile groups ("(H2,3,4)").
bool CheckHydrogens(std::string_view g, unsigned int heavy) {
  size_t p = 0;
  while (p < g.size()) {
    if (g[p] == '(') {
      ++p;
      if (p >= g.size() || !IsHydrogenLetter(g[p])) return false;
      ++p;
      if (!SkipCount(g, p)) return false;
      if (p < g.size() && (g[p] == '-' || g[p] == '+')) ++p;
      int members = 0;
      while (p < g.size() && g[p] == ',') {
        ++p;
        if (!ReadAtom(g, p, heavy)) return false;
        ++members;
      }
      if (members < 1 || p >= g.size() || g[p] != ')') return false;
      ++p;
      if (p < g.size() && g[p] == ',') {
        ++p;
        if (p >= g.size()) return false;
      }
      continue;
    }
    if (IsHydrogenLetter(g[p])) {  // isotopic exchangeable hydrogens: "D2", "TD"
      while (p < g.size() && IsHydrogenLetter(g[p])) {
        ++p;
        if (!SkipCount(g, p)) return false;
      }
    } else {
      for (;;) {
        if (!ReadAtom(g, p, heavy)) return false;
        if (p < g.size() && g[p] == '-') {
          ++p;
          if (!ReadAtom(g, p, heavy)) return false;
        }
        if (p < g.size() && g[p] == ',') {
          ++p;
          continue;
        }
        break;
      }
      if (p >= g.size() || !IsHydrogenLetter(g[p])) return false;
      ++p;
      if (!SkipCount(g, p)) return false;
    }
    if (p < g.size()) {
      if (g[p] == ',') {
        ++p;
        if (p >= g.size()) return false;
      } else if (g[p] != '(') {
        return false;
      }
    }
  }
  return true;
}

bool IsParityMark(char c) { return c == '+' || c == '-' || c == '?' || c == 'u'; }

// /b: "4-3-,6-5+"; /t: "2-,3+".
bool CheckStereo(std::string_view g, unsigned int heavy, bool bonds) {
  size_t p = 0;
  while (p < g.size()) {
    if (!ReadAtom(g, p, heavy)) return false;
    if (bonds) {
      if (p >= g.size() || g[p] != '-') return false;
      ++p;
      if (!ReadAtom(g, p, heavy)) return false;
    }
    if (p >= g.size() || !IsParityMark(g[p])) return false;
    ++p;
    if (p < g.size()) {
      if (g[p] != ',') return false;
      ++p;
      if (p >= g.size()) return false;
    }
  }
  return true;
}

// /i: "1+1,2D,3T2,4-1H2".
bool CheckIsotopes(std::string_view g, unsigned int heavy) {
  size_t p = 0;
  while (p < g.size()) {
    if (!ReadAtom(g, p, heavy)) return false;
    bool any = false;
    if (p < g.size() && (g[p] == '+' || g[p] == '-')) {
      ++p;
      unsigned int shift = 0;
      if (p < g.size() && g[p] == '0')
        ++p;  // "+0": the most common isotope
      else if (!ReadNumber(g, p, 100, shift))
        return false;
      any = true;
    }
    while (p < g.size() && IsHydrogenLetter(g[p])) {
      ++p;
      if (!SkipCount(g, p)) return false;
      any = true;
    }
    if (!any) return false;
    if (p < g.size()) {
      if (g[p] != ',') return false;
      ++p;
      if (p >= g.size()) return false;
    }
  }
  return true;
}

// /q: "+1", "-2" per component.
bool CheckCharge(std::string_view g) {
  if (g.empty()) return true;
  size_t p = 0;
  if (g[p] != '+' && g[p] != '-') return false;
  ++p;
  unsigned int n = 0;
  return ReadNumber(g, p, 1000, n) && p == g.size();
}

// A layer of per-component groups separated by ';', each perhaps starting
// with a multiplier "n*"; `check` sees each group with its component's
// heavy-atom count.
template <class Check>
bool CheckGroups(std::string_view layer, const std::vector<unsigned int>& heavy, Check check, size_t* used = nullptr) {
  size_t comp = 0;
  size_t start = 0;
  for (;;) {
    size_t stop = layer.find(';', start);
    if (stop == std::string_view::npos) stop = layer.size();
    std::string_view g = layer.substr(start, stop - start);
    unsigned int mult = 1;
    const size_t star = g.find('*');
    if (star != std::string_view::npos) {
      size_t p = 0;
      if (!ReadNumber(g, p, kMaxCheckAtoms, mult) || p != star) return false;
      g.remove_prefix(star + 1);
    }
    for (unsigned int k = 0; k < mult; ++k, ++comp) {
      if (comp >= heavy.size() || !check(g, heavy[comp])) return false;
    }
    if (stop == layer.size()) {
      if (used) *used = comp;
      return true;
    }
    start = stop + 1;
  }
}

}  // namespace

bool KxInChITextIsSafe(std::string_view text) {
  std::string_view rest;
  if (text.rfind("InChI=1S/", 0) == 0)
    rest = text.substr(9);
  else if (text.rfind("InChI=1/", 0) == 0)
    rest = text.substr(8);
  else
    return false;
  if (rest.size() > 32767) return false;
  std::vector<unsigned int> heavy;
  size_t start = 0;
  bool first = true;
  bool connectionsAllowed = true;  // right after a formula only
  bool needConnections = false;     // a formula with a component of several atoms
  while (start <= rest.size()) {
    size_t stop = rest.find('/', start);
    if (stop == std::string_view::npos) stop = rest.size();
    const std::string_view layer = rest.substr(start, stop - start);
    start = stop + 1;
    if (first) {
      first = false;
      if (!CheckFormula(layer, heavy)) return false;
      // A component of several atoms has its connections right after the
      // formula.
      for (unsigned int n : heavy) needConnections = needConnections || n > 1;
      continue;
    }
    if (layer.empty()) return false;
    const std::string_view body = layer.substr(1);
    // Only the isotopic and fixed-hydrogen layers may be bare ("/i/hD").
    if (body.empty() && layer[0] != 'i' && layer[0] != 'f') return false;
    if (layer[0] == 'c' && !connectionsAllowed) return false;
    if (needConnections && layer[0] != 'c') return false;
    connectionsAllowed = needConnections = false;
    bool ok = false;
    switch (layer[0]) {
      case 'c': {
        size_t used = 0;
        ok = CheckGroups(body, heavy, CheckConnections, &used);
        for (size_t k = used; ok && k < heavy.size(); ++k) ok = heavy[k] <= 1;
        break;
      }
      case 'h':
        ok = CheckGroups(body, heavy, CheckHydrogens);
        break;
      case 'q':
        ok = CheckGroups(body, heavy, [](std::string_view g, unsigned int) { return CheckCharge(g); });
        break;
      case 'p':
        ok = CheckCharge(body);
        break;
      case 'b':
        ok = CheckGroups(body, heavy, [](std::string_view g, unsigned int n) { return CheckStereo(g, n, true); });
        break;
      case 't':
        ok = CheckGroups(body, heavy, [](std::string_view g, unsigned int n) { return CheckStereo(g, n, false); });
        break;
      case 'i':
        ok = CheckGroups(body, heavy, CheckIsotopes);
        break;
      case 'm':
        ok = body.size() <= kMaxCheckAtoms && body.find_first_not_of("01.") == std::string_view::npos;
        break;
      case 's':
        ok = body == "1" || body == "2" || body == "3";
        break;
      case 'f': {  // fixed-hydrogen layer: the same heavy atoms, other hydrogens
        std::vector<unsigned int> fixed;
        ok = body.empty() || (CheckFormula(body, fixed) && fixed == heavy);
        break;
      }
      case 'o':  // fixed-hydrogen component order: "(1,2)"
        ok = body.size() <= 4 * kMaxCheckAtoms && body.find_first_not_of("0123456789(),") == std::string_view::npos;
        break;
      case 'r':  // reconnected structure: a formula of its own, then its connections
        ok = CheckFormula(body, heavy);
        connectionsAllowed = true;
        for (unsigned int n : heavy) needConnections = needConnections || n > 1;
        break;
      default:
        ok = false;
    }
    if (!ok) return false;
  }
  return !needConnections;
}

}  // namespace KxChem
