// The substructure search: construction, set-up (matching order, plans,
// tables, pre-screen counts) and matching.
#include "chem/query/sub_search.h"

#include <algorithm>
#include <cstring>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/graph_mol.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/sub_search_internal.h"
#include "system/error_handler.h"
#include "system/iterator_kinds.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Property key under which StoreOrder records each pattern atom's and bond's matching-order
// number.
constexpr uint32_t kSearchOrderProperty = 49;
// Property key read by SetUp for an atom's component group; atoms without it, or with 0, join no
// group.
constexpr uint32_t kComponentGroupProperty = 56;
// One slot per atomic number 0 to 118; larger numbers are not counted.
constexpr uint32_t kElementSlots = 119;
// Recursive patterns nest searches: the outer search and one per level the
// parser accepts. Deeper nesting (a pattern built by other means) is refused.
constexpr int kMaxNesting = static_cast<int>(kKxMaxRecursiveSmartsDepth) + 1;

// Per-call scratch of n elements: inline when small, else on the heap.
template <class T, size_t Inline = 1024 / sizeof(T)>
class Scratch {
 public:
  // Up to Inline elements live in the object itself, more on the heap; all n start
  // value-initialised, so maps start null and flags 0. For uint8_t Inline is 1024; for 8-byte
  // pointers it is 128.
  explicit Scratch(size_t n) : data_(n <= Inline ? inline_ : new T[n]) { std::fill(data_, data_ + n, T{}); }
  ~Scratch() {
    if (data_ != inline_) delete[] data_;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* get() { return data_; }

 private:
  T inline_[Inline];
  T* data_;
};

template <class T, class Iter>
std::vector<T*> Collect(Iter* it) {
  std::unique_ptr<Iter> own(it);
  std::vector<T*> out;
  for (; own->IsValid(); own->Next()) out.push_back(own->CurrentPtr());
  return out;
}

// Calls fn(bond) on the atom's live bonds in bond-list order until it
// returns true; true when it did.
template <class Fn>
bool AnyLiveBond(const KxAtomBase& atom, Fn&& fn) {
  // Graph-molecule atoms are read straight from their bond list, where a null entry ends the list
  // and deleted bonds are skipped only when the atom reports any; other atoms go through their
  // bond iterator, which also stops at a null bond.
  if (atom.GetType() == KxMolTypeHashes::Atom) {
    const auto& graphAtom = static_cast<const KxAtomTmplt<KxAtomBaseImpl>&>(atom);
    const bool skipDeleted = graphAtom.GetDeletedBondCount() != 0;
    for (KxBondBase* bond : graphAtom.GetBondList()) {
      if (!bond) break;
      if (skipDeleted && bond->IsDeleted()) continue;
      if (fn(bond)) return true;
    }
    return false;
  }
  std::unique_ptr<KxIterBase<KxBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) {
    KxBondBase* bond = it->CurrentPtr();
    if (!bond) break;
    if (fn(bond)) return true;
  }
  return false;
}

// The atom list of a graph molecule without deleted atoms, read in place;
// null for other molecules, which are walked through their iterators.
const std::vector<KxAtomBase*>* DirectAtoms(const KxMolBase& mol) {
  if (mol.GetType() != KxMolTypeHashes::GraphMol) return nullptr;
  const KxMolStorage& store = static_cast<const KxGraphMolecule&>(mol).GetStorage();
  // A size that differs from NumAtoms means deleted slots remain, so the caller falls back to the
  // iterator.
  return store.GetAtomVector().size() == store.NumAtoms() ? &store.GetAtomVector() : nullptr;
}

// Before puts lower weights first, so an atom requiring a listed element with a small weight is
// picked as seed ahead of one requiring carbon (47869). 0, 1 and 119 and above get 65536, the
// latest; any other element gets 1.
uint32_t ElementWeight(uint32_t n) {
  switch (n) {
    case 6: return 47869;
    case 8: return 8855;
    case 7: return 5947;
    case 16: return 952;
    case 17: return 906;
    case 9: return 427;
    case 35: return 196;
    case 15: return 128;
    case 74: return 74;
    case 53: return 42;
    case 14: return 23;
    case 78: return 18;
    case 5: case 50: return 17;
    case 33: return 14;
    case 26: case 27: case 29: return 10;
    case 34: case 80: return 9;
    case 11: return 7;
    case 28: return 6;
    case 30: case 32: case 46: return 4;
    case 44: case 45: case 51: return 3;
    case 22: case 24: case 25: case 42: case 82: return 2;
    default: return (n <= 1 || n >= 119) ? 65536 : 1;
  }
}

// What the order comparison reads of one atom.
struct OrderKey {
  uint32_t weight;
  uint8_t aromatic;
  int32_t charge;
};

// Any atom with stereo gets the fixed weight 500 whatever its element; the analysis results are
// not checked, so a field keeps its zero start unless the call writes it.
OrderKey KeyOf(const KxAtomBase* atom) {
  const KxExprBase* e = static_cast<const KxQAtomBase*>(atom)->GetExpr();
  OrderKey k{0, 0, 0};
  if (KxExprHasStereo(e)) {
    k.weight = 500;
  } else {
    uint32_t n = 0;
    KxExprRequiredElement(e, n);
    k.weight = ElementWeight(n);
  }
  KxExprRequiredAromaticity(e, k.aromatic);
  KxExprRequiredCharge(e, k.charge);
  return k;
}

// A strict ordering: lower weight first, then aromaticity required as 1 ahead of anything else,
// then any nonzero charge ahead of zero; equal keys compare false, so the stable sort in Flood
// keeps bond-list order for them.
bool Before(const OrderKey& a, const OrderKey& b) {
  if (a.weight != b.weight) return a.weight < b.weight;
  if (a.aromatic != b.aromatic) return a.aromatic == 1;
  if (a.charge != b.charge) return a.charge != 0;
  return false;
}

// An invalid query fails without a warning and leaves `warned` false; a missing atom or bond
// expression warns once and sets it, which the constructors turn into a failed search.
bool CheckQuery(const KxQMolBase& q, const char* prefix, bool& warned) {
  warned = false;
  if (!q.IsValid()) return false;
  std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(q.GetQAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    if (!atoms->Current().GetExpr()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "%s : try to initialize substructure search with missing query atom expression!", prefix);
      warned = true;
      return false;
    }
  }
  std::unique_ptr<KxIterBase<KxQBondBase>> bonds(q.GetQBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    if (!bonds->Current().GetExpr()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "%s : try to initialize substructure search with missing query bond expression!", prefix);
      warned = true;
      return false;
    }
  }
  return true;
}

const KxExprBase* ExprOf(const KxAtomBase* a) { return static_cast<const KxQAtomBase*>(a)->GetExpr(); }
const KxExprBase* ExprOf(const KxBondBase* b) { return static_cast<const KxQBondBase*>(b)->GetExpr(); }

// The matching order: search-order numbers per atom and bond index.
class Numbering {
 public:
  // Orders start at -1, meaning unnumbered; keys are filled for each pattern atom before Run.
  Numbering(const KxSubSearchImpl& s, bool defer)
      : s_(s),
        atomOrder_(s.pattern.GetMaxAtomIdx(), -1),
        bondOrder_(s.pattern.GetMaxBondIdx(), -1),
        placedA_(s.pattern.GetMaxAtomIdx(), 0),
        placedB_(s.pattern.GetMaxBondIdx(), 0) {
    keys_.resize(s.pattern.GetMaxAtomIdx());
    for (const KxAtomBase* a : s.patternAtoms) keys_[a->GetIdx()] = KeyOf(a);
    Run(defer);
  }
  const std::vector<int>& AtomOrder() const { return atomOrder_; }
  const std::vector<int>& BondOrder() const { return bondOrder_; }

 private:
  static KxBondBase* FirstBond(const KxAtomBase& a) {
    KxBondBase* first = nullptr;
    AnyLiveBond(a, [&](KxBondBase* b) {
      first = b;
      return true;
    });
    return first;
  }

  // With `defer`, hydrogen atoms of degree 1 whose neighbour provably requires another element are
  // marked placed, together with their bond, before the floods, so no flood reaches them and they
  // are numbered last.
  void Run(bool defer) {
    std::vector<KxAtomBase*> deferred;
    if (defer) {
      for (KxAtomBase* a : s_.patternAtoms) {
        uint32_t n = 0;
        if (!KxExprRequiredElement(ExprOf(a), n).IsTrue() || n != 1 || a->GetDegree() != 1) continue;
        KxBondBase* b = FirstBond(*a);
        if (!b) continue;
        uint32_t m = 0;
        if (!KxExprRequiredElement(ExprOf(b->GetNbr(a)), m).IsTrue() || m == 1) continue;
        placedA_[a->GetIdx()] = 1;
        placedB_[b->GetIdx()] = 1;
        deferred.push_back(a);
      }
    }
    // Each round seeds a new flood from an unplaced atom, so each connected piece of the pattern
    // is numbered in turn. Without `defer` the seed is the first unplaced atom in list order; with
    // it, the smallest key by Before, earlier atoms winning ties.
    for (;;) {
      KxAtomBase* seed = nullptr;
      for (KxAtomBase* a : s_.patternAtoms) {
        if (placedA_[a->GetIdx()]) continue;
        if (!seed) {
          seed = a;
          if (!defer) break;
        } else if (Before(keys_[a->GetIdx()], keys_[seed->GetIdx()])) {
          seed = a;
        }
      }
      if (!seed) break;
      atomOrder_[seed->GetIdx()] = counter_++;
      placedA_[seed->GetIdx()] = 1;
      Flood(seed);
    }
    // The anchored numbering defers nothing, so it ends here.
    if (!defer) return;
    // Deferred hydrogens on stereo atoms are numbered first, atom and bond sharing one number, and
    // erased so they are not numbered again below.
    for (KxAtomBase* a : s_.patternAtoms) {
      if (!KxExprHasStereo(ExprOf(a))) continue;
      KxForEachLiveBond(*a, [&](KxBondBase* b) {
        auto it = std::find(deferred.begin(), deferred.end(), b->GetNbr(a));
        if (it == deferred.end()) return;
        atomOrder_[(*it)->GetIdx()] = counter_;
        bondOrder_[b->GetIdx()] = counter_;
        ++counter_;
        deferred.erase(it);
      });
    }
    for (KxAtomBase* h : deferred) {
      atomOrder_[h->GetIdx()] = counter_;
      // A hydrogen whose bond was already numbered keeps that bond number.
      if (KxBondBase* b = FirstBond(*h); b && bondOrder_[b->GetIdx()] < 0) bondOrder_[b->GetIdx()] = counter_;
      ++counter_;
    }
  }

  // Breadth-first by levels: each atom reached for the first time is paired with the bond that
  // reached it, the pairs of a level are sorted by key, and each pair takes one shared number,
  // which BuildPlan reads as an extension step.
  void Flood(KxAtomBase* seed) {
    std::vector<KxAtomBase*> level{seed}, next;
    struct Pair {
      KxAtomBase* atom;
      KxBondBase* bond;
    };
    std::vector<Pair> pairs;
    while (!level.empty()) {
      pairs.clear();
      next.clear();
      for (KxAtomBase* a : level) {
        KxForEachLiveBond(*a, [&](KxBondBase* b) {
          if (placedB_[b->GetIdx()]) return;
          KxAtomBase* nbr = b->GetNbr(a);
          if (!nbr || placedA_[nbr->GetIdx()]) return;
          pairs.push_back({nbr, b});
          placedA_[nbr->GetIdx()] = 1;
          placedB_[b->GetIdx()] = 1;
          next.push_back(nbr);
        });
      }
      std::stable_sort(pairs.begin(), pairs.end(), [&](const Pair& x, const Pair& y) {
        return Before(keys_[x.atom->GetIdx()], keys_[y.atom->GetIdx()]);
      });
      for (const Pair& p : pairs) {
        atomOrder_[p.atom->GetIdx()] = counter_;
        bondOrder_[p.bond->GetIdx()] = counter_;
        ++counter_;
      }
      // After each level, bonds whose two ends are now placed but that no pair used, the ring
      // closures, get numbers of their own.
      for (KxBondBase* b : s_.patternBonds) {
        if (placedB_[b->GetIdx()] || !placedA_[b->GetBgnIdx()] || !placedA_[b->GetEndIdx()]) continue;
        bondOrder_[b->GetIdx()] = counter_++;
        placedB_[b->GetIdx()] = 1;
      }
      level.swap(next);
    }
  }

  const KxSubSearchImpl& s_;
  std::vector<OrderKey> keys_;
  std::vector<int> atomOrder_, bondOrder_;
  std::vector<uint8_t> placedA_, placedB_;
  int counter_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Step pool.

KxSubSearchStepPool::KxSubSearchStepPool() { Thread(first_); }

// Pushes the block's steps onto the free list back to front, so block[0] is handed out first.
void KxSubSearchStepPool::Thread(Block& block) {
  for (size_t i = block.size(); i-- > 0;) {
    block[i].next = free_;
    free_ = &block[i];
  }
}

// An empty free list gets a fresh block kept in more_; each handed-out step is reset to its
// default state.
KxSubSearchStep* KxSubSearchStepPool::Get() {
  if (!free_) {
    more_.push_back(std::make_unique<Block>());
    Thread(*more_.back());
  }
  KxSubSearchStep* step = free_;
  free_ = step->next;
  *step = KxSubSearchStep();
  return step;
}

// ---------------------------------------------------------------------------
// Set-up.

namespace {

// Repeatedly takes the unplaced atom and unplaced bond with the smallest numbers, reading -1 as 0,
// and turns them into one step appended through `tail`. An atom strictly earlier gives a Root; an
// atom and bond with the same number that touch give an Extend from the bond's other end;
// otherwise the bond alone becomes a Closure when an end is placed, else an Orphan. From Flood,
// seed 0 gives Root, a neighbour and bond both numbered 1 give Extend, a later ring bond gives
// Closure.
KxSubSearchStep* BuildPlan(KxSubSearchImpl& s, const std::vector<int>& atomOrder, const std::vector<int>& bondOrder) {
  std::vector<uint8_t> placedA(atomOrder.size(), 0), placedB(bondOrder.size(), 0);
  KxSubSearchStep* head = nullptr;
  KxSubSearchStep** tail = &head;
  auto orderOf = [](const std::vector<int>& v, unsigned idx) { return v[idx] < 0 ? 0 : v[idx]; };
  for (;;) {
    KxAtomBase* atom = nullptr;
    for (KxAtomBase* a : s.patternAtoms)
      if (!placedA[a->GetIdx()] && (!atom || orderOf(atomOrder, a->GetIdx()) < orderOf(atomOrder, atom->GetIdx())))
        atom = a;
    KxBondBase* bond = nullptr;
    for (KxBondBase* b : s.patternBonds)
      if (!placedB[b->GetIdx()] && (!bond || orderOf(bondOrder, b->GetIdx()) < orderOf(bondOrder, bond->GetIdx())))
        bond = b;
    if (!atom && !bond) break;
    KxSubSearchStep* step = s.pool.Get();
    const int ai = atom ? orderOf(atomOrder, atom->GetIdx()) : 0;
    const int bi = bond ? orderOf(bondOrder, bond->GetIdx()) : 0;
    if (atom && (!bond || ai < bi)) {
      step->kind = KxSubSearchStep::Root;
      step->first = atom->GetIdx();
      step->atomExpr = ExprOf(atom);
      placedA[atom->GetIdx()] = 1;
    } else if (atom && ai == bi && bond->GetNbr(atom)) {
      step->kind = KxSubSearchStep::Extend;
      step->first = bond->GetNbr(atom)->GetIdx();
      step->second = atom->GetIdx();
      step->third = bond->GetIdx();
      step->atomExpr = ExprOf(atom);
      step->bondExpr = ExprOf(bond);
      placedA[atom->GetIdx()] = 1;
      placedB[bond->GetIdx()] = 1;
    } else {
      placedB[bond->GetIdx()] = 1;
      const bool anyPlaced = placedA[bond->GetBgnIdx()] || placedA[bond->GetEndIdx()];
      step->kind = anyPlaced ? KxSubSearchStep::Closure : KxSubSearchStep::Orphan;
      step->first = bond->GetBgnIdx();
      step->second = bond->GetEndIdx();
      step->third = bond->GetIdx();
      step->bondExpr = ExprOf(bond);
    }
    *tail = step;
    tail = &step->next;
  }
  return head;
}

// Only numbered items are written; SetUp calls this twice, so the anchored numbers overwrite the
// full ones.
void StoreOrder(KxSubSearchImpl& s, const std::vector<int>& atomOrder, const std::vector<int>& bondOrder) {
  for (KxAtomBase* a : s.patternAtoms)
    if (atomOrder[a->GetIdx()] >= 0) a->SetData<int>(kSearchOrderProperty, atomOrder[a->GetIdx()]);
  for (KxBondBase* b : s.patternBonds)
    if (bondOrder[b->GetIdx()] >= 0) b->SetData<int>(kSearchOrderProperty, bondOrder[b->GetIdx()]);
}

// Collects the elements of atoms that provably require element 2 or above; elementTotal 0 leaves
// the pre-screen off.
void BuildElementCounts(KxSubSearchImpl& s) {
  std::vector<uint32_t> collected;
  for (const KxAtomBase* a : s.patternAtoms) {
    uint32_t n = 0;
    if (KxExprRequiredElement(ExprOf(a), n).IsTrue() && n >= 2) collected.push_back(n);
  }
  s.elementTotal = 0;
  // No proven element, or 255 or more, leaves the screen off; the bound keeps each count within
  // the single byte per slot that PassesPreScreen copies.
  if (collected.empty() || collected.size() >= 255) return;
  const auto carbons = std::count(collected.begin(), collected.end(), 6u);
  const auto nitrogens = std::count(collected.begin(), collected.end(), 7u);
  const auto oxygens = std::count(collected.begin(), collected.end(), 8u);
  s.elementCounts.assign(kElementSlots, 0);
  // Patterns of carbon, nitrogen and oxygen only, with at most two nitrogens and oxygens together
  // and at most 18 carbons, get no screen.
  if (static_cast<size_t>(carbons + nitrogens + oxygens) == collected.size() && nitrogens <= 2 && oxygens <= 2 &&
      nitrogens + oxygens <= 2 && carbons <= 18)
    return;
  for (uint32_t n : collected) {
    // Numbers beyond the table (no element has them) cannot be counted.
    if (n >= kElementSlots) continue;
    // Carbon is counted only past 18 carbons. With two C, one N and one S, the counts become N 1
    // and S 1 with total 2.
    if (carbons > 18 || n != 6) {
      ++s.elementCounts[n];
      ++s.elementTotal;
    }
  }
}

}  // namespace

// An empty pattern leaves both plans null. The full plan, with deferred hydrogens, serves Match
// and SingleMatch; the anchored plan starts with a Root for the first pattern atom, which
// AtomMatch requires.
void KxSubSearchImpl::SetUp() {
  patternAtoms = Collect<KxAtomBase>(pattern.GetAtoms());
  patternBonds = Collect<KxBondBase>(pattern.GetBonds());
  if (patternAtoms.empty()) return;
  {
    Numbering full(*this, true);
    fullPlan = BuildPlan(*this, full.AtomOrder(), full.BondOrder());
    StoreOrder(*this, full.AtomOrder(), full.BondOrder());
  }
  {
    Numbering anchored(*this, false);
    anchoredPlan = BuildPlan(*this, anchored.AtomOrder(), anchored.BondOrder());
    StoreOrder(*this, anchored.AtomOrder(), anchored.BondOrder());
  }
  // Only atoms carrying a nonzero group are listed.
  for (KxAtomBase* a : patternAtoms) {
    if (!a->HasData(kComponentGroupProperty)) continue;
    const unsigned int g = a->GetData<unsigned int>(kComponentGroupProperty);
    if (g != 0) groups.push_back({a->GetIdx(), g});
  }
  if (pattern.IsRxn())
    for (KxAtomBase* a : patternAtoms)
      if (a->GetRxnRole() != 0) roles.push_back({a->GetIdx(), a->GetRxnRole()});
  // The flags are Or-ed over all atoms, so one atom suffices to set each.
  for (KxAtomBase* a : patternAtoms) {
    const KxExprBase* e = ExprOf(a);
    if (KxExprHasStereo(e)) stereoAtoms.push_back(static_cast<KxQAtomBase*>(a));
    hybFlag |= KxExprHasHyb(e) ? 1 : 0;
    hydrogenAtomFlag |= KxExprMatchesHydrogen(e) ? 1 : 0;
    hydrogenCountFlag |= KxExprConstrainsHCount(e) ? 1 : 0;
  }
  for (KxBondBase* b : patternBonds)
    if (KxExprHasStereoKind(ExprOf(b))) stereoBonds.push_back(static_cast<KxQBondBase*>(b));
  BuildElementCounts(*this);
}

// Source and copied atoms and bonds are paired by their positions in the collected lists, and both
// plans are rebuilt through that pairing so their steps point at this search's own pattern and
// expressions.
void KxSubSearchImpl::CopySetUp(const KxSubSearchImpl& src) {
  pattern.CopyFrom(static_cast<const KxQMolBase&>(src.pattern));
  patternAtoms = Collect<KxAtomBase>(pattern.GetAtoms());
  patternBonds = Collect<KxBondBase>(pattern.GetBonds());
  std::vector<KxAtomBase*> atomAt(src.pattern.GetMaxAtomIdx(), nullptr);
  std::vector<KxBondBase*> bondAt(src.pattern.GetMaxBondIdx(), nullptr);
  for (size_t i = 0; i < src.patternAtoms.size() && i < patternAtoms.size(); ++i)
    atomAt[src.patternAtoms[i]->GetIdx()] = patternAtoms[i];
  for (size_t i = 0; i < src.patternBonds.size() && i < patternBonds.size(); ++i)
    bondAt[src.patternBonds[i]->GetIdx()] = patternBonds[i];
  auto copyPlan = [&](const KxSubSearchStep* from) {
    KxSubSearchStep* head = nullptr;
    KxSubSearchStep** tail = &head;
    for (; from; from = from->next) {
      KxSubSearchStep* step = pool.Get();
      step->kind = from->kind;
      if (from->kind == KxSubSearchStep::Root) {
        KxAtomBase* a = atomAt[from->first];
        step->first = a->GetIdx();
        step->atomExpr = ExprOf(a);
      } else {
        KxBondBase* b = bondAt[from->third];
        step->first = atomAt[from->first]->GetIdx();
        step->second = atomAt[from->second]->GetIdx();
        step->third = b->GetIdx();
        step->bondExpr = ExprOf(b);
        if (from->kind == KxSubSearchStep::Extend) step->atomExpr = ExprOf(atomAt[from->second]);
      }
      *tail = step;
      tail = &step->next;
    }
    return head;
  };
  fullPlan = copyPlan(src.fullPlan);
  anchoredPlan = copyPlan(src.anchoredPlan);
  groups = src.groups;
  roles = src.roles;
  for (const KxQAtomBase* a : src.stereoAtoms) stereoAtoms.push_back(static_cast<KxQAtomBase*>(atomAt[a->GetIdx()]));
  for (const KxQBondBase* b : src.stereoBonds) stereoBonds.push_back(static_cast<KxQBondBase*>(bondAt[b->GetIdx()]));
  hybFlag = src.hybFlag;
  hydrogenAtomFlag = src.hydrogenAtomFlag;
  hydrogenCountFlag = src.hydrogenCountFlag;
  hydrogenStateCheck = src.hydrogenStateCheck;
  elementCounts = src.elementCounts;
  elementTotal = src.elementTotal;
}

// ---------------------------------------------------------------------------
// Construction.

KxSubSearch::KxSubSearch(const KxQMolBase& query) : impl_(new KxSubSearchImpl) {
  bool warned = false;
  // A query that is invalid but has every expression leaves `failed` false and sets nothing up.
  if (!CheckQuery(query, "KxSubSearch", warned)) {
    impl_->failed = warned;
    return;
  }
  impl_->pattern.CopyFrom(query);
  impl_->SetUp();
}

KxSubSearch::KxSubSearch(const char* smarts) : impl_(new KxSubSearchImpl) {
  // A null string or a failed parse clears the pattern and marks the search failed; an empty parse
  // result skips SetUp.
  if (!smarts || !KxParseSmarts(impl_->pattern, smarts, 3)) {
    impl_->pattern.Clear();
    impl_->failed = true;
    return;
  }
  if (impl_->pattern.NumAtoms() != 0) impl_->SetUp();
}

KxSubSearch::KxSubSearch(const KxSubSearch& other) : impl_(new KxSubSearchImpl) {
  // Limit and failed flag are taken from the source before its pattern is checked, so a failed
  // source stays failed.
  impl_->limit = other.impl_->limit;
  impl_->failed = other.impl_->failed;
  bool warned = false;
  if (!CheckQuery(other.impl_->pattern, "KxSubSearch", warned)) {
    impl_->failed = impl_->failed || warned;
    return;
  }
  impl_->CopySetUp(*other.impl_);
}

KxSubSearch::~KxSubSearch() { delete impl_; }

const KxQMolBase& KxSubSearch::GetPattern() const { return impl_->pattern; }

bool KxSubSearch::SetMaxMatches(unsigned int limit) {
  // 0 means no limit, as Search tests; the call always reports success.
  impl_->limit = limit;
  return true;
}

bool KxSubSearch::IsFailed() const { return impl_->failed; }

void KxSubSearchAccess::SetHydrogenStateCheck(KxSubSearch& search, bool on) {
  search.impl_->hydrogenStateCheck = on ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Matching.

namespace {

// An atom of group g must land in the same target component as every mapped atom of group g, and
// in a different one from every mapped atom of another group. With pattern atom 0 in group 1 and
// atom 3 in group 2, atom 3's candidate fails when it shares a component with atom 0's image.
// Atoms outside the comps table count as component 0.
bool GroupOk(const KxSearchState& st, uint32_t root, const KxAtomBase* cand) {
  const auto& groups = st.s.groups;
  if (groups.empty()) return true;
  auto own = std::find_if(groups.begin(), groups.end(), [&](const KxGroupEntry& e) { return e.atom == root; });
  if (own == groups.end()) return true;
  const uint32_t g = own->value;
  const uint32_t ci = cand->GetIdx();
  const unsigned int candComp = ci < st.compsLen ? st.comps[ci] : 0;
  for (const KxGroupEntry& e : groups) {
    const KxAtomBase* mapped = st.atomMap[e.atom];
    if (!mapped) continue;
    const uint32_t mi = mapped->GetIdx();
    const bool same = mapped == cand || (mi < st.compsLen && st.comps[mi] == candComp);
    if (e.value == g ? !same : same) return false;
  }
  return true;
}

// Target atoms with role 0 pass any pattern atom; otherwise the pattern atom's nonzero role must
// equal theirs.
bool RoleOk(const KxSearchState& st, uint32_t root, const KxAtomBase* cand) {
  if (st.s.roles.empty()) return true;
  const unsigned int role = cand->GetRxnRole();
  if (role == 0) return true;
  for (const KxGroupEntry& e : st.s.roles)
    if (e.atom == root && e.value != 0 && e.value != role) return false;
  return true;
}

// Bond stereo is checked only here, when every bond is mapped, and rejects only a definite false.
// Mode 2 stops at the first success without storing; mode 1 charges the budget one step per stored
// match and drops a match whose used target atoms cover an earlier match's atoms.
bool Complete(KxSearchState& st) {
  const KxSubSearchImpl& s = st.s;
  for (const KxQBondBase* b : s.stereoBonds)
    if (KxEvalBondStereo(*b, b->GetExpr(), st.atomMap, st.bondMap).IsFalse()) return false;
  if (st.mode == 2) return true;
  if (st.mode == 1) {
    if (st.budget && !st.budget->Spend(st.matches->size())) return false;
    for (const KxMatchBase* m : *st.matches) {
      const auto* pairs = static_cast<const KxMatch*>(m)->AtomPairList();
      bool all = true;
      if (pairs)
        for (const auto& p : *pairs)
          if (!st.used[p.target->GetIdx()]) {
            all = false;
            break;
          }
      if (all) return false;
    }
  }
  // Pairs follow patternAtoms and patternBonds order; the new vectors go to the KxMatch.
  auto* atoms = new KxMatch::AtomPairs();
  atoms->reserve(s.patternAtoms.size());
  for (KxAtomBase* a : s.patternAtoms) atoms->push_back({a, st.atomMap[a->GetIdx()]});
  auto* bonds = new KxMatch::BondPairs();
  bonds->reserve(s.patternBonds.size());
  for (KxBondBase* b : s.patternBonds) bonds->push_back({b, st.bondMap[b->GetIdx()]});
  st.matches->push_back(new KxMatch(atoms, bonds));
  return true;
}

const std::vector<KxAtomBase*>& TargetAtoms(KxSearchState& st) {
  // Built on first use per run: the graph molecule's own list when it has no deleted slots, else a
  // collected copy.
  if (!st.targetAtomsReady) {
    if (const std::vector<KxAtomBase*>* direct = DirectAtoms(st.target)) st.targetAtoms = direct;
    else st.targetAtoms = &(*st.targetAtomStore = Collect<KxAtomBase>(st.target.GetAtoms()));
    st.targetAtomsReady = true;
  }
  return *st.targetAtoms;
}

bool Search(KxSearchState& st, const KxSubSearchStep* step) {
  const KxSubSearchImpl& s = st.s;
  // Each call spends one budget step; reaching the limit exactly stops further descent.
  if (st.budget && !st.budget->Spend(1)) return false;
  if (st.matches && s.limit != 0 && st.matches->size() == s.limit) return false;
  // Atom stereo is tested at every call for mapped stereo atoms and, unlike bond stereo, must be
  // proven true.
  for (const KxQAtomBase* a : s.stereoAtoms)
    if (st.atomMap[a->GetIdx()] && !KxEvalAtomStereo(*a, a->GetExpr(), st.atomMap).IsTrue()) return false;
  // Closure steps are checked inline: both ends must already be mapped and bonded in the target,
  // and only a definite mismatch rejects.
  while (step && step->kind == KxSubSearchStep::Closure) {
    const KxAtomBase* x = st.atomMap[step->first];
    const KxAtomBase* y = st.atomMap[step->second];
    KxBondBase* b = x && y ? x->GetBond(y) : nullptr;
    if (!b || step->bondExpr->IsEquivalent(b).IsFalse()) return false;
    st.bondMap[step->third] = b;
    step = step->next;
  }
  if (!step) return Complete(st);
  if (step->kind == KxSubSearchStep::Root) {
    // Every unused target atom is tried; only mode 2 stops at the first full match, while other
    // modes go on enumerating and so return false here.
    for (KxAtomBase* t : TargetAtoms(st)) {
      const uint32_t ti = t->GetIdx();
      if (st.used[ti] || step->atomExpr->IsEquivalent(t).IsFalse()) continue;
      if (!GroupOk(st, step->first, t) || !RoleOk(st, step->first, t)) continue;
      st.atomMap[step->first] = t;
      st.used[ti] = 1;
      const bool found = Search(st, step->next);
      st.used[ti] = 0;
      st.atomMap[step->first] = nullptr;
      if (found && st.mode == 2) return true;
    }
    return false;
  }
  // Any kind other than Extend ends the branch with false.
  if (step->kind != KxSubSearchStep::Extend) return false;
  const KxAtomBase* from = st.atomMap[step->first];
  if (!from || !step->atomExpr || !step->bondExpr) return false;
  // Candidates come from the live bonds of the target atom mapped to the step's first atom; an
  // atom already used is skipped.
  return AnyLiveBond(*from, [&](KxBondBase* b) {
    KxAtomBase* cand = b->GetNbr(from);
    if (!cand || st.used[cand->GetIdx()]) return false;
    if (step->atomExpr->IsEquivalent(cand).IsFalse() || step->bondExpr->IsEquivalent(b).IsFalse()) return false;
    st.atomMap[step->second] = cand;
    st.bondMap[step->third] = b;
    st.used[cand->GetIdx()] = 1;
    const bool found = Search(st, step->next);
    st.used[cand->GetIdx()] = 0;
    st.atomMap[step->second] = nullptr;
    return found && st.mode == 2;
  });
}

// The element pre-screen: false when the target cannot hold the pattern's
// counted elements.
bool PassesPreScreen(const KxSubSearchImpl& s, const KxMolBase& target) {
  if (s.elementTotal == 0) return true;
  uint8_t counts[kElementSlots];
  std::memcpy(counts, s.elementCounts.data(), kElementSlots);
  // Each target atom of a counted element uses up one count, and the walk stops once all are used.
  // With counts N 1 and S 1, a target holding only carbon and nitrogen ends with remaining 1 and
  // fails.
  uint32_t remaining = s.elementTotal;
  auto take = [&](const KxAtomBase& atom) {
    const uint32_t n = atom.GetAtomicNum();
    if (n < kElementSlots && counts[n] > 0) {
      --counts[n];
      --remaining;
    }
  };
  if (const std::vector<KxAtomBase*>* direct = DirectAtoms(target)) {
    for (auto it = direct->begin(); remaining > 0 && it != direct->end(); ++it) take(**it);
  } else {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(target.GetAtoms());
    for (; remaining > 0 && it->IsValid(); it->Next()) take(it->Current());
  }
  return remaining == 0;
}

// The innermost live budget on this thread; budgets nest through outer_.
thread_local KxSubSearchBudget* tBudget = nullptr;

// Nesting depth of searches on this thread (recursive patterns search
// inside a search).
thread_local int tNesting = 0;

struct NestingGuard {
  // Counts on construction, so TooDeep sees this search's own level; the destructor undoes it on
  // every return path.
  NestingGuard() { ++tNesting; }
  ~NestingGuard() { --tNesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool TooDeep() const {
    if (tNesting <= kMaxNesting) return false;
    KxErrorHandler::Warning(KxGlobalErrorHandler, "recursive substructure search nested deeper than %u levels",
                            kKxMaxRecursiveSmartsDepth);
    return true;
  }
};

// Runs the search from `start` with scratch for `target`; `first` and
// `firstAtom` pre-map the anchored atom.
bool RunSearch(const KxSubSearchImpl& s, const KxMolBase& target, int mode, const KxSubSearchStep* start,
               std::vector<KxMatchBase*>* matches, const KxSubSearchStep* anchor, const KxAtomBase* anchorAtom,
               const char* operation) {
  // Scratch is sized by maximum indices, so deleted slots are covered; components are computed
  // only when the pattern has groups.
  const uint32_t nTarget = target.GetMaxAtomIdx();
  Scratch<uint8_t> used(nTarget);
  Scratch<KxAtomBase*> atomMap(s.pattern.GetMaxAtomIdx());
  Scratch<KxBondBase*> bondMap(s.pattern.GetMaxBondIdx());
  std::vector<unsigned int> comps;
  if (!s.groups.empty()) {
    comps.assign(nTarget, 0);
    if (nTarget) KxDetermineComponents(target, comps.data());
  }
  std::vector<KxAtomBase*> targetAtoms;
  KxSearchState st{s,
                   target,
                   mode,
                   used.get(),
                   atomMap.get(),
                   bondMap.get(),
                   comps.empty() ? nullptr : comps.data(),
                   static_cast<uint32_t>(comps.size()),
                   nullptr,
                   &targetAtoms,
                   false,
                   matches,
                   KxSubSearchBudget::Current()};
  // AtomMatch's atom is pre-mapped and marked used before the search starts from the step after
  // its Root.
  if (anchor) {
    atomMap.get()[anchor->first] = const_cast<KxAtomBase*>(anchorAtom);
    used.get()[anchorAtom->GetIdx()] = 1;
  }
  KxSubSearchReadinessWarnings(s, target, operation);
  return Search(st, start);
}

}  // namespace

// Becomes this thread's current budget, remembering the one it hides.
KxSubSearchBudget::KxSubSearchBudget(uint64_t steps) : limit_(steps), outer_(tBudget) { tBudget = this; }

// Restores the hidden budget and charges it everything spent here, so inner searches count against
// outer limits.
KxSubSearchBudget::~KxSubSearchBudget() {
  tBudget = outer_;
  if (outer_) outer_->Spend(spent_);
}

KxSubSearchBudget* KxSubSearchBudget::Current() { return tBudget; }

bool KxSubSearchAccess::PassesElementPreScreen(const KxSubSearch& search, const KxMolBase& target) {
  return PassesPreScreen(*search.impl_, target);
}

KxIterBase<KxMatchBase>* KxSubSearch::Match(const KxMolBase& target, bool unique) const {
  const KxSubSearchImpl& s = *impl_;
  // Failed searches, empty targets and targets failing the pre-screen or KxSkipGridRingSubSearch
  // give an empty iterator without searching.
  if (s.failed || target.NumAtoms() == 0 || !PassesPreScreen(s, target) ||
      KxSkipGridRingSubSearch(target, s.pattern))
    return new KxSystem::KxEmptyIter<KxMatchBase>();
  NestingGuard guard;
  if (guard.TooDeep()) return new KxSystem::KxEmptyIter<KxMatchBase>();
  std::vector<KxMatchBase*> matches;
  // Mode 1 for unique matches, 0 otherwise.
  RunSearch(s, target, unique ? 1 : 0, s.fullPlan, &matches, nullptr, nullptr, "KxSubSearch::Match()");
  // Warns only when the limit is exactly 1024 and was reached.
  if (s.limit == 1024 && matches.size() == 1024)
    KxErrorHandler::Warning(KxGlobalErrorHandler, "default number of matches limit reached in substructure search");
  // The iterator takes the collected matches.
  return new KxSystem::KxVectorOwnedPtrIter<KxMatchBase>(std::move(matches));
}

bool KxSubSearch::SingleMatch(const KxMolBase& target) const {
  const KxSubSearchImpl& s = *impl_;
  if (s.failed || target.NumAtoms() == 0 || !PassesPreScreen(s, target) ||
      KxSkipGridRingSubSearch(target, s.pattern))
    return false;
  NestingGuard guard;
  if (guard.TooDeep()) return false;
  // Mode 2 returns at the first match without storing any.
  return RunSearch(s, target, 2, s.fullPlan, nullptr, nullptr, nullptr, "KxSubSearch::SingleMatch()");
}

bool KxSubSearch::AtomMatch(const KxAtomBase& atom) const {
  const KxSubSearchImpl& s = *impl_;
  const KxSubSearchStep* first = s.anchoredPlan;
  // Only the anchored plan is used, and its first step must be a Root.
  if (s.failed || !first || first->kind != KxSubSearchStep::Root) return false;
  // Counted before the first atom's expression, which may itself hold a
  // recursive pattern.
  NestingGuard guard;
  if (guard.TooDeep()) return false;
  // No element pre-screen here; the atom is tested against the first pattern atom's expression
  // directly.
  if (first->atomExpr->IsEquivalent(&atom).IsFalse()) return false;
  if (s.pattern.NumAtoms() == 1) return true;
  const KxMolBase* target = atom.GetParent();
  if (!target) return false;
  // The rest of the plan runs on the atom's parent molecule with the atom pre-mapped.
  return RunSearch(s, *target, 2, first->next, nullptr, first, &atom, "KxSubSearch::AtomMatch()");
}

}  // namespace KxChem
