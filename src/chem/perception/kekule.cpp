// Kekule assignment by matching. Within one connected set of candidate
// bonds, a maximum matching of the atoms that need a double bond decides
// whether a structure exists (Edmonds' blossom search for augmenting
// paths). When one does, the bonds are decided in index order: a bond is
// double exactly when some structure agrees with every earlier decision and
// has it double, which is what a backtracking search trying double first
// returns. Keeping a perfect matching of the undecided part answers that
// with at most one augmenting-path search per bond.
#include "chem/perception/kekule.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "system/error_handler.h"

namespace KxChem {
namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

constexpr unsigned int kKekuleOffBond = 0xFFFFFFFFu;  // need[] of atoms on no type-5 bond
constexpr int kKekuleNone = -1;

[[gnu::cold]] bool FailKekuleBondType() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "KxKekulize invalid integer bond type!");
  return false;
}

// The valence at which an atom on a type-5 bond needs no double bond; -1
// when it never needs one.
int KekuleTargetValence(unsigned int z, int chg, unsigned int val) {
  switch (z) {
    case 5: case 13: case 31: case 49: case 53: case 81:
      return chg == 0 ? 3 : -1;
    case 6: case 14: case 32: case 50: case 82:
      return chg == 0 ? 4 : (chg == 1 || chg == -1) ? 3 : -1;
    case 7: case 15: case 51: case 83:
      if (chg == -1) return 2;
      if (chg == 0) return val > 3 ? 5 : 3;
      return chg == 1 ? 4 : -1;
    case 33:
      if (chg == -1) return 2;
      return chg == 0 || chg == 1 ? 3 : -1;
    case 8:
      return chg == 0 ? 2 : chg == 1 ? 3 : -1;
    case 16: case 34: case 52: case 84:
      if (chg == -1 || chg == 1) return 3;
      if (chg == 0) return val <= 2 ? 2 : val <= 4 ? 4 : 6;
      return -1;
    default:
      return -1;
  }
}

struct KekuleEdge {
  uint32_t bond;  // bond index
  int u, v;       // local atom ids
};

struct KekuleArc {
  int nbr;
  uint32_t edge;  // position in the component's edge list (= bond index order)
};

// One connected set of open candidate bonds and the matching over it.
class KekuleComponent {
 public:
  // `edges` sorted by bond index; atoms numbered 0..numAtoms-1.
  KekuleComponent(std::vector<KekuleEdge> edges, int numAtoms)
      : edges_(std::move(edges)),
        n_(numAtoms),
        first_(numAtoms + 1, 0),
        mate_(numAtoms, kKekuleNone),
        mateEdge_(numAtoms, 0),
        inR_(numAtoms, 1),
        used_(numAtoms, 0),
        touched_(numAtoms, 0),
        blossom_(numAtoms, 0),
        lcaMark_(numAtoms, 0),
        p_(numAtoms, kKekuleNone),
        pEdge_(numAtoms, 0),
        base_(numAtoms) {
    for (int i = 0; i < n_; ++i) base_[i] = i;
    for (const KekuleEdge& e : edges_) {
      ++first_[e.u + 1];
      ++first_[e.v + 1];
    }
    for (int i = 0; i < n_; ++i) first_[i + 1] += first_[i];
    arcs_.resize(first_[n_]);
    std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
    for (uint32_t k = 0; k < edges_.size(); ++k) {
      arcs_[fill[edges_[k].u]++] = {edges_[k].v, k};
      arcs_[fill[edges_[k].v]++] = {edges_[k].u, k};
    }
  }

  // A maximum matching: greedy in bond order, then one augmenting-path
  // search from each atom left single (a search that fails once fails for
  // good). True when it is perfect.
  bool MaximumMatching() {
    for (uint32_t k = 0; k < edges_.size(); ++k) {
      const KekuleEdge& e = edges_[k];
      if (mate_[e.u] == kKekuleNone && mate_[e.v] == kKekuleNone) Match(e.u, e.v, k);
    }
    bool perfect = true;
    for (int x = 0; x < n_; ++x) {
      if (mate_[x] != kKekuleNone) continue;
      const int end = FindPath(x, -1);
      if (end == kKekuleNone) {
        perfect = false;
        continue;
      }
      Augment(end);
    }
    return perfect;
  }

  // With a perfect matching: decides every edge in order (true: double).
  std::vector<uint8_t> FirstStructure() {
    std::vector<uint8_t> isDouble(edges_.size(), 0);
    for (uint32_t k = 0; k < edges_.size(); ++k) {
      const int u = edges_[k].u, v = edges_[k].v;
      if (!inR_[u] || !inR_[v]) continue;
      if (mate_[u] != v && !Rematch(u, v, k)) continue;
      mateEdge_[u] = mateEdge_[v] = k;
      inR_[u] = inR_[v] = 0;
      isDouble[k] = 1;
    }
    return isDouble;
  }

  // The matched edges of the current matching.
  std::vector<uint8_t> MatchedEdges() const {
    std::vector<uint8_t> isDouble(edges_.size(), 0);
    for (int x = 0; x < n_; ++x)
      if (mate_[x] != kKekuleNone) isDouble[mateEdge_[x]] = 1;
    return isDouble;
  }

  bool Matched(int x) const { return mate_[x] != kKekuleNone; }
  const std::vector<KekuleEdge>& Edges() const { return edges_; }

 private:
  void Match(int u, int v, uint32_t k) {
    mate_[u] = v;
    mate_[v] = u;
    mateEdge_[u] = mateEdge_[v] = k;
  }

  // Whether the undecided part keeps a perfect matching with edge k (u, v)
  // in it: u and v leave, their mates are left single, and an augmenting
  // path between those over later edges restores it. On failure the
  // matching is put back.
  bool Rematch(int u, int v, uint32_t k) {
    const int u2 = mate_[u], v2 = mate_[v];
    const uint32_t eu = mateEdge_[u], ev = mateEdge_[v];
    inR_[u] = inR_[v] = 0;
    mate_[u] = mate_[v] = mate_[u2] = mate_[v2] = kKekuleNone;
    const int end = FindPath(u2, static_cast<int64_t>(k));
    if (end != kKekuleNone) {
      Augment(end);
      Match(u, v, k);
      return true;
    }
    inR_[u] = inR_[v] = 1;
    Match(u, u2, eu);
    Match(v, v2, ev);
    return false;
  }

  bool Allowed(int to, uint32_t edge, int64_t after) const {
    return inR_[to] && static_cast<int64_t>(edge) > after;
  }

  void Touch(int x) {
    if (touched_[x]) return;
    touched_[x] = 1;
    touchedList_.push_back(x);
  }

  int Lca(int a, int b) {
    std::vector<int> marked;
    for (;;) {
      a = base_[a];
      lcaMark_[a] = 1;
      marked.push_back(a);
      if (mate_[a] == kKekuleNone) break;
      a = p_[mate_[a]];
    }
    for (;;) {
      b = base_[b];
      if (lcaMark_[b]) break;
      b = p_[mate_[b]];
    }
    for (int m : marked) lcaMark_[m] = 0;
    return b;
  }

  void MarkPath(int v, int b, int child, uint32_t childEdge) {
    while (base_[v] != b) {
      blossom_[base_[v]] = blossom_[base_[mate_[v]]] = 1;
      p_[v] = child;
      pEdge_[v] = childEdge;
      child = mate_[v];
      childEdge = pEdge_[mate_[v]];
      v = p_[mate_[v]];
    }
  }

  // Edmonds' search from the single atom `root` over atoms still undecided
  // and edges after `after`; returns the single atom reached, or none. Only
  // the atoms the search touched are reset.
  int FindPath(int root, int64_t after) {
    for (int t : touchedList_) {
      used_[t] = 0;
      touched_[t] = 0;
      p_[t] = kKekuleNone;
      base_[t] = t;
    }
    touchedList_.clear();
    queue_.clear();
    Touch(root);
    used_[root] = 1;
    queue_.push_back(root);
    for (size_t head = 0; head < queue_.size(); ++head) {
      const int v = queue_[head];
      for (uint32_t a = first_[v]; a < first_[v + 1]; ++a) {
        const int to = arcs_[a].nbr;
        const uint32_t edge = arcs_[a].edge;
        if (!Allowed(to, edge, after) || base_[v] == base_[to] || mate_[v] == to) continue;
        if (to == root || (mate_[to] != kKekuleNone && p_[mate_[to]] != kKekuleNone)) {
          const int cur = Lca(v, to);
          for (int t : touchedList_) blossom_[t] = 0;
          MarkPath(v, cur, to, edge);
          MarkPath(to, cur, v, edge);
          for (size_t i = 0; i < touchedList_.size(); ++i) {
            const int t = touchedList_[i];
            if (!blossom_[base_[t]]) continue;
            base_[t] = cur;
            if (!used_[t]) {
              used_[t] = 1;
              queue_.push_back(t);
            }
          }
        } else if (p_[to] == kKekuleNone) {
          Touch(to);
          p_[to] = v;
          pEdge_[to] = edge;
          if (mate_[to] == kKekuleNone) return to;
          const int next = mate_[to];
          Touch(next);
          used_[next] = 1;
          queue_.push_back(next);
        }
      }
    }
    return kKekuleNone;
  }

  void Augment(int v) {
    while (v != kKekuleNone) {
      const int pv = p_[v];
      const int ppv = mate_[pv];
      Match(v, pv, pEdge_[v]);
      v = ppv;
    }
  }

  std::vector<KekuleEdge> edges_;
  int n_;
  std::vector<uint32_t> first_;
  std::vector<KekuleArc> arcs_;
  std::vector<int> mate_;
  std::vector<uint32_t> mateEdge_;
  std::vector<uint8_t> inR_;
  std::vector<uint8_t> used_;
  std::vector<uint8_t> touched_;
  std::vector<uint8_t> blossom_;
  std::vector<uint8_t> lcaMark_;
  std::vector<int> p_;
  std::vector<uint32_t> pEdge_;
  std::vector<int> base_;
  std::vector<int> touchedList_;
  std::vector<int> queue_;
};

}  // namespace

bool KxKekuleSearch(KxBondBase** cand, unsigned int* need, unsigned int numAtoms, unsigned int* fixed,
                    unsigned int numBonds, unsigned char* order) {
  if (numBonds == 0) return true;
  // Open candidates that cannot become double are settled first.
  std::vector<uint32_t> bgnOf(numBonds), endOf(numBonds);
  std::vector<uint32_t> degree(numAtoms + size_t{1}, 0);
  for (unsigned int i = 0; i < numBonds; ++i) {
    if (!cand[i] || fixed[i] != 0) continue;
    const uint32_t b = cand[i]->GetBgnIdx(), e = cand[i]->GetEndIdx();
    if (b >= numAtoms || e >= numAtoms || b == e || need[b] != 0 || need[e] != 0) {
      order[i] = 1;
      fixed[i] = 1;
      continue;
    }
    bgnOf[i] = b;
    endOf[i] = e;
    ++degree[b + 1];
    ++degree[e + 1];
  }
  // Open candidates by atom, to gather the connected sets.
  for (unsigned int a = 0; a < numAtoms; ++a) degree[a + 1] += degree[a];
  std::vector<uint32_t> byAtom(degree[numAtoms]);
  {
    std::vector<uint32_t> fill(degree.begin(), degree.end() - 1);
    for (unsigned int i = 0; i < numBonds; ++i) {
      if (!cand[i] || fixed[i] != 0) continue;
      byAtom[fill[bgnOf[i]]++] = i;
      byAtom[fill[endOf[i]]++] = i;
    }
  }

  bool result = true;
  unsigned int stamp = 2;
  std::vector<int> local(numAtoms, kKekuleNone);
  std::vector<uint8_t> taken(numBonds, 0);
  std::vector<uint32_t> atoms, bonds, stack;
  for (unsigned int i = 0; i < numBonds; ++i) {
    if (!cand[i] || fixed[i] != 0 || taken[i]) continue;
    atoms.clear();
    bonds.clear();
    stack.assign({bgnOf[i], endOf[i]});
    taken[i] = 1;
    bonds.push_back(i);
    for (uint32_t a : stack) {
      local[a] = static_cast<int>(atoms.size());
      atoms.push_back(a);
    }
    while (!stack.empty()) {
      const uint32_t a = stack.back();
      stack.pop_back();
      for (uint32_t k = degree[a]; k < degree[a + 1]; ++k) {
        const uint32_t b = byAtom[k];
        if (taken[b]) continue;
        taken[b] = 1;
        bonds.push_back(b);
        const uint32_t other = bgnOf[b] == a ? endOf[b] : bgnOf[b];
        if (local[other] != kKekuleNone) continue;
        local[other] = static_cast<int>(atoms.size());
        atoms.push_back(other);
        stack.push_back(other);
      }
    }
    std::sort(bonds.begin(), bonds.end());
    std::vector<KekuleEdge> edges;
    edges.reserve(bonds.size());
    for (uint32_t b : bonds) edges.push_back({b, local[bgnOf[b]], local[endOf[b]]});
    KekuleComponent comp(std::move(edges), static_cast<int>(atoms.size()));
    std::vector<uint8_t> isDouble;
    if (comp.MaximumMatching()) {
      isDouble = comp.FirstStructure();
    } else {
      result = false;
      isDouble = comp.MatchedEdges();
    }
    for (size_t k = 0; k < bonds.size(); ++k) {
      order[bonds[k]] = isDouble[k] ? 2 : 1;
      fixed[bonds[k]] = stamp;
    }
    for (size_t k = 0; k < atoms.size(); ++k) {
      if (comp.Matched(static_cast<int>(k))) need[atoms[k]] = stamp;
      local[atoms[k]] = kKekuleNone;
    }
    stamp += static_cast<unsigned int>(bonds.size());
  }
  return result;
}

bool KxKekulize(KxMolBase& mol) {
  const unsigned int numAtoms = mol.GetMaxAtomIdx();
  const unsigned int numBonds = mol.GetMaxBondIdx();
  std::vector<unsigned int> need(numAtoms, kKekuleOffBond);
  std::vector<unsigned int> fixed(numBonds, 1);
  std::vector<KxBondBase*> cand(numBonds, nullptr);
  std::vector<unsigned char> order(numBonds, 1);
  bool aromatic = false;
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase* bond = it->CurrentPtr();
      const unsigned int t = bond->GetIntType();
      const unsigned int idx = bond->GetIdx();
      if (t == 5) {
        bond->SetOrder(1);
        const KxAtomBase* bgn = bond->GetBgn();
        const KxAtomBase* end = bond->GetEnd();
        if (idx >= numBonds || !bgn || !end || bgn->GetIdx() >= numAtoms || end->GetIdx() >= numAtoms) continue;
        need[bgn->GetIdx()] = 0;
        need[end->GetIdx()] = 0;
        cand[idx] = bond;
        fixed[idx] = 0;
        aromatic = true;
      } else if (t >= 1 && t <= 4) {
        bond->SetOrder(t);
      } else {
        return FailKekuleBondType();
      }
    }
  }
  if (!aromatic) return true;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& atom = it->Current();
      const unsigned int a = atom.GetIdx();
      if (a >= numAtoms) continue;
      if (need[a] == kKekuleOffBond) {
        need[a] = 1;
        continue;
      }
      const unsigned int val = atom.GetValence();
      const int target = KekuleTargetValence(atom.GetAtomicNum(), atom.GetFormalCharge(), val);
      need[a] = target >= 0 && val < static_cast<unsigned int>(target) ? 0 : 1;
    }
  }
  for (unsigned int i = 0; i < numBonds; ++i) {
    if (!cand[i]) continue;
    if (need[cand[i]->GetBgnIdx()] != 0 || need[cand[i]->GetEndIdx()] != 0) {
      cand[i] = nullptr;
      fixed[i] = 1;
    }
  }
  // With fewer than 256 atom indices the whole molecule is one joint
  // search; its first structure is the union of the components' first
  // structures, so the component search gives the same orders.
  const bool ok = KxKekuleSearch(cand.data(), need.data(), numAtoms, fixed.data(), numBonds, order.data());
  for (unsigned int i = 0; i < numBonds; ++i)
    if (cand[i]) cand[i]->SetOrder(order[i]);
  return ok;
}

}  // namespace KxChem
