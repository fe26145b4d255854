/*
 * Ranks the neighbours of an atom by growing a tree of its surroundings one sphere at a time and
 * comparing branches. KxBuildCIPTree expands the tree breadth-first from the root atom using
 * malloc'd KxCIPNode records linked as child lists. After each sphere it re-sorts the root's
 * branches by atomic number with KxSortCIPTree, and KxHasCIPTies marks the branches that no longer
 * tie, so those stop growing. When no atom is left to expand, a last sort uses mass numbers.
 * KxGetCIPNeighbourOrder turns the sorted root children into an ordered neighbour list and a
 * parity flag, KxSetStereoFromCIP stores label 1 or 2 as a stereo value from them, and every tree
 * is released with KxFreeCIPTree.
 */
#include "chem/perception/cip.h"

#include <cstdlib>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/element_data.h"
#include "system/error_handler.h"

namespace KxChem {
namespace {

// Hard ceiling within one sphere (see KxCIPNodeLimit).
constexpr uint32_t kCIPSphereCeiling = 8 * KxCIPNodeLimit;
// Every sphere re-sorts the whole unresolved tree, so a tie that lasts along
// two long identical chains costs the square of their length; the sum of
// the tree sizes over all spheres is capped as well.
constexpr uint64_t kCIPWorkLimit = 128ull * KxCIPNodeLimit;

// Nodes come from malloc, so only KxFreeCIPTree, which uses free, may release them. A null atom
// stands for an implicit hydrogen and gets atomic number 1 and an index of all ones.
KxCIPNode* NewCIPNode(KxAtomBase* atom, KxCIPNode* parent) {
  auto* node = static_cast<KxCIPNode*>(std::malloc(sizeof(KxCIPNode)));
  if (!node) return nullptr;
  node->atom = atom;
  node->index = atom ? atom->GetIdx() : 0xFFFFFFFFu;
  node->atomicNumber = atom ? atom->GetAtomicNum() : 1;
  node->parent = parent;
  node->next = nullptr;
  node->firstChild = nullptr;
  node->resolved = 0;
  return node;
}

// An implicit-hydrogen node weighs 1, and an atom without an isotope label takes its element's
// default mass number.
unsigned MassOf(const KxCIPNode* n) {
  if (!n->atom) return 1;
  const unsigned iso = n->atom->GetIsotope();
  return iso ? iso : KxGetDefaultMassNumber(n->atomicNumber);
}

// True when n or any ancestor is resolved; such branches are neither expanded nor re-sorted.
bool ResolvedOrBelowResolved(const KxCIPNode* n) {
  for (; n; n = n->parent)
    if (n->resolved) return true;
  return false;
}

// Whether the atom already lies between n and the root, which marks a ring closure: that copy is
// added but never expanded, so the walk ends around rings.
bool OnPath(const KxCIPNode* n, const KxAtomBase* atom) {
  for (; n; n = n->parent)
    if (n->atom == atom) return true;
  return false;
}

int RootIndex(const KxCIPNode* root) { return root->atom ? static_cast<int>(root->atom->GetIdx()) : -1; }

[[gnu::cold]] unsigned FailNodeLimit(const KxCIPNode* root, uint64_t count) {
  KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                    "Internal CIP error: node limit reached for atom IDX: %d, NODES: %d",
                                    RootIndex(root), static_cast<int>(count));
  return 1;
}

// Expands one node; false when a node cannot be had (allocation or the
// sphere ceiling). `added` counts the new nodes.
bool ExpandCIPNode(KxCIPNode* root, KxCIPNode* n, std::vector<KxCIPNode*>& frontier, uint64_t count,
                   uint64_t& added, bool& ceiling) {
  KxAtomBase* a = n->atom;
  auto prepend = [&](KxAtomBase* atom) -> KxCIPNode* {
    // The ceiling is checked against the whole tree plus this sphere's additions so far.
    if (count + added >= kCIPSphereCeiling) {
      ceiling = true;
      return nullptr;
    }
    KxCIPNode* c = NewCIPNode(atom, n);
    if (!c) return nullptr;
    c->next = n->firstChild;
    n->firstChild = c;
    ++added;
    return c;
  };
  // Implicit hydrogens come first; because prepend pushes to the front, a child list is in reverse
  // order until the next sort.
  for (unsigned h = a->GetImplicitHCount(); h > 0; --h)
    if (!prepend(nullptr)) return false;
  bool ok = true;
  KxForEachLiveBond(*a, [&](KxBondBase* bond) {
    if (!ok) return;
    KxAtomBase* m = bond->GetNbr(a);
    if (!m) return;
    const unsigned k = bond->GetOrder();
    if (n == root) {  // one node per neighbour, whatever the order
      KxCIPNode* c = prepend(m);
      ok = c != nullptr;
      if (ok) frontier.push_back(c);
      return;
    }
    // On the bond back to the parent, a bond of order k adds k - 1 further copies of the parent
    // atom, except when the parent is the root.
    if (n->parent && m == n->parent->atom) {
      if (n->parent != root && k >= 2)
        for (unsigned d = 1; d < k && ok; ++d) ok = prepend(m) != nullptr;
      return;
    }
    const bool closure = OnPath(n, m);
    // A bond of order k adds k copies, and only the first, when it closes no ring, joins the next
    // frontier. For example, a carbonyl oxygen seen from its carbon gets two nodes, and only one
    // of them is expanded.
    for (unsigned d = 0; d < k && ok; ++d) {
      KxCIPNode* c = prepend(m);
      ok = c != nullptr;
      if (ok && d == 0 && !closure) frontier.push_back(c);
    }
  });
  return ok;
}

}  // namespace

void KxFreeCIPTree(KxCIPNode* node) {
  // Iterative: a long chain must not cost native stack.
  std::vector<KxCIPNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    KxCIPNode* n = stack.back();
    stack.pop_back();
    // The sibling and the child are pushed before n is freed because their pointers live in n.
    if (n->next) stack.push_back(n->next);
    if (n->firstChild) stack.push_back(n->firstChild);
    std::free(n);
  }
}

int KxCompareCIPNodes(const KxCIPNode* a, const KxCIPNode* b, int rule) {
  // A null node sorts below any node, and mass numbers break ties only under KxCIPMassRule.
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  if (a->atomicNumber != b->atomicNumber) return a->atomicNumber > b->atomicNumber ? 1 : -1;
  if (rule == KxCIPMassRule) {
    const unsigned ma = MassOf(a), mb = MassOf(b);
    if (ma != mb) return ma > mb ? 1 : -1;
  }
  return 0;
}

int KxCompareCIPLists(const KxCIPNode* a, const KxCIPNode* b, int rule, int depth, int previous) {
  // The result's magnitude is the depth of the first difference and its sign tells which side is
  // higher. A result already fixed at this depth by an earlier sibling pair is kept, while a
  // result from a deeper sphere is overridden when these lists differ.
  if (previous == depth || previous == -depth) return previous;
  for (const KxCIPNode *x = a, *y = b;; x = x->next, y = y->next) {
    if (!x && !y) break;
    // With an equal prefix, the longer list ranks higher.
    if (!y) return depth;
    if (!x) return -depth;
    const int c = KxCompareCIPNodes(x, y, rule);
    if (c) return c > 0 ? depth : -depth;
  }
  // This is reached only when the whole sphere ties: each sibling pair's children are compared one
  // sphere deeper, in order, threading the result.
  for (const KxCIPNode *x = a, *y = b; x && y; x = x->next, y = y->next)
    previous = KxCompareCIPLists(x->firstChild, y->firstChild, rule, depth + 1, previous);
  return previous;
}

// The sort and the tie test use only the sign of the result.
int KxCompareCIPBranches(const KxCIPNode* a, const KxCIPNode* b, int rule) {
  const int c = KxCompareCIPNodes(a, b, rule);
  if (c) return c;
  return KxCompareCIPLists(a->firstChild, b->firstChild, rule, 2, 0);
}

namespace {

// KxSortCIPTree with the resolved state of the list's ancestors handed down,
// so no node walks up to the root.
KxCIPNode* SortCIPList(KxCIPNode* n, int rule, bool ancestorResolved) {
  if (!n) return nullptr;
  const bool resolved = ancestorResolved || n->resolved;
  if (!resolved) n->firstChild = SortCIPList(n->firstChild, rule, false);
  KxCIPNode* rest = SortCIPList(n->next, rule, ancestorResolved);
  // A resolved node keeps its subtree unsorted and stays in front of the sorted rest.
  if (resolved) {
    n->next = rest;
    return n;
  }
  // Inserts into the sorted tail, highest first; n goes before the first node it does not lose to,
  // so equal nodes keep their order.
  KxCIPNode** slot = &rest;
  while (*slot && KxCompareCIPBranches(*slot, n, rule) > 0) slot = &(*slot)->next;
  n->next = *slot;
  *slot = n;
  return rest;
}

}  // namespace

KxCIPNode* KxSortCIPTree(KxCIPNode* n, int rule) {
  return n ? SortCIPList(n, rule, ResolvedOrBelowResolved(n->parent)) : nullptr;
}

bool KxHasCIPTies(KxCIPNode* root, int rule) {
  KxCIPNode* first = root->firstChild;
  if (!first) {
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Internal CIP error: Root tree has no kids.");
    return false;
  }
  if (!first->next) {
    first->resolved = 1;
    return false;
  }
  bool tie = false;
  int before = 1;  // the first child's comparison with the one before it
  KxCIPNode* x = first;
  for (; x->next; x = x->next) {
    // A resolved node counts as strictly above its successor without a comparison.
    const int c = x->resolved ? 1 : KxCompareCIPBranches(x, x->next, rule);
    if (c == 0) tie = true;
    if (c < 0)
      KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Internal CIP error: Sorted tree is out of order.");
    // A node is resolved when it is strictly below its predecessor and strictly above its
    // successor. For three children with comparisons +1 then 0, only the first is resolved.
    if (before > 0 && c > 0) x->resolved = 1;
    before = c;
  }
  if (before > 0) x->resolved = 1;
  return tie;
}

// Returns 0 once every root branch is distinct, and 1 on remaining ties, on a limit or on an
// allocation failure.
unsigned KxBuildCIPTree(KxCIPNode* root, int /*parentIndex*/) {
  uint64_t count = 1, work = 0;
  std::vector<KxCIPNode*> frontier{root}, next;
  for (;;) {
    // work sums the tree size over the spheres, and count is the tree size before this sphere.
    work += count;
    if (count > KxCIPNodeLimit || work > kCIPWorkLimit) return FailNodeLimit(root, count);
    next.clear();
    uint64_t added = 0;
    for (KxCIPNode* n : frontier) {
      // Hydrogen nodes have nothing to expand, and a resolved branch needs no deeper sphere.
      if (!n->atom || ResolvedOrBelowResolved(n)) continue;
      bool ceiling = false;
      if (!ExpandCIPNode(root, n, next, count, added, ceiling)) {
        if (ceiling) return FailNodeLimit(root, count + added);
        KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                          "Internal CIP error: node cannot be allocated for atom IDX: %d, NODES: %d",
                                          RootIndex(root), static_cast<int>(count + added));
        return 1;
      }
    }
    // When nothing new was added, the atomic-number rule is exhausted and the mass rule decides.
    if (added == 0) break;
    count += added;
    root->firstChild = KxSortCIPTree(root->firstChild, KxCIPAtomicNumberRule);
    if (!KxHasCIPTies(root, KxCIPAtomicNumberRule)) return 0;
    frontier.swap(next);
  }
  root->firstChild = KxSortCIPTree(root->firstChild, KxCIPMassRule);
  return KxHasCIPTies(root, KxCIPMassRule) ? 1 : 0;
}

bool KxGetCIPNeighbourOrder(KxMolBase& /*mol*/, KxAtomBase& atom, std::vector<KxAtomBase*>& ordered, bool& flip) {
  unsigned bonds = 0;
  KxForEachLiveBond(atom, [&](KxBondBase*) { ++bonds; });
  const unsigned z = atom.GetAtomicNum();
  const unsigned withH = bonds + atom.GetImplicitHCount();
  // Accepts three or four explicit bonds, or a nitrogen or phosphorus with three or four
  // connections counting implicit hydrogens.
  const bool accepted = bonds == 3 || bonds == 4 || ((z == 7 || z == 15) && (withH == 3 || withH == 4));
  if (!accepted) return false;
  KxCIPNode* root = NewCIPNode(&atom, nullptr);
  if (!root) {
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Internal CIP error: Root tree cannot be allocated.");
    return false;
  }
  const bool ok = KxBuildCIPTree(root, -1) == 0;
  if (ok) {
    unsigned place = 0;
    // Children are in descending priority. An implicit hydrogen gets no entry, and each one at
    // place 0 or 2 flips the parity, matching the odd number of swaps (three or one) that move it
    // to place 3.
    for (const KxCIPNode* c = root->firstChild; c; c = c->next, ++place) {
      if (c->atom) ordered.push_back(c->atom);
      else if (place == 0 || place == 2) flip = !flip;
    }
  }
  KxFreeCIPTree(root);
  return ok;
}

bool KxSetStereoFromCIP(KxMolBase& mol, KxAtomBase& atom, unsigned label) {
  // Label 1 maps to Left and 2 to Right before the parity flip; any other label is rejected.
  if (label != 1 && label != 2) return false;
  std::vector<KxAtomBase*> ordered;
  bool flip = false;
  if (!KxGetCIPNeighbourOrder(mol, atom, ordered, flip)) return false;
  unsigned value = label == 1 ? KxStereo::Left : KxStereo::Right;
  if (flip) value = value == KxStereo::Left ? KxStereo::Right : KxStereo::Left;
  return atom.SetStereo(ordered, KxAtomStereoTag, value);
}

}  // namespace KxChem
