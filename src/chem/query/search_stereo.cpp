// Stereo requirements decided from the search's current mapping, and the
// warnings about targets that lack the perception a pattern relies on.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/query/expr_walk_internal.h"
#include "chem/query/sub_search_internal.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr double kPi = 3.14159265358979323846;

using expr_internal::LeftOf;
using expr_internal::RightOf;

// And, Or and Not with both operands evaluated; `leaf` answers the rest.
template <class Leaf>
KxTriState Combine(const KxExprBase* e, Leaf&& leaf) {
  // A null subtree yields unknown rather than true or false.
  if (!e) return KxTriUnknown;
  switch (e->GetType()) {
    // Both operands are always evaluated, so a stereo leaf on either side is reached even when the
    // other side alone would settle the result.
    case KxExprType::And: return KxTriStateAnd(Combine(LeftOf(e), leaf), Combine(RightOf(e), leaf));
    case KxExprType::Or: return KxTriStateOr(Combine(LeftOf(e), leaf), Combine(RightOf(e), leaf));
    case KxExprType::Not:
      return KxTriStateNot(Combine(static_cast<const KxNotExpr*>(e)->GetOperand(), leaf));
    // Every other node type is a leaf handed to the caller's lambda, which supplies the answer
    // that depends on the current mapping.
    default: return leaf(e);
  }
}

// The first neighbour of `at` that is not `other` and not a hydrogen, or
// null.
KxAtomBase* ReferenceAtom(const KxAtomBase* at, const KxAtomBase* other) {
  KxAtomBase* ref = nullptr;
  if (!at) return nullptr;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(at->GetAtoms());
  // The loop condition stops at the first qualifying neighbour, so the reference depends on the
  // neighbour order GetAtoms gives.
  for (; it->IsValid() && !ref; it->Next()) {
    KxAtomBase* n = it->CurrentPtr();
    if (n != other && n->GetAtomicNum() != 1) ref = n;
  }
  return ref;
}

// Reads the four atoms' coordinates from mol and returns KxAbsDihedral of them. The callers
// compare the result with kPi/6 and 5*kPi/6, so they treat it as radians.
double Dihedral(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                const KxAtomBase* d) {
  float pa[3], pb[3], pc[3], pd[3];
  mol.GetCoords(a, pa);
  mol.GetCoords(b, pb);
  mol.GetCoords(c, pc);
  mol.GetCoords(d, pd);
  return KxAbsDihedral(pa, pb, pc, pd);
}

// Depth-first walk over ring bonds for the shortest path of at most 7
// atoms from `from` to `to` that avoids `skip`.
class RingPath {
 public:
  // skip_ is the bond whose ring is sought and to_ is the atom the path must reach. One instance
  // serves one Find call, since limit_ and best_ are never reset.
  RingPath(const KxBondBase* skip, const KxAtomBase* to) : skip_(skip), to_(to) {}
  const std::vector<const KxAtomBase*>& Find(const KxAtomBase* from) {
    path_.push_back(from);
    Walk(from);
    return best_;
  }

 private:
  void Walk(const KxAtomBase* at) {
    // Reaching to_ with fewer atoms than limit_ records the path and lowers limit_ to its length,
    // so any later branch can only replace it with a strictly shorter path.
    if (at == to_) {
      if (path_.size() < limit_) {
        best_ = path_;
        limit_ = path_.size();
      }
      return;
    }
    // Extending would give size + 1 atoms, which must stay below limit_. With the starting limit
    // of 8, a 6-atom path may still grow to 7, while a 7-atom path that has not reached to_ stops
    // here.
    if (path_.size() + 1 >= limit_) return;
    std::vector<KxBondBase*> bonds;
    KxForEachLiveBond(*at, [&](KxBondBase* b) { bonds.push_back(b); });
    for (KxBondBase* b : bonds) {
      // The bond under test, bonds outside rings, bonds already on the path and atoms already on
      // it are all skipped, so the walk never revisits an atom.
      if (b == skip_ || !b->IsInRing()) continue;
      if (std::find(usedBonds_.begin(), usedBonds_.end(), b) != usedBonds_.end()) continue;
      const KxAtomBase* n = b->GetNbr(at);
      if (!n || std::find(path_.begin(), path_.end(), n) != path_.end()) continue;
      usedBonds_.push_back(b);
      path_.push_back(n);
      Walk(n);
      path_.pop_back();
      usedBonds_.pop_back();
    }
  }

  const KxBondBase* skip_;
  const KxAtomBase* to_;
  // Starts at 8, so the first accepted path has at most 7 atoms; after that it holds the length of
  // the best path found.
  size_t limit_ = 8;
  std::vector<const KxAtomBase*> path_, best_;
  std::vector<const KxBondBase*> usedBonds_;
};

uint32_t RingPathConfig(const KxBondBase& tb, const KxAtomBase* u1, const KxAtomBase* u2) {
  // Returns 0 when the target bond is outside rings or no path of at most 7 atoms joins its ends
  // without it; a result of 0 satisfies only a requirement of 0.
  if (!tb.IsInRing()) return 0;
  RingPath walk(&tb, tb.GetBgn());
  const auto& path = walk.Find(tb.GetEnd());
  if (path.empty()) return 0;
  // The path runs from End back to Bgn, so together with the bond it closes the smallest ring of
  // at most seven atoms. References on the same side (both on it or both off) give 3, the value a
  // dihedral under kPi/6 gives; one on and one off gives 4. In 1-methylcyclohexene the path holds
  // all six ring atoms: two ring references give 3, and the methyl with a ring atom gives 4.
  const bool on1 = std::find(path.begin(), path.end(), u1) != path.end();
  const bool on2 = std::find(path.begin(), path.end(), u2) != path.end();
  return on1 != on2 ? 4 : 3;
}

}  // namespace

KxTriState KxEvalAtomStereo(const KxQAtomBase& a, const KxExprBase* expr, KxAtomBase* const* atomMap) {
  // t is the target atom mapped so far to the pattern atom, or null while the search has not
  // reached it; atomMap is indexed by pattern atom index.
  const KxAtomBase* t = atomMap[a.GetIdx()];
  return Combine(expr, [&](const KxExprBase* node) -> KxTriState {
    // Non-stereo leaves are decided against t once it is mapped and stay unknown before that.
    if (node->GetType() != KxExprType::Stereo) return t ? node->IsEquivalent(t) : KxTriUnknown;
    // An unmapped centre cannot be judged yet and passes. A mapped target without stored atom
    // stereo fails.
    if (!t) return KxTriTrue;
    if (!t->HasStereoSpecified(KxAtomStereoTag)) return KxTriFalse;
    std::vector<KxAtomBase*> collected;
    bool missing = false, shift = false;
    // Gathers the mapped target atoms of the pattern centre's neighbours in the pattern's bond
    // order, which is the order GetStereo is later asked about.
    KxForEachLiveBond(a, [&](KxBondBase* b) {
      const KxAtomBase* n = b->GetNbr(&a);
      if (!n) return;
      if (KxAtomBase* m = atomMap[n->GetIdx()]) {
        collected.push_back(m);
      } else {
        missing = true;
        // An unmapped neighbour is treated as coming last. Moving it to the end from position 0 or
        // 2 takes an odd number of swaps, so shift inverts the comparison; from position 1 (two
        // swaps) or 3 (none) the parity is kept. For example, with neighbours n0..n3 and n0
        // unmapped, the order read is n1 n2 n3 n0, an odd rotation.
        if (collected.size() == 0 || collected.size() == 2) shift = true;
      }
    });
    // With any neighbour unmapped and fewer than three mapped, the configuration cannot be read
    // yet and the node passes.
    if (missing && collected.size() < 3) return KxTriTrue;
    // A fully mapped centre with two neighbours borrows a target hydrogen that is neither of them
    // and puts it between them. Without such a hydrogen only two atoms remain, and the node passes
    // at the next test.
    if (!missing && collected.size() == 2) {
      KxAtomBase* h = nullptr;
      std::unique_ptr<KxIterBase<KxAtomBase>> it(t->GetAtoms());
      for (; it->IsValid() && !h; it->Next()) {
        KxAtomBase* n = it->CurrentPtr();
        if (n->IsHydrogen() && n != collected[0] && n != collected[1]) h = n;
      }
      if (h) collected.insert(collected.begin() + 1, h);
    }
    if (collected.size() < 3) return KxTriTrue;
    // s is the target's configuration read in the collected order and v is the requirement. They
    // must agree, or disagree when shift records an odd reordering.
    const uint32_t s = t->GetStereo(collected, KxAtomStereoTag);
    const uint32_t v = static_cast<const KxStereoExpr*>(node)->GetStereo();
    return KxTriStateOf(shift ? s != v : s == v);
  });
}

KxTriState KxEvalBondStereo(const KxQBondBase& b, const KxExprBase* expr, KxAtomBase* const* atomMap,
                            KxBondBase* const* bondMap) {
  // tb is the target bond mapped to the pattern bond so far, or null; non-stereo leaves follow the
  // same rule as for atoms.
  const KxBondBase* tb = bondMap[b.GetIdx()];
  return Combine(expr, [&](const KxExprBase* node) -> KxTriState {
    if (node->GetType() != KxExprType::Stereo) return tb ? node->IsEquivalent(tb) : KxTriUnknown;
    if (!tb) return KxTriTrue;
    // Each end's reference is its first heavy neighbour in the pattern other than the opposite
    // end; an end without one makes the requirement fail.
    const KxAtomBase* r1 = ReferenceAtom(b.GetBgn(), b.GetEnd());
    const KxAtomBase* r2 = ReferenceAtom(b.GetEnd(), b.GetBgn());
    if (!r1 || !r2) return KxTriFalse;
    KxAtomBase* u1 = atomMap[r1->GetIdx()];
    KxAtomBase* u2 = atomMap[r2->GetIdx()];
    // Until both references are mapped, the requirement stays undecided and passes.
    if (!u1 || !u2) return KxTriTrue;
    uint32_t c = 0;
    const KxMolBase* target = tb->GetParent();
    // c is worked out in order of preference: stored stereo read against the mapped references,
    // then a dihedral when the target has more than one dimension, then the ring-path rule.
    if (tb->HasStereoSpecified(KxAnyStereoTag)) {
      c = tb->GetStereo({u1, u2}, KxBondStereoTag);
    } else if (target && target->GetDimension() > 1) {
      // The dihedral runs u1 - its end of the bond - the other end - u2, so
      // a pattern bond mapped against the target bond's direction is read
      // the right way round.
      const KxAtomBase* near1 = tb->GetBgn();
      const KxAtomBase* near2 = tb->GetEnd();
      if (!near1->IsConnected(u1) && near2->IsConnected(u1)) std::swap(near1, near2);
      const double angle = Dihedral(*target, u1, near1, near2, u2);
      // Below kPi/6 gives 3, above 5*kPi/6 gives 4, and anything between gives 0. For example,
      // dihedrals of 20, 170 and 90 degrees give 3, 4 and 0, and the last matches neither
      // requirement.
      c = angle < kPi / 6 ? 3 : angle > 5 * kPi / 6 ? 4 : 0;
    } else {
      c = RingPathConfig(*tb, u1, u2);
    }
    const uint32_t v = static_cast<const KxStereoExpr*>(node)->GetStereo();
    // A requirement of 7 also accepts 3 and one of 8 also accepts 4; every other value must equal
    // c exactly.
    return KxTriStateOf(c == v || (v == 7 && c == 3) || (v == 8 && c == 4));
  });
}

namespace {

// Stops at the first atom for which test holds; an empty molecule gives false.
bool AnyAtom(const KxMolBase& mol, bool (*test)(const KxAtomBase&)) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (test(it->Current())) return true;
  return false;
}

bool WantsBondStereoWarning(const KxMolBase& target) {
  const unsigned int dim = target.GetDimension();
  // Perceived bond stereo or coordinates beyond one dimension mean nothing is lacking; the first
  // loop likewise returns once any bond carries stored stereo.
  if (target.HasPerceived(KxPerceived::BondStereo) || dim > 1) return false;
  std::unique_ptr<KxIterBase<KxBondBase>> it(target.GetBonds());
  for (; it->IsValid(); it->Next())
    if (it->Current().HasStereoSpecified(KxAnyStereoTag)) return false;
  // SeekFirst rewinds the same iterator for a second pass over the bonds.
  for (it->SeekFirst(); it->IsValid(); it->Next()) {
    const KxBondBase& b = it->Current();
    // Candidates are non-aromatic double bonds without stereo, either outside rings or in rings of
    // 8 or more atoms, with a heavy reference on each end. Cyclohexene's double bond is skipped;
    // cyclononene's is not.
    if (b.GetOrder() != 2 || b.IsAromatic() || b.HasStereoSpecified(KxAnyStereoTag)) continue;
    if (b.IsInRing() && KxBondGetSmallestRingSize(b) < 8) continue;
    const KxAtomBase* r1 = ReferenceAtom(b.GetBgn(), b.GetEnd());
    const KxAtomBase* r2 = ReferenceAtom(b.GetEnd(), b.GetBgn());
    if (!r1 || !r2) continue;
    // With one-dimensional coordinates, a dihedral under kPi/6 or over 5*kPi/6 already decides the
    // bond, so only an in-between one warns. With dimension 0, any candidate warns.
    if (dim == 1) {
      const double angle = Dihedral(target, r1, b.GetBgn(), b.GetEnd(), r2);
      if (angle < kPi / 6 || angle > 5 * kPi / 6) continue;
    }
    return true;
  }
  return false;
}

}  // namespace

void KxSubSearchReadinessWarnings(const KxSubSearchImpl& s, const KxMolBase& target, const char* operation) {
  const char* title = target.GetTitle();
  // Atom stereo warns only when the pattern has stereo atoms, the target has neither perceived nor
  // stored atom stereo, and some non-hydrogen, non-aromatic atom has KxGetHybridization 3. The
  // lambdas capture nothing and so convert to AnyAtom's function pointer.
  if (!s.stereoAtoms.empty() && !target.HasPerceived(KxPerceived::AtomStereo) &&
      !AnyAtom(target, [](const KxAtomBase& a) { return a.HasStereoSpecified(KxAtomStereoTag); }) &&
      AnyAtom(target, [](const KxAtomBase& a) {
        return !a.IsHydrogen() && !a.IsAromatic() && KxGetHybridization(a) == 3;
      }))
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "%s is unable to match atom stereo in the target (%s) for patterns with atom stereo, call "
                            "KxPrepareSearch on the target first",
                            operation, title);
  if (!s.stereoBonds.empty() && WantsBondStereoWarning(target))
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "%s is unable to match bond stereo in the target (%s) for patterns with bond stereo, call "
                            "KxPrepareSearch on the target first",
                            operation, title);
  // Hybridization warns whenever the pattern sets it and the target lacks that perception, without
  // looking at the atoms.
  if (s.hybFlag && !target.HasPerceived(KxPerceived::Hybridization))
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "%s is unable to match unset hybridization in the target (%s) for patterns with set "
                            "hybridization, call KxPrepareSearch on the target first",
                            operation, title);
  // Hydrogen warnings need the search to check hydrogen state and to use exactly one of hydrogen
  // atoms and hydrogen counts; a pattern using both, or neither, stays silent.
  if (!s.hydrogenStateCheck || s.hydrogenAtomFlag == s.hydrogenCountFlag) return;
  const bool explicitH = KxHasHydrogenAtoms(target);
  const bool implicitH = KxHasImplicitHydrogens(target);
  // A target with neither explicit nor implicit hydrogens gives no hint either way, so nothing is
  // said.
  if (!explicitH && !implicitH) return;
  // Hydrogen atoms in the pattern cannot meet a target whose hydrogens are all implicit; the next
  // test is the reverse, counts in the pattern against all-explicit hydrogens.
  if (s.hydrogenAtomFlag && !explicitH)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "%s is unable to match implicit hydrogen(s) in the target (%s) for patterns with explicit "
                            "hydrogen(s), suppress the hydrogens of the query or call KxAddExplicitHydrogens on the "
                            "target first",
                            operation, title);
  if (s.hydrogenCountFlag && !implicitH)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "%s is unable to match explicit hydrogen(s) in the target (%s) for patterns with implicit "
                            "hydrogen(s), add explicit hydrogens to the query or call KxSuppressHydrogens on the "
                            "target first",
                            operation, title);
}

}  // namespace KxChem
