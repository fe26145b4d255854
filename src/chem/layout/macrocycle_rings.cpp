// What the macrocycle layout needs to know of a ring system: the size and
// path of its macrocycle, the smaller rings sharing atoms with it, and the
// hetero atoms and branches on it.
#include <algorithm>
#include <memory>
#include <set>

#include "chem/layout/macrocycle.h"
#include "chem/perception/rings.h"

namespace KxChem {

namespace {

// Ring searches give up after this many atoms entered: a dense ring system
// could otherwise keep the depth-first search busy for exponential time.
constexpr size_t kRingPathBudget = 2000000;

template <class T>
std::vector<T*> Collect(KxIterBase<T>* raw) {
  // The unique_ptr takes ownership of the raw iterator and deletes it on return.
  std::unique_ptr<KxIterBase<T>> it(raw);
  std::vector<T*> out;
  for (; it->IsValid(); it->Next()) out.push_back(&it->Current());
  return out;
}

}  // namespace

unsigned KxGetMacrocycleSize(const KxMolBase& mol) {
  // This overload searches every size up to the atom count.
  if (mol.NumAtoms() < 9) return 0;
  KxRingSizeView rings(mol);
  return KxGetMacrocycleSize(rings, mol.NumAtoms());
}

unsigned KxGetMacrocycleSize(KxRingSizeView& rings, unsigned maxSize) {
  const KxMolBase& mol = rings.Mol();
  const unsigned n = std::min(mol.NumAtoms(), maxSize);
  // The nine-atom floor is checked against the whole molecule, not against the capped n.
  if (mol.NumAtoms() < 9) return 0;
  std::vector<KxAtomBase*> atoms = Collect(mol.GetAtoms());
  // Atoms outside rings are dropped first, so each size is asked only of ring atoms.
  atoms.erase(std::remove_if(atoms.begin(), atoms.end(), [](const KxAtomBase* a) { return !a->IsInRing(); }),
              atoms.end());
  // The result is the smallest size from 9 up to min(atom count, maxSize) that holds any ring
  // atom, or 0 if none does. Naphthalene's 10 atoms give 10.
  for (unsigned k = 9; k <= n; ++k)
    for (const KxAtomBase* a : atoms)
      if (rings.AtomIsInRingSize(*a, k)) return k;
  return 0;
}

int KxCountRingBondsOfSize(const KxAtomBase& atom, unsigned size) {
  if (!atom.GetParent()) return 0;
  KxRingSizeView rings(*atom.GetParent());
  return KxCountRingBondsOfSize(rings, atom, size);
}

int KxCountRingBondsOfSize(KxRingSizeView& rings, const KxAtomBase& atom, unsigned size) {
  int n = 0;
  // A plain ring atom gives 2, and a fusion atom shared by two rings of that size gives more.
  for (const KxBondBase* b : Collect(atom.GetBonds())) n += rings.BondIsInRingSize(*b, size) ? 1 : 0;
  return n;
}

bool KxFindRingPath(KxAtomBase* start, unsigned size, KxRingPath& path) {
  path.clear();
  if (!start || size < 3 || !start->GetParent()) return false;
  KxRingSizeView rings(*start->GetParent());
  return KxFindRingPath(rings, start, size, path);
}

// Depth-first search for a cycle of exactly `size` atoms with path[0] = start. It uses only bonds
// that lie in a ring of that size. On failure or an exhausted budget, the path is left empty.
bool KxFindRingPath(KxRingSizeView& rings, KxAtomBase* start, unsigned size, KxRingPath& path) {
  path.clear();
  if (!start || size < 3 || !start->GetParent()) return false;
  const KxMolBase& mol = *start->GetParent();
  const uint32_t maxAtom = mol.GetMaxAtomIdx();
  // The start's index must fit the dist and onPath vectors.
  if (start->GetIdx() >= maxAtom) return false;
  // Bonds usable by the path (0 unknown, 1 yes, 2 no), asked once each.
  std::vector<uint8_t> usable;
  auto canUse = [&](const KxBondBase& b) {
    const uint32_t i = b.GetIdx();
    // The cache grows on demand, because bond indices are not bounded by the atom count.
    if (i >= usable.size()) usable.resize(size_t(i) + 1, 0);
    if (usable[i] == 0) usable[i] = b.IsInRing() && rings.BondIsInRingSize(b, size) ? 1 : 2;
    return usable[i] == 1;
  };
  // Distances back to the start along usable bonds: a branch that cannot
  // close in time is cut without changing which path is found first.
  constexpr uint32_t kFar = 0xFFFFFFFFu;
  std::vector<uint32_t> dist(maxAtom, kFar);
  std::vector<KxAtomBase*> queue{start};
  dist[start->GetIdx()] = 0;
  // Breadth-first distances from the start over usable bonds. An atom it cannot reach keeps kFar
  // and is never entered.
  for (size_t head = 0; head < queue.size(); ++head) {
    KxAtomBase* x = queue[head];
    for (KxBondBase* b : Collect(x->GetBonds())) {
      KxAtomBase* y = b->GetNbr(x);
      if (!y || y->GetIdx() >= maxAtom || dist[y->GetIdx()] != kFar || !canUse(*b)) continue;
      dist[y->GetIdx()] = dist[x->GetIdx()] + 1;
      queue.push_back(y);
    }
  }
  std::vector<uint8_t> onPath(maxAtom, 0);
  // Per depth: the candidates of the last atom and the next one to try.
  struct Level {
    std::vector<KxAtomBase*> next;
    size_t pos = 0;
  };
  std::vector<Level> levels;
  auto enter = [&](KxAtomBase* x) {
    path.push_back(x);
    onPath[x->GetIdx()] = 1;
    Level level;
    if (path.size() < size) {
      // For size 6 with two atoms on the path, left is 4. The third atom needs three more atoms
      // plus the closing bond, four bonds in all, so a neighbour farther than 4 from the start can
      // never close.
      const uint32_t left = uint32_t(size - path.size());  // bonds still needed after the next atom
      KxAtomBase* before = path.size() >= 2 ? path[path.size() - 2] : nullptr;
      for (KxBondBase* b : Collect(x->GetBonds())) {
        KxAtomBase* y = b->GetNbr(x);
        // The start is never re-entered; closing back to it is tested by closes().
        if (!y || y == before || y == start || y->GetIdx() >= maxAtom || onPath[y->GetIdx()]) continue;
        if (dist[y->GetIdx()] > left || !canUse(*b)) continue;
        level.next.push_back(y);
      }
    }
    levels.push_back(std::move(level));
  };
  auto closes = [&]() {
    const KxBondBase* b = path.back()->GetBond(start);
    return b && canUse(*b);
  };
  enter(start);
  size_t budget = kRingPathBudget;
  while (!levels.empty()) {
    // A full path that cannot close falls through to backtracking, since it has no candidates.
    if (path.size() == size && closes()) return true;
    Level& top = levels.back();
    // Once the budget reaches zero, the search only backtracks, so it ends with failure.
    if (path.size() < size && top.pos < top.next.size() && budget > 0) {
      --budget;
      enter(top.next[top.pos++]);
      continue;
    }
    onPath[path.back()->GetIdx()] = 0;
    path.pop_back();
    levels.pop_back();
  }
  path.clear();
  return false;
}

void KxCollectFusedRings(const KxMolBase& mol, const KxRingPath& macrocycle, unsigned ringSize,
                         std::vector<KxRingPath>& rings, std::vector<KxFusionRecord>& records) {
  KxRingSizeView view(mol);
  KxCollectFusedRings(view, macrocycle, ringSize, rings, records);
}

void KxCollectFusedRings(KxRingSizeView& view, const KxRingPath& macrocycle, unsigned ringSize,
                         std::vector<KxRingPath>& rings, std::vector<KxFusionRecord>& records) {
  const KxMolBase& mol = view.Mol();
  rings.clear();
  records.clear();
  std::map<uint32_t, uint32_t> ringIndex;
  for (size_t i = 0; i < macrocycle.size(); ++i) ringIndex[macrocycle[i]->GetIdx()] = uint32_t(i);
  std::vector<std::set<uint32_t>> keptSets;
  KxRingPath ring;
  for (KxAtomBase* a : Collect(mol.GetAtoms())) {
    const unsigned s = view.AtomSmallestRingSize(*a);
    // Only rings smaller than the macrocycle are taken, each through its member atoms' smallest
    // size.
    if (s < 3 || s >= ringSize) continue;
    if (!KxFindRingPath(view, a, s, ring) || ring.size() != s) continue;
    std::set<uint32_t> ids;
    bool touches = false;
    for (const KxAtomBase* r : ring) {
      ids.insert(r->GetIdx());
      touches |= ringIndex.count(r->GetIdx()) != 0;
    }
    // Rings are compared as atom sets, so one ring found from several of its atoms is kept once. A
    // ring sharing no atom with the macrocycle is dropped.
    if (!touches || std::find(keptSets.begin(), keptSets.end(), ids) != keptSets.end()) continue;
    keptSets.push_back(std::move(ids));
    rings.push_back(ring);
  }
  for (size_t r = 0; r < rings.size(); ++r)
    for (const KxAtomBase* a : rings[r]) {
      const auto on = ringIndex.find(a->GetIdx());
      if (on == ringIndex.end()) continue;
      bool leaves = false;
      for (const KxAtomBase* n : Collect(a->GetAtoms()))
        if (!ringIndex.count(n->GetIdx()) && keptSets[r].count(n->GetIdx())) {
          leaves = true;
          break;
        }
      // There is one record per macrocycle atom of each kept ring: its position on the macrocycle,
      // the ring's index and whether it leaves.
      records.push_back({on->second, uint32_t(r), leaves});
    }
}

void KxCollectMacrocycleAtomInfo(const KxRingPath& macrocycle, KxMacrocycleAtomInfo& info) {
  info.hetero.clear();
  info.branches.clear();
  const size_t n = macrocycle.size();
  for (size_t i = 0; i < n; ++i) {
    const KxAtomBase* a = macrocycle[i];
    // Hetero entries are macrocycle positions whose atomic number is not 6.
    if (a->GetAtomicNum() != 6) info.hetero.push_back(uint32_t(i));
    // Atoms with exactly two neighbours get no branch entry. The others record their position and
    // the summed atom counts behind each neighbour that is not a ring neighbour.
    if (a->GetDegree() == 2) continue;
    const KxAtomBase* prev = macrocycle[(i + n - 1) % n];
    const KxAtomBase* next = macrocycle[(i + 1) % n];
    uint32_t sum = 0;
    for (const KxAtomBase* nb : Collect(a->GetAtoms()))
      if (nb != prev && nb != next) sum += uint32_t(KxCountBranchAtoms(nb, a));
    info.branches.emplace_back(uint32_t(i), sum);
  }
}

int KxCountBranchAtoms(const KxAtomBase* nbr, const KxAtomBase* ringAtom) {
  if (!nbr || !ringAtom) return 0;
  // The ring atom is pre-marked as visited, so the walk never passes through it. The set stops
  // double counting around cycles. A neighbour that leads back into the rest of the molecule
  // counts everything reachable; in the test lactone that is 11 atoms, while the carbonyl O alone
  // gives 1.
  std::set<uint32_t> visited{ringAtom->GetIdx()};
  std::vector<const KxAtomBase*> stack{nbr};
  int count = 0;
  while (!stack.empty()) {
    const KxAtomBase* x = stack.back();
    stack.pop_back();
    if (!visited.insert(x->GetIdx()).second) continue;
    ++count;
    for (const KxAtomBase* y : Collect(x->GetAtoms()))
      if (!visited.count(y->GetIdx())) stack.push_back(y);
  }
  return count;
}

}  // namespace KxChem
