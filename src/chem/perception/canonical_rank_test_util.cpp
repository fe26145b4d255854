/*
 * Reads MDL V2000 SD text into graph molecules, makes copies of a molecule with atoms and bonds
 * created in a seeded random order, ranks every atom with the canonical ranking, writes a text
 * form from the tie-broken order, and builds carbon skeletons from edge lists. ReadRecords splits
 * the text into records and hands each one to ParseRecord. ParseRecord fills atoms, bonds and
 * property lines, then derives implicit hydrogens through LowestValenceAbove. RankAllAtoms is
 * shared by ClassRanks and CanonicalForm, so both see rings perceived before the ranking state is
 * built. Fullerene60 and Dodecahedrane derive their edge lists from the same icosahedron and hand
 * them to Carbons.
 */
#include "chem/perception/canonical_rank_test_util.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/element_data.h"
#include "chem/perception/rings.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace kxtest {
namespace {

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMolBase;

// Reads one fixed-column field, with spaces trimmed on both sides. It fails when the field starts
// past the line's end, is blank, or has no leading number. from_chars stops at the first
// non-digit, so "12x" still yields 12.
bool ParseInt(std::string_view line, size_t pos, size_t width, int& out) {
  if (pos >= line.size()) return false;
  std::string_view f = line.substr(pos, width);
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  if (f.empty()) return false;
  return std::from_chars(f.data(), f.data() + f.size(), out).ec == std::errc();
}

// Returns the smallest listed valence not below `valence`. Sulfur at 3 gives 4 and nitrogen at 4
// gives 5. An unlisted element, or a valence above every listed one, returns `valence` itself,
// which means no added hydrogens.
unsigned LowestValenceAbove(unsigned z, unsigned valence) {
  static const std::map<unsigned, std::vector<unsigned>> kValences = {
      {5, {3}}, {6, {4}}, {7, {3, 5}}, {8, {2}}, {15, {3, 5}}, {16, {2, 4, 6}},
      {9, {1}}, {17, {1}}, {35, {1}}, {53, {1}}};
  const auto it = kValences.find(z);
  if (it == kValences.end()) return valence;
  for (unsigned v : it->second)
    if (v >= valence) return v;
  return valence;
}

// With `geometry`: also coordinates and dimension, bond marks, D and T, and
// no implicit hydrogens where explicit ones are bonded.
std::unique_ptr<KxMolBase> ParseRecord(const std::vector<std::string_view>& lines, bool geometry) {
  // The counts line is the fourth line, after the title and two header lines.
  if (lines.size() < 4) return nullptr;
  int na = 0, nb = 0;
  if (!ParseInt(lines[3], 0, 3, na) || !ParseInt(lines[3], 3, 3, nb)) return nullptr;
  // The record must announce V2000, and its lines must cover both the atom block and the bond
  // block.
  if (na < 0 || nb < 0 || lines.size() < 4u + na + nb || lines[3].find("V2000") == std::string_view::npos)
    return nullptr;
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  mol->SetTitle(std::string(lines[0]));
  std::vector<KxAtomBase*> atoms;
  std::vector<unsigned> valence(na, 0);
  std::vector<uint8_t> aromatic(na, 0);
  // Molfile charge codes: 3 means +1 and 5 means -1. A later "M  CHG" line overrides the value
  // taken from here.
  static constexpr int kCharge[8] = {0, 3, 2, 1, 0, -1, -2, -3};
  std::vector<double> xyz;
  bool any3D = false;
  for (int i = 0; i < na; ++i) {
    const std::string_view l = lines[4 + i];
    // Column 34 must be reached so that the symbol in columns 31 to 33 is present.
    if (l.size() < 34) return nullptr;
    if (geometry) {
      // x, y and z each take ten columns. A field where strtod consumes nothing rejects the whole
      // record.
      for (int k = 0; k < 3; ++k) {
        const std::string field(l.substr(10 * k, 10));
        char* end = nullptr;
        xyz.push_back(std::strtod(field.c_str(), &end));
        if (end == field.c_str()) return nullptr;
      }
      // Only the z just pushed is tested, so one nonzero z anywhere makes the molecule 3D.
      any3D = any3D || xyz.back() != 0.0;
    }
    std::string sym(l.substr(31, 3));
    // An all-blank symbol becomes empty, because npos + 1 wraps to 0.
    sym.erase(sym.find_last_not_of(' ') + 1);
    KxAtomBase* a = mol->NewAtom(KxChem::KxGetAtomicNum(sym.c_str()));
    if (geometry && (sym == "D" || sym == "T")) a->SetIsotope(sym == "D" ? 2 : 3);
    int code = 0;
    if (ParseInt(l, 36, 3, code) && code >= 0 && code < 8) a->SetFormalCharge(kCharge[code]);
    atoms.push_back(a);
  }
  for (int i = 0; i < nb; ++i) {
    const std::string_view l = lines[4 + na + i];
    int b = 0, e = 0, t = 0;
    if (!ParseInt(l, 0, 3, b) || !ParseInt(l, 3, 3, e) || !ParseInt(l, 6, 3, t)) return nullptr;
    // Atom numbers are 1-based; self-bonds and out-of-range ends reject the record.
    if (b < 1 || e < 1 || b > na || e > na || b == e) return nullptr;
    const bool aro = t == 4;
    // Type 4 becomes order 1 with integer type 5. Any other type outside 1 to 3 is treated as
    // single.
    const unsigned order = aro ? 1 : (t >= 1 && t <= 3 ? static_cast<unsigned>(t) : 1);
    KxBondBase* bond = mol->NewBond(atoms[b - 1], atoms[e - 1], order);
    bond->SetIntType(aro ? 5 : order);
    int mark = 0;
    if (geometry && ParseInt(l, 9, 3, mark)) {
      // Molfile wedge 1, hash 6, either 4 (single) and either 3 (double)
      // become the toolkit's marks 2, 1, 5 and 6.
      const unsigned value = order == 1 ? (mark == 1 ? 2 : mark == 6 ? 1 : mark == 4 ? 5 : 0)
                                        : (order == 2 && mark == 3 ? 6 : 0);
      if (value) bond->SetData<unsigned int>(55u, value);
    }
    // An aromatic bond adds 1 here and the aromatic atom gets one more below. A benzene carbon: 2
    // + 1 = 3, target 4, so one hydrogen.
    valence[b - 1] += aro ? 1 : order;
    valence[e - 1] += aro ? 1 : order;
    if (aro) aromatic[b - 1] = aromatic[e - 1] = 1;
  }
  // Property lines run up to "M  END". Entries are 8 columns wide: atom number at 9 + 8j and value
  // at 13 + 8j.
  for (size_t k = 4u + na + nb; k < lines.size(); ++k) {
    const std::string_view l = lines[k];
    if (l.rfind("M  END", 0) == 0) break;
    const bool chg = l.rfind("M  CHG", 0) == 0, iso = l.rfind("M  ISO", 0) == 0;
    if (!chg && !iso) continue;
    int n = 0;
    if (!ParseInt(l, 6, 3, n)) continue;
    for (int j = 0; j < n; ++j) {
      int at = 0, v = 0;
      // A malformed entry ends the reading of that line only.
      if (!ParseInt(l, 9 + 8 * j, 4, at) || !ParseInt(l, 13 + 8 * j, 4, v) || at < 1 || at > na) break;
      if (chg) atoms[at - 1]->SetFormalCharge(v);
      else if (v > 0) atoms[at - 1]->SetIsotope(static_cast<unsigned>(v));
    }
  }
  for (int i = 0; i < na; ++i) {
    KxAtomBase* a = atoms[i];
    const unsigned z = a->GetAtomicNum();
    // Wild cards get no hydrogens. With geometry, hydrogens and atoms that already count explicit
    // hydrogens get none either.
    if (z == 0 || (geometry && (z == 1 || a->GetExplicitHCount() != 0))) continue;
    const int charge = a->GetFormalCharge();
    // Cations of N, P, O, S take one more bond, anions of C one fewer.
    int v = static_cast<int>(valence[i] + (aromatic[i] ? 1 : 0));
    // Any charge on carbon adds one, so a charged carbon with three single bonds reaches 4 and
    // gets no hydrogen. Protonated N with three bonds: 3 - 1 = 2, target 3, one hydrogen. O- with
    // one bond: 1 + 1 = 2, no hydrogen.
    if (z == 6 && charge != 0) v += 1;
    else if ((z == 7 || z == 8 || z == 15 || z == 16) && charge > 0) v -= charge;
    else v += charge < 0 ? -charge : 0;
    // A negative value, such as a bare N with charge +2, is clamped to 0.
    if (v < 0) v = 0;
    const unsigned target = LowestValenceAbove(z, static_cast<unsigned>(v));
    a->SetImplicitHCount(target > static_cast<unsigned>(v) ? target - static_cast<unsigned>(v) : 0);
  }
  // Aromatic flags are set only after hydrogen counting, which used the local array.
  for (int i = 0; i < na; ++i) atoms[i]->SetAromatic(aromatic[i] != 0);
  if (geometry) {
    // xyz holds x, y, z per atom in atom creation order.
    mol->SetCoords(xyz.data());
    mol->SetDimension(any3D ? 3 : 2);
  }
  return mol;
}

// Xorshift with the shift triple 13, 7, 17 on 64 bits. A zero state stays zero forever.
struct Xorshift {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

}  // namespace

namespace {

// Lines end at '\n', with a trailing '\r' dropped; "$$$$" closes a record. Unreadable records are
// dropped silently and do not count towards maxRecords.
std::vector<std::unique_ptr<KxMolBase>> ReadRecords(std::string_view sdf, size_t maxRecords, bool geometry) {
  std::vector<std::unique_ptr<KxMolBase>> out;
  std::vector<std::string_view> lines;
  while (!sdf.empty() && out.size() < maxRecords) {
    const size_t nl = sdf.find('\n');
    std::string_view line = sdf.substr(0, nl);
    // The last line without a newline consumes the rest of the text.
    sdf.remove_prefix(nl == std::string_view::npos ? sdf.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "$$$$") {
      if (auto mol = ParseRecord(lines, geometry)) out.push_back(std::move(mol));
      lines.clear();
      continue;
    }
    lines.push_back(line);
  }
  // A final record without "$$$$" is still parsed.
  if (!lines.empty() && out.size() < maxRecords)
    if (auto mol = ParseRecord(lines, geometry)) out.push_back(std::move(mol));
  return out;
}

}  // namespace

std::vector<std::unique_ptr<KxMolBase>> ReadV2000Records(std::string_view sdf, size_t maxRecords) {
  return ReadRecords(sdf, maxRecords, false);
}

std::vector<std::unique_ptr<KxMolBase>> ReadV2000RecordsWithGeometry(std::string_view sdf, size_t maxRecords) {
  return ReadRecords(sdf, maxRecords, true);
}

std::vector<std::unique_ptr<KxMolBase>> ReadV2000GzFile(const std::string& path) {
  KxPlatform::kxigzstream in(new KxPlatform::kxifstream(path.c_str()), true);
  std::string text;
  char buf[1 << 16];
  // Reads 64 KiB chunks until read returns 0, then parses the whole text at once.
  for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) text.append(buf, n);
  return ReadV2000Records(text);
}

std::unique_ptr<KxMolBase> ShuffledCopy(const KxMolBase& mol, uint64_t seed, std::vector<KxAtomBase*>& image) {
  Xorshift rng{seed * 0x9e3779b97f4a7c15ull + 1};
  std::vector<KxAtomBase*> atoms, order;
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
  }
  std::vector<KxBondBase*> bonds;
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) bonds.push_back(it->CurrentPtr());
  }
  order = atoms;
  // Fisher–Yates shuffle of the creation order; the bonds are shuffled the same way below.
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.Next() % i]);
  for (size_t i = bonds.size(); i > 1; --i) std::swap(bonds[i - 1], bonds[rng.Next() % i]);
  std::unique_ptr<KxMolBase> copy(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  // Indexed by the original atom index; indices with no live atom stay null.
  image.assign(mol.GetMaxAtomIdx(), nullptr);
  for (KxAtomBase* a : order) {
    KxAtomBase* c = copy->NewAtom(a->GetAtomicNum());
    c->SetFormalCharge(a->GetFormalCharge());
    c->SetIsotope(a->GetIsotope());
    c->SetImplicitHCount(a->GetImplicitHCount());
    c->SetMapIdx(a->GetMapIdx());
    c->SetAromatic(a->IsAromatic());
    image[a->GetIdx()] = c;
  }
  for (KxBondBase* b : bonds) {
    KxAtomBase* x = image[b->GetBgn()->GetIdx()];
    KxAtomBase* y = image[b->GetEnd()->GetIdx()];
    // The ends of each bond are also swapped at random, so begin and end carry no order.
    if (rng.Next() & 1) std::swap(x, y);
    KxBondBase* c = copy->NewBond(x, y, b->GetOrder());
    c->SetIntType(b->GetIntType());
    c->SetAromatic(b->IsAromatic());
  }
  return copy;
}

// Rings must be perceived before the state is built and ranked. The list follows the atom
// iteration order, which is what ShuffledCopy varies.
std::unique_ptr<KxChem::KxSmilesState> RankAllAtoms(KxMolBase& mol, bool breakTies) {
  KxChem::KxFindRingAtomsAndBonds(mol);
  auto state = std::make_unique<KxChem::KxSmilesState>(mol, 0);
  KxChem::KxSmilesInitHCounts(*state);
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) state->list.push_back(it->CurrentPtr());
  KxChem::KxCanonRankAtoms(*state);
  if (breakTies) KxChem::KxSmilesBreakTies(*state, KxChem::KxSmilesCompareNeighbours);
  return state;
}

std::vector<uint32_t> ClassRanks(KxMolBase& mol) {
  const auto state = RankAllAtoms(mol, false);
  std::vector<uint32_t> ranks(mol.GetMaxAtomIdx(), 0);
  // Ranks are stored by atom index, so one array covers every index up to GetMaxAtomIdx.
  for (uint32_t i = 0; i < ranks.size(); ++i) ranks[i] = state->atoms[i].rank;
  return ranks;
}

std::string CanonicalForm(KxMolBase& mol) {
  const auto owned = RankAllAtoms(mol, true);
  const KxChem::KxSmilesState& state = *owned;
  // Maps each atom index to its position in the tie-broken list.
  std::vector<uint32_t> pos(mol.GetMaxAtomIdx(), 0);
  std::string text;
  char buf[64];
  for (uint32_t p = 0; p < state.list.size(); ++p) {
    const KxAtomBase* a = state.list[p];
    pos[a->GetIdx()] = p;
    // Isotopes and map numbers are left out of the text, so they cannot make two forms differ.
    std::snprintf(buf, sizeof buf, "%u,%d,%u,%d;", a->GetAtomicNum(), a->GetFormalCharge(), a->GetImplicitHCount(),
                  a->IsAromatic() ? 1 : 0);
    text += buf;
  }
  std::vector<std::array<uint32_t, 3>> bonds;
  const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    uint32_t x = pos[it->Current().GetBgn()->GetIdx()], y = pos[it->Current().GetEnd()->GetIdx()];
    // The smaller position comes first and the whole list is sorted. Bond creation order and end
    // order therefore vanish; a bond between positions 4 and 1 prints as "1-4:order;".
    if (x > y) std::swap(x, y);
    bonds.push_back({x, y, it->Current().GetOrder()});
  }
  std::sort(bonds.begin(), bonds.end());
  for (const auto& b : bonds) {
    std::snprintf(buf, sizeof buf, "%u-%u:%u;", b[0], b[1], b[2]);
    text += buf;
  }
  return text;
}

std::unique_ptr<KxMolBase> Carbons(size_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges) {
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  std::vector<KxAtomBase*> atoms;
  // Edge endpoints refer to creation order, 0 to n - 1.
  for (size_t i = 0; i < n; ++i) atoms.push_back(mol->NewAtom(6));
  std::vector<unsigned> degree(n, 0);
  for (auto [x, y] : edges) {
    mol->NewBond(atoms[x], atoms[y], 1);
    ++degree[x], ++degree[y];
  }
  // Hydrogens fill up to four connections; a degree above 4 gets none.
  for (size_t i = 0; i < n; ++i) atoms[i]->SetImplicitHCount(degree[i] < 4 ? 4 - degree[i] : 0);
  return mol;
}

// The icosahedron's edges from its 12 vertices (0, +-1, +-phi) and cyclic
// permutations: vertices at distance 2 are joined.
static std::vector<std::pair<uint32_t, uint32_t>> IcosahedronEdges() {
  // The vertices are the cyclic permutations of (0, ±1, ±phi). Edges have length 2, so their
  // squared distance is 4.
  const double phi = (1 + std::sqrt(5.0)) / 2;
  std::vector<std::array<double, 3>> v;
  for (int s1 : {-1, 1})
    for (int s2 : {-1, 1}) {
      v.push_back({0, double(s1), s2 * phi});
      v.push_back({double(s1), s2 * phi, 0});
      v.push_back({s2 * phi, 0, double(s1)});
    }
  std::vector<std::pair<uint32_t, uint32_t>> e;
  for (uint32_t i = 0; i < 12; ++i)
    for (uint32_t j = i + 1; j < 12; ++j) {
      double d = 0;
      for (int k = 0; k < 3; ++k) d += (v[i][k] - v[j][k]) * (v[i][k] - v[j][k]);
      // The tolerance absorbs rounding in the irrational coordinates.
      if (std::abs(d - 4) < 1e-6) e.push_back({i, j});
    }
  return e;
}

// Truncated icosahedron. Each of the 30 edges gives atoms 2k and 2k+1, bonded along the edge. Two
// edges meeting at vertex v are joined near v when their far ends are adjacent, which gives 5
// pairs per vertex: 12 × 5 = 60 more bonds, 90 in all.
std::unique_ptr<KxMolBase> Fullerene60() {
  const auto ico = IcosahedronEdges();  // 30 edges
  std::set<std::pair<uint32_t, uint32_t>> adj(ico.begin(), ico.end());
  auto joined = [&](uint32_t a, uint32_t b) { return adj.count({std::min(a, b), std::max(a, b)}) > 0; };
  // One atom near each end of each icosahedron edge.
  auto atom = [&](size_t edge, uint32_t end) { return static_cast<uint32_t>(2 * edge + (ico[edge].first == end ? 0 : 1)); };
  std::vector<std::pair<uint32_t, uint32_t>> e;
  for (size_t k = 0; k < ico.size(); ++k) e.push_back({uint32_t(2 * k), uint32_t(2 * k + 1)});
  for (size_t k = 0; k < ico.size(); ++k)
    for (size_t l = k + 1; l < ico.size(); ++l)
      for (uint32_t v : {ico[k].first, ico[k].second}) {
        if (v != ico[l].first && v != ico[l].second) continue;
        const uint32_t u = ico[k].first == v ? ico[k].second : ico[k].first;
        const uint32_t w = ico[l].first == v ? ico[l].second : ico[l].first;
        if (joined(u, w)) e.push_back({atom(k, v), atom(l, v)});
      }
  return Carbons(60, e);
}

// The dual of the icosahedron. Its 20 triangular faces are found as mutually adjacent triples a <
// b < c, each face becomes one carbon, and faces sharing two vertices are bonded, giving 30 bonds
// and degree 3.
std::unique_ptr<KxMolBase> Dodecahedrane() {
  const auto ico = IcosahedronEdges();
  std::set<std::pair<uint32_t, uint32_t>> adj(ico.begin(), ico.end());
  std::vector<std::array<uint32_t, 3>> faces;
  for (uint32_t a = 0; a < 12; ++a)
    for (uint32_t b = a + 1; b < 12; ++b)
      for (uint32_t c = b + 1; c < 12; ++c)
        if (adj.count({a, b}) && adj.count({b, c}) && adj.count({a, c})) faces.push_back({a, b, c});
  std::vector<std::pair<uint32_t, uint32_t>> e;
  for (uint32_t f = 0; f < faces.size(); ++f)
    for (uint32_t g = f + 1; g < faces.size(); ++g) {
      int shared = 0;
      for (uint32_t x : faces[f])
        for (uint32_t y : faces[g]) shared += x == y;
      if (shared == 2) e.push_back({f, g});
    }
  return Carbons(faces.size(), e);
}

}  // namespace kxtest
