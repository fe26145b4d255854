// Builds the ring template table (ring_template_table.cpp) from the ring
// systems that real molecules carry:
//
//   kx_ring_template_gen OUT.cpp FILE...      (any readable molecule files)
//
// Every ring system is simplified along the lookup's retry ladder and each
// key met on the way is kept with its skeleton. A skeleton is laid out by
// the layout's own ring fallback (regular polygons folded across fusion
// bonds) in canonical atom order; a layout with stretched bonds, clashing
// atoms or crossing bonds is cleaned by a small force field towards unit
// bonds and regular angles, and dropped when it still fails. The most
// frequent keys are kept up to the table's size; a handful of fixed rows
// (given coordinates and substituent weights) always are.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/layout/layout_internal.h"
#include "chem/layout/ring_templates.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/depiction_checks.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

using namespace KxChem;

namespace {

constexpr size_t kTableSize = 3385;
constexpr unsigned kMaxAtoms = 81;

struct Fixed {
  const char* key;
  std::vector<int> weights;    // empty: none
  std::vector<float> coords;   // empty: generated
};

const std::vector<Fixed>& FixedRows() {
  static const std::vector<Fixed> rows = {
      {"C/1/C=C\\C/C=C\\C/C=C1", {}, {}},
      {"C1CC1", {0, 2, 2}, {}},
      {"C1CCC1", {0, 0, 0, 2}, {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}},
      {"C1CCC2C(C1)CCC3C2CCC4C3CCC4", {}, {}},
      {"C1CCC2CCCCC2C1", {0, 2, 2, 6, 0, 2, 2, 6, 0, 2}, {}},
      {"C1CCCC1", {0, 4, 0, 2, 2}, {}},
      {"C1CCCCC1",
       {0, 2, 2, 4, 6, 0},
       {0.0f, -1.005f, -0.867f, -0.507f, 0.867f, -0.507f, -0.867f, 0.498f, 0.867f, 0.498f, 0.0f, 1.005f}},
      {"C1CCCCCCCCCCC1", {-1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, -1}, {}},
      {"C1CCNCC1", {}, {}},  // takes the cyclohexane coordinates
      {"N1NNON1", {}, {}},
  };
  return rows;
}

struct Entry {
  size_t count = 0;
  std::unique_ptr<KxMolBase> mol;
};

std::string Key(const KxMolBase& mol, unsigned flavour) {
  std::string key;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  KxGenerateSmiles(key, mol, flavour);
  return key;
}

void Add(std::map<std::string, Entry>& entries, const std::string& key, const KxMolBase& mol, size_t weight) {
  if (key.empty()) return;
  Entry& e = entries[key];
  e.count += weight;
  if (!e.mol) e.mol.reset(KxNewMolBase(mol, KxMolBaseType::Graph));
}

// The keys the lookup tries for this ring system, each with its skeleton.
void CollectKeys(std::map<std::string, Entry>& entries, KxMolBase& mol, size_t weight) {
  if (mol.NumAtoms() < 3 || mol.NumAtoms() > kMaxAtoms) return;
  std::string key;
  KxWalkRingTemplateLadder(mol, key, [&](const std::string& k, const KxMolBase& m) {
    Add(entries, k, m, weight);
    return -1;
  });
}

void CollectFromMolecule(std::map<std::string, Entry>& entries, KxMolBase& mol) {
  KxFindRingAtomsAndBonds(mol);
  std::vector<unsigned> systems(mol.GetMaxAtomIdx() + 1, 0);
  const unsigned count = KxDetermineRingSystems(mol, systems.data());
  for (unsigned s = 1; s <= count; ++s) {
    KxGraphMol holder(KxMolBaseType::Graph);
    KxSubsetMol(holder.Get(), mol, KxPartPredT<KxAtomBase>(systems.data(), mol.GetMaxAtomIdx(), s), false, false);
    CollectKeys(entries, holder.Get(), 1);
  }
}

using Coords = std::vector<double>;  // x, y per atom in iteration order

struct Shape {
  std::vector<std::pair<uint32_t, uint32_t>> bonds;  // atom places
  std::vector<std::vector<uint32_t>> nbrs;
  std::vector<double> interior;  // wanted angle at each atom with two neighbours
};

Shape ShapeOf(const KxLayoutGraph& g) {
  Shape s;
  std::vector<uint32_t> place(g.maxAtoms, kKxNoIdx);
  for (uint32_t i = 0; i < g.atomOrder.size(); ++i) place[g.atomOrder[i]] = i;
  s.nbrs.resize(g.atomOrder.size());
  for (uint32_t b : g.bondOrder) {
    const uint32_t x = place[g.bgn[b]], y = place[g.end[b]];
    s.bonds.emplace_back(x, y);
    s.nbrs[x].push_back(y);
    s.nbrs[y].push_back(x);
  }
  for (uint32_t i = 0; i < g.atomOrder.size(); ++i) {
    const unsigned ring = KxAtomGetSmallestRingSize(*g.atomPtr[g.atomOrder[i]]);
    const size_t k = s.nbrs[i].size();
    s.interior.push_back(k >= 3 ? kKxTwoPi / double(k) : ring >= 3 ? kKxPi - kKxTwoPi / ring : 2 * kKxPi / 3);
  }
  return s;
}

bool Crossing(const Coords& p, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  auto orient = [&](uint32_t i, uint32_t j, uint32_t k) {
    return (p[2 * j] - p[2 * i]) * (p[2 * k + 1] - p[2 * i + 1]) - (p[2 * j + 1] - p[2 * i + 1]) * (p[2 * k] - p[2 * i]);
  };
  const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  const double eps = 1e-6;
  return ((o1 > eps && o2 < -eps) || (o1 < -eps && o2 > eps)) && ((o3 > eps && o4 < -eps) || (o3 < -eps && o4 > eps));
}

// Good enough to draw: bonds near unit length, no two atoms close, no two
// bonds crossing.
bool Good(const Shape& s, const Coords& p, double bondTol, double minDist) {
  const size_t n = s.nbrs.size();
  for (const auto& [x, y] : s.bonds) {
    const double d = std::hypot(p[2 * x] - p[2 * y], p[2 * x + 1] - p[2 * y + 1]);
    if (!(std::fabs(d - 1.0) <= bondTol)) return false;
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      if (std::find(s.nbrs[i].begin(), s.nbrs[i].end(), uint32_t(j)) != s.nbrs[i].end()) continue;
      if (!(std::hypot(p[2 * i] - p[2 * j], p[2 * i + 1] - p[2 * j + 1]) >= minDist)) return false;
    }
  for (size_t i = 0; i < s.bonds.size(); ++i)
    for (size_t j = i + 1; j < s.bonds.size(); ++j) {
      const auto [a, b] = s.bonds[i];
      const auto [c, d] = s.bonds[j];
      if (a == c || a == d || b == c || b == d) continue;
      if (Crossing(p, a, b, c, d)) return false;
    }
  return true;
}

// Gradient descent on unit bonds, regular angles (as 1-3 distances) and a
// soft wall keeping other atoms apart.
void Relax(const Shape& s, Coords& p) {
  const size_t n = s.nbrs.size();
  struct Spring {
    uint32_t a, b;
    double length, weight;
  };
  std::vector<Spring> springs;
  for (const auto& [x, y] : s.bonds) springs.push_back({x, y, 1.0, 1.0});
  std::vector<std::vector<uint8_t>> close(n, std::vector<uint8_t>(n, 0));
  for (const auto& [x, y] : s.bonds) close[x][y] = close[y][x] = 1;
  for (uint32_t c = 0; c < n; ++c) {
    const auto& nb = s.nbrs[c];
    const double t = 2.0 * std::sin(s.interior[c] / 2.0);
    for (size_t i = 0; i < nb.size(); ++i)
      for (size_t j = i + 1; j < nb.size(); ++j) {
        if (nb.size() >= 4) continue;  // a crowded centre: only the wall applies
        springs.push_back({nb[i], nb[j], t, 0.3});
        close[nb[i]][nb[j]] = close[nb[j]][nb[i]] = 1;
      }
  }
  // Untangle from a jitter that breaks exact coincidences.
  for (size_t i = 0; i < n; ++i) {
    p[2 * i] += 1e-3 * std::sin(double(i) * 12.9898);
    p[2 * i + 1] += 1e-3 * std::cos(double(i) * 78.233);
  }
  std::vector<double> grad(2 * n);
  for (int iter = 0; iter < 4000; ++iter) {
    std::fill(grad.begin(), grad.end(), 0.0);
    for (const Spring& sp : springs) {
      const double dx = p[2 * sp.a] - p[2 * sp.b], dy = p[2 * sp.a + 1] - p[2 * sp.b + 1];
      const double d = std::max(1e-6, std::hypot(dx, dy));
      const double f = 2.0 * sp.weight * (d - sp.length) / d;
      grad[2 * sp.a] += f * dx, grad[2 * sp.a + 1] += f * dy;
      grad[2 * sp.b] -= f * dx, grad[2 * sp.b + 1] -= f * dy;
    }
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) {
        if (close[i][j]) continue;
        const double dx = p[2 * i] - p[2 * j], dy = p[2 * i + 1] - p[2 * j + 1];
        const double d = std::max(1e-6, std::hypot(dx, dy));
        if (d >= 1.3) continue;
        const double f = 2.0 * 0.5 * (d - 1.3) / d;
        grad[2 * i] += f * dx, grad[2 * i + 1] += f * dy;
        grad[2 * j] -= f * dx, grad[2 * j + 1] -= f * dy;
      }
    const double step = iter < 2000 ? 0.05 : 0.02;
    for (size_t k = 0; k < 2 * n; ++k) p[k] -= step * grad[k];
  }
}

// Graph distances scaled to bond lengths, laid out by stress majorization
// from a circle: an untangled start for the bridged systems whose polygon
// layout cannot close.
Coords StressLayout(const Shape& s, int variant) {
  const size_t n = s.nbrs.size();
  std::vector<std::vector<double>> d(n, std::vector<double>(n, 1e9));
  for (size_t i = 0; i < n; ++i) {
    std::vector<uint32_t> queue{uint32_t(i)};
    d[i][i] = 0;
    for (size_t h = 0; h < queue.size(); ++h)
      for (uint32_t y : s.nbrs[queue[h]])
        if (d[i][y] > 1e8) d[i][y] = d[i][queue[h]] + 1, queue.push_back(y);
  }
  // Distances along a path are shorter than the path in a zig-zag drawing.
  for (auto& row : d)
    for (double& v : row)
      if (v > 1.5 && v < 1e8) v = 0.55 + 0.85 * v;
  // A depth-first order round the circle keeps bonded atoms close.
  std::vector<uint32_t> order;
  std::vector<uint8_t> seen(n, 0);
  std::vector<uint32_t> stack{uint32_t(variant % int(n))};
  while (!stack.empty()) {
    const uint32_t x = stack.back();
    stack.pop_back();
    if (seen[x]) continue;
    seen[x] = 1;
    order.push_back(x);
    for (auto it = s.nbrs[x].rbegin(); it != s.nbrs[x].rend(); ++it)
      if (!seen[*it]) stack.push_back(*it);
  }
  for (size_t i = 0; i < n; ++i)
    if (!seen[i]) order.push_back(uint32_t(i));
  Coords p(2 * n);
  const double radius = double(n) / kKxTwoPi;
  for (size_t k = 0; k < n; ++k) {
    const double a = kKxTwoPi * double(k) / double(n) * (variant % 2 ? -1 : 1);
    p[2 * order[k]] = radius * std::cos(a);
    p[2 * order[k] + 1] = radius * std::sin(a);
  }
  for (int iter = 0; iter < 400; ++iter) {
    Coords next(2 * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
      double wsum = 0, x = 0, y = 0;
      for (size_t j = 0; j < n; ++j) {
        if (i == j || d[i][j] > 1e8) continue;
        const double w = 1.0 / (d[i][j] * d[i][j]);
        const double dx = p[2 * i] - p[2 * j], dy = p[2 * i + 1] - p[2 * j + 1];
        const double len = std::max(1e-9, std::hypot(dx, dy));
        x += w * (p[2 * j] + d[i][j] * dx / len);
        y += w * (p[2 * j + 1] + d[i][j] * dy / len);
        wsum += w;
      }
      next[2 * i] = wsum > 0 ? x / wsum : p[2 * i];
      next[2 * i + 1] = wsum > 0 ? y / wsum : p[2 * i + 1];
    }
    p.swap(next);
  }
  return p;
}

// The skeleton in canonical order laid out by the ring fallback.
Coords FallbackLayout(KxLayoutContext& c) {
  KxAssignBondLengths(c);
  KxNumberLayoutFragments(c, c.root, kKxNoIdx, 1, 1);
  KxAssignRingAnglesFromRings(c);
  KxAssignNeighbourAngles(c, nullptr);
  c.atoms[c.root].x = c.atoms[c.root].y = 0.0f;
  KxPlaceAllAtoms(c, c.root, 1.0f, 0.0f);
  Coords p;
  for (uint32_t a : c.g.atomOrder) p.push_back(c.atoms[a].x), p.push_back(c.atoms[a].y);
  return p;
}

// Fixed coordinates laid on in their order when every bond is a unit bond
// there; otherwise the first placement of them that makes it so.
bool FitFixed(const Shape& s, const std::vector<float>& fixed, Coords& p) {
  const size_t n = s.nbrs.size();
  if (fixed.size() != 2 * n) return false;
  std::vector<uint32_t> perm(n);
  for (uint32_t i = 0; i < n; ++i) perm[i] = i;
  do {
    bool ok = true;
    for (const auto& [x, y] : s.bonds) {
      const double d = std::hypot(double(fixed[2 * perm[x]]) - fixed[2 * perm[y]],
                                  double(fixed[2 * perm[x] + 1]) - fixed[2 * perm[y] + 1]);
      if (std::fabs(d - 1.0) > 0.02) ok = false;
    }
    if (ok) {
      p.assign(2 * n, 0.0);
      for (size_t i = 0; i < n; ++i) p[2 * i] = fixed[2 * perm[i]], p[2 * i + 1] = fixed[2 * perm[i] + 1];
      return true;
    }
  } while (std::next_permutation(perm.begin(), perm.end()));
  return false;
}

// Substituent weights for skeletons with atoms walled in by the rest (the
// inner bridge of a bicyclo[2.2.2] system, say): an atom with room for a
// bond outwards weighs 2, a walled-in one -2, so that the symmetric mapping
// turns substituents outwards. None when no atom is walled in.
std::vector<int> RoomWeights(const Shape& s, const Coords& p) {
  const size_t n = s.nbrs.size();
  std::vector<int> w(n, 2);
  bool walled = false;
  for (size_t i = 0; i < n; ++i) {
    bool room = false;
    for (int k = 0; k < 72 && !room; ++k) {
      const double a = kKxTwoPi * k / 72.0;
      const double qx = p[2 * i] + std::cos(a), qy = p[2 * i + 1] + std::sin(a);
      bool ok = true;
      for (size_t j = 0; j < n && ok; ++j)
        if (j != i && std::hypot(p[2 * j] - qx, p[2 * j + 1] - qy) < 0.6) ok = false;
      Coords q = p;
      q.push_back(qx), q.push_back(qy);
      for (const auto& [x, y] : s.bonds) {
        if (!ok) break;
        if (x == i || y == i) continue;
        if (Crossing(q, uint32_t(i), uint32_t(n), x, y)) ok = false;
      }
      room = ok;
    }
    if (!room) w[i] = -2, walled = true;
  }
  return walled ? w : std::vector<int>{};
}

struct Template {
  std::string key;
  std::vector<float> coords;
  std::vector<int> weights;
};

bool BuildTemplate(const std::string& key, const KxMolBase& skeleton, const Fixed* fixed,
                   const std::vector<float>* shared, Template& out) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(skeleton, KxMolBaseType::Graph));
  KxCanonicalOrderAtoms(*mol);
  const bool stereoKey = key.find('/') != std::string::npos || key.find('\\') != std::string::npos;
  if (Key(*mol, stereoKey ? 80 : 64) != key) return false;
  KxLayoutContext c(*mol);
  const Shape s = ShapeOf(c.g);
  Coords p;
  if (fixed && !fixed->coords.empty()) {
    if (!FitFixed(s, fixed->coords, p)) return false;
  } else if (shared && FitFixed(s, *shared, p)) {
  } else {
    p = FallbackLayout(c);
    if (!Good(s, p, 0.03, 0.75)) {
      const Coords start = p;
      Relax(s, p);
      bool good = Good(s, p, 0.1, 0.6);
      // Bridged systems: untangled starts, and a looser test for the ones
      // that cannot be drawn regular at all.
      for (int variant = 0; !good && variant < 6; ++variant) {
        p = StressLayout(s, variant);
        Relax(s, p);
        good = Good(s, p, 0.1, 0.6);
      }
      for (int variant = 0; !good && variant < 6; ++variant) {
        p = StressLayout(s, variant);
        Relax(s, p);
        good = Good(s, p, 0.2, 0.5);
      }
      if (!good) return false;
    }
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (size_t i = 0; i < p.size(); i += 2) {
      minX = std::min(minX, p[i]), maxX = std::max(maxX, p[i]);
      minY = std::min(minY, p[i + 1]), maxY = std::max(maxY, p[i + 1]);
    }
    for (size_t i = 0; i < p.size(); i += 2) p[i] -= 0.5 * (minX + maxX), p[i + 1] -= 0.5 * (minY + maxY);
  }
  if (stereoKey) {
    size_t k = 0;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
    for (; it->IsValid(); it->Next(), ++k) {
      const double xyz[3] = {p[2 * k], p[2 * k + 1], 0.0};
      mol->SetCoords(&it->Current(), xyz);
    }
    mol->SetDimension(2);
    KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
    if (!KxHasCorrectBondStereoDepiction(*mol)) return false;
  }
  out.key = key;
  out.coords.clear();
  for (double v : p) out.coords.push_back(float(std::round(v * 1000.0) / 1000.0));
  out.weights = fixed ? fixed->weights : RoomWeights(s, p);
  if (!out.weights.empty() && out.weights.size() != mol->NumAtoms()) out.weights.clear();
  return true;
}

void Emit(const std::vector<Template>& table, const char* path, size_t sources) {
  std::vector<float> coords;
  std::vector<int> weights;
  std::map<std::vector<float>, uint32_t> runs;
  std::map<std::vector<int>, int32_t> weightRuns;
  std::ostringstream records;
  for (const Template& t : table) {
    uint32_t first;
    const auto found = runs.find(t.coords);
    if (found != runs.end()) {
      first = found->second;
    } else {
      first = uint32_t(coords.size());
      runs.emplace(t.coords, first);
      coords.insert(coords.end(), t.coords.begin(), t.coords.end());
    }
    int32_t w = -1;
    if (!t.weights.empty()) {
      const auto wf = weightRuns.find(t.weights);
      if (wf != weightRuns.end()) {
        w = wf->second;
      } else {
        w = int32_t(weights.size());
        weightRuns.emplace(t.weights, w);
        weights.insert(weights.end(), t.weights.begin(), t.weights.end());
      }
    }
    std::string escaped;
    for (char ch : t.key) {
      if (ch == '\\' || ch == '"') escaped += '\\';
      escaped += ch;
    }
    records << "    {" << first << "u, " << w << ", \"" << escaped << "\"},\n";
  }
  std::ofstream out(path);
  out << "// Generated by ring_template_gen.cpp from the ring systems of " << sources
      << " molecule files; do not edit.\n"
      << "// " << table.size() << " templates, " << coords.size() << " coordinates, " << weights.size()
      << " weights.\n"
      << "#include \"chem/layout/ring_templates.h\"\n\nnamespace KxChem {\n\n"
      << "const KxRingTemplateRecord kKxRingTemplates[] = {\n"
      << records.str() << "};\nconst uint32_t kKxRingTemplateCount = " << table.size() << ";\n\n"
      << "const float kKxRingTemplateCoords[] = {";
  for (size_t i = 0; i < coords.size(); ++i) {
    if (i % 8 == 0) out << "\n   ";
    char buf[32];
    std::snprintf(buf, sizeof buf, " %.3ff,", double(coords[i]));
    out << buf;
  }
  out << "\n};\nconst uint32_t kKxRingTemplateCoordCount = " << coords.size() << ";\n\n"
      << "const int8_t kKxRingTemplateWeights[] = {";
  for (size_t i = 0; i < weights.size(); ++i) out << (i % 16 == 0 ? "\n   " : "") << " " << weights[i] << ",";
  if (weights.empty()) out << "0";
  out << "\n};\nconst uint32_t kKxRingTemplateWeightCount = " << weights.size() << ";\n\n}  // namespace KxChem\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.cpp FILE...\n", argv[0]);
    return 2;
  }
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
  std::map<std::string, Entry> entries;
  size_t molecules = 0;
  for (int i = 2; i < argc; ++i) {
    kxmolistream in;
    if (!in.open(argv[i])) {
      std::fprintf(stderr, "cannot open %s\n", argv[i]);
      return 1;
    }
    KxGraphMol holder(KxMolBaseType::Graph);
    while (KxReadMolecule(in, holder.Get())) {
      ++molecules;
      CollectFromMolecule(entries, holder.Get());
    }
  }
  // The fixed rows' skeletons, parsed from their keys.
  std::map<std::string, const Fixed*> fixedByKey;
  for (const Fixed& f : FixedRows()) {
    fixedByKey[f.key] = &f;
    KxGraphMol holder(KxMolBaseType::Graph);
    if (!KxSmilesToMol(holder.Get(), f.key)) continue;
    KxFindRingAtomsAndBonds(holder.Get());
    const std::string before = entries.count(f.key) ? "" : f.key;
    CollectKeys(entries, holder.Get(), 0);
    if (!entries.count(f.key)) std::fprintf(stderr, "fixed row %s is not a key of this SMILES writer\n", f.key);
  }
  std::vector<std::pair<size_t, std::string>> ranked;
  for (const auto& [key, e] : entries) ranked.emplace_back(fixedByKey.count(key) ? SIZE_MAX : e.count, key);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<float> cyclohexane = FixedRows()[6].coords;
  std::vector<Template> table;
  size_t rejected = 0;
  for (const auto& [count, key] : ranked) {
    if (table.size() >= kTableSize) break;
    const auto f = fixedByKey.find(key);
    const Fixed* fixed = f == fixedByKey.end() ? nullptr : f->second;
    const std::vector<float>* shared = key == "C1CCNCC1" ? &cyclohexane : nullptr;
    Template t;
    if (BuildTemplate(key, *entries[key].mol, fixed, shared, t))
      table.push_back(std::move(t));
    else
      ++rejected;
  }
  std::sort(table.begin(), table.end(), [](const Template& a, const Template& b) { return a.key < b.key; });
  Emit(table, argv[1], size_t(argc - 2));
  size_t covered = 0, total = 0;
  for (const auto& [key, e] : entries) total += e.count;
  for (const Template& t : table) covered += entries[t.key].count;
  std::fprintf(stderr, "%zu molecules, %zu distinct keys, %zu templates, %zu rejected; keys met %zu, of them %zu in the table\n",
               molecules, entries.size(), table.size(), rejected, total, covered);
  return 0;
}
