/*
 * Rewrites a freshly parsed query in passes that share the query and a per-bond marks array.
 * KxSmartsBondStereoMark gives the directional mark of one bond expression, which the caller
 * stores by bond index before KxSmartsDoubleBondStereo runs. That pass turns pairs of marked bonds
 * around each proven double bond into a cis or trans value in the double bond's own slot, then
 * applies the values in a second sweep. KxSmartsRingPass perceives rings on the query graph and
 * adds an in-ring requirement where none is already implied.
 */
#include "chem/query/smarts_passes.h"

#include <memory>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/rings.h"
#include "chem/query/expr.h"
#include "chem/query/expr_analysis.h"

namespace KxChem {

namespace {

// Double-bond stereo values: cis and trans, and the same with an
// unspecified configuration also allowed.
constexpr uint32_t kCis = 3;
constexpr uint32_t kTrans = 4;
// Written into a double bond's slot when two mark pairs around it give different values; it lies
// outside every mark and stereo value, so the second sweep can tell it apart.
constexpr uint32_t kContradiction = 999;

uint32_t InvertDirection(uint32_t d) { return d == 1 ? 2 : d == 2 ? 1 : d; }

// 5 and 6 ("\?" and "/?") read as 1 and 2, remembering that an unspecified
// configuration is allowed.
uint32_t PlainDirection(uint32_t mark, bool& unspecified) {
  // 6 gives 2 and sets the flag; nothing here clears it, so one flag shared across both marks of a
  // pair records whether either allowed an unspecified configuration.
  if (mark == 5 || mark == 6) {
    unspecified = true;
    return mark - 4;
  }
  return mark;
}

// The first neighbour of `atom`, in the order of its bonds, other than `other`.
KxAtomBase* ReferenceNbr(const KxAtomBase& atom, const KxAtomBase* other) {
  // Null when `atom` has no neighbour besides `other`.
  KxAtomBase* ref = nullptr;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&atom);
    if (!ref && nbr && nbr != other) ref = nbr;
  });
  return ref;
}

template <class T, class Fn>
void ForEach(KxIterBase<T>* raw, Fn&& fn) {
  const std::unique_ptr<KxIterBase<T>> it(raw);
  for (; it->IsValid(); it->Next()) fn(it->Current());
}

bool IsSingleRingNode(const KxExprBase* e) { return KxExprNodeCount(e) == 1 && e->GetType() == KxExprType::Ring; }

bool IsCertainlyAromatic(const KxExprBase* e) {
  uint8_t aromatic = 0;
  return KxExprRequiredAromaticity(e, aromatic).IsTrue() && aromatic != 0;
}

void AddRingRequirement(KxQBase& item, const KxExprBase* e) {
  const KxAndExpr combined(new KxRingExpr(true), e->CreateCopy());
  item.SetExpr(combined);
}

}  // namespace

uint32_t KxSmartsBondStereoMark(const KxExprBase* expr) {
  if (!expr) return 0;
  if (expr->GetType() == KxExprType::Stereo) return static_cast<const KxStereoExpr*>(expr)->GetStereo();
  if (expr->GetType() != KxExprType::And) return 0;
  const auto* node = static_cast<const KxAndExpr*>(expr);
  const uint32_t right = KxSmartsBondStereoMark(node->GetRight());
  return right ? right : KxSmartsBondStereoMark(node->GetLeft());
}

void KxSmartsDoubleBondStereo(KxQMolBase& query, uint32_t* marks) {
  std::vector<uint8_t> unspecified(query.GetMaxBondIdx(), 0);
  ForEach(query.GetQBonds(), [&](KxQBondBase& dbl) {
    uint32_t order = 0;
    if (!KxExprRequiredBondOrder(dbl.GetExpr(), order).IsTrue() || order != 2) return;
    KxAtomBase* b = dbl.GetBgn();
    KxAtomBase* e = dbl.GetEnd();
    if (!b || !e) return;
    const KxAtomBase* refB = ReferenceNbr(*b, e);
    const KxAtomBase* refE = ReferenceNbr(*e, b);
    // The double bond's own slot is overwritten with the result; its own mark is never read, since
    // the n == &dbl and m == &dbl tests skip it.
    uint32_t& result = marks[dbl.GetIdx()];
    KxForEachLiveBond(*b, [&](KxBondBase* n) {
      const uint32_t m1 = n == &dbl ? 0 : marks[n->GetIdx()];
      if (!m1) return;
      KxForEachLiveBond(*e, [&](KxBondBase* m) {
        const uint32_t m2 = m == &dbl ? 0 : marks[m->GetIdx()];
        if (!m2) return;
        bool unspec = false;
        uint32_t d1 = PlainDirection(m1, unspec);
        // A mark written after b (b begins N) points the other way.
        if (n->GetEnd() != b) d1 = InvertDirection(d1);
        uint32_t d2 = PlainDirection(m2, unspec);
        if (m->GetBgn() != e) d2 = InvertDirection(d2);
        if (unspec) unspecified[dbl.GetIdx()] = 1;
        const bool xRef = n->GetNbr(b) == refB;
        const bool yRef = m->GetNbr(e) == refE;
        // F/C=C/F: n begins at F and ends at b, so d1 stays 2; m begins at e, so d2 stays 2; both
        // neighbours are the reference ones, so (true != false) gives trans.
        const uint32_t v = ((d1 == d2) != (xRef != yRef)) ? kTrans : kCis;
        // The first pair sets the value; a later pair that disagrees turns it into kContradiction,
        // which then stays, as no pair value equals it.
        result = (result != 0 && result != v) ? kContradiction : v;
      });
    });
  });
  // Runs after every double bond is decided; plain marks (1, 2, 5, 6) match no case here and leave
  // their bonds unchanged.
  ForEach(query.GetQBonds(), [&](KxQBondBase& bond) {
    const uint32_t v = marks[bond.GetIdx()];
    if (v == kCis || v == kTrans) {
      const uint32_t value = unspecified[bond.GetIdx()] ? v + 4 : v;
      const KxAndExpr combined(bond.GetExpr()->CreateCopy(), new KxStereoExpr(value));
      bond.SetExpr(combined);
    } else if (v == kContradiction) {
      const KxNotExpr never(new KxConstExpr);
      bond.SetExpr(never);
    }
  });
}

void KxSmartsRingPass(KxQMolBase& query) {
  // Perceived first so that IsInRing below reflects the query's own graph.
  KxFindRingAtomsAndBonds(query);
  ForEach(query.GetQAtoms(), [&](KxQAtomBase& atom) {
    const KxExprBase* e = atom.GetExpr();
    if (!atom.IsInRing() || !e || IsSingleRingNode(e)) return;
    if (KxExprNodeCount(e) == 1 && e->GetType() == KxExprType::Const) {
      const KxRingExpr ring(true);
      atom.SetExpr(ring);
      return;
    }
    // An aromatic atom is always in a ring.
    if (IsCertainlyAromatic(e)) return;
    AddRingRequirement(atom, e);
  });
  ForEach(query.GetQBonds(), [&](KxQBondBase& bond) {
    const KxExprBase* e = bond.GetExpr();
    if (!bond.IsInRing() || !e || IsSingleRingNode(e) || IsCertainlyAromatic(e)) return;
    AddRingRequirement(bond, e);
  });
}

}  // namespace KxChem
