#pragma once
// Rings for the screens: every simple cycle of a given size found by
// substructure search (envelopes of fused systems included), the rings that
// count as aromatic under a screen type, bridged ring systems, and the
// counters and ring-system labels built on them.
//
//   std::unique_ptr<KxIterBase<KxAtomBondSet>> rings(KxScreenRingsOfSize(mol, 6));
//
// Query counters return a count every matching molecule reaches: a query
// atom or bond counts only where its expression requires the property, and
// (where noted) a one-atom choice of recursive SMARTS takes the smallest
// count of its alternatives.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chem/molecule/atom_bond_set.h"
#include "chem/molecule/mol_base.h"
#include "chem/perception/rings.h"
#include "chem/query/sub_search.h"

namespace KxChem {

// Ring searches list at most this many rings of one size.
inline constexpr unsigned kKxScreenRingMatchLimit = 4096;

// The 28 ring searches of sizes 3 to 30, in increasing size.
std::vector<KxSubSearch*> KxScreenMakeRingPatterns();
// The shared search for `size`, or null outside 3 to 30. Not to be deleted.
const KxSubSearch* KxScreenRingPattern(unsigned size);

// The atoms and bonds of the rings of one size, and whether any was found.
struct KxScreenRingMarks {
  std::vector<bool> atoms;
  std::vector<bool> bonds;
  bool marked = false;
};

class KxScreenCycleFinder;

// Work another counter keeps in a molecule scope (KxScreenMoleculeScope::
// KeepItem).
class KxScreenScopeItem {
 public:
  virtual ~KxScreenScopeItem() = default;
};

// While one lives on a thread, what the features of one screen ask of
// `mol` again and again is found once and kept: each ring list (a full
// substructure search per size), whether a cycle size occurs, and each
// screen pattern's match count. The molecule must not change while the
// scope lives. Scopes nest; a scope for another molecule hides an outer one.
class KxScreenMoleculeScope {
 public:
  explicit KxScreenMoleculeScope(const KxMolBase& mol);
  ~KxScreenMoleculeScope();
  KxScreenMoleculeScope(const KxScreenMoleculeScope&) = delete;
  KxScreenMoleculeScope& operator=(const KxScreenMoleculeScope&) = delete;

  // The kept rings of `size` (3 to 30) of the scope's molecule, enumerated
  // on the first call.
  const std::vector<KxAtomBondSet>& Rings(unsigned size);
  // Whether the rings of `size` were enumerated already (then `any` says
  // whether there is one).
  bool Known(unsigned size, bool& any) const;
  // Whether the molecule has a simple cycle of `size` atoms: from the kept
  // list when there is one, else from a walk of the molecule's cycles
  // (every size it meets on the way is remembered), spending one search
  // budget step per atom it steps to; when the budget runs out, sizes not
  // met are answered no (as a search cut short answers). True for sizes
  // outside 3 to 30, which no search rules out.
  bool HasRing(unsigned size);
  // A screen pattern's kept result on the molecule, by pattern id
  // (KxScreenPatternBase::GetId): its unique-match count, or only whether
  // it matches. A kept count is not replaced by a yes/no.
  bool FindCount(uint32_t pattern, uint32_t& count) const;
  bool FindMatch(uint32_t pattern, bool& matches) const;
  void KeepCount(uint32_t pattern, uint32_t count);
  void KeepMatch(uint32_t pattern, bool matches);
  // The innermost scope of this thread when it is for `mol`, else null.
  static KxScreenMoleculeScope* For(const KxMolBase& mol);
  // The kept marks of the rings of `size` (3 to 30; see
  // KxScreenMarkRingsOfSize), null before they are kept.
  const KxScreenRingMarks* FindRingMarks(unsigned size) const;
  void KeepRingMarks(unsigned size, KxScreenRingMarks marks);
  // Work kept by other counters, by slot; null before it is kept. The
  // ring-fragment graphs take slots by ring size (up to kFragmentSlots), the
  // hetero neighbour counts from kHeteroSlot by radius, the flat atom graph
  // (screen_paths.h) kGraphSlot, the MDL star counts kMDLStarSlot, the SMARTS
  // screen's ring-list bit sets kRingBitsSlot, its ring shapes' ring
  // walks kRingShapesSlot.
  static constexpr unsigned kFragmentSlots = 31, kHeteroSlot = kFragmentSlots, kHeteroSlots = 4;
  static constexpr unsigned kGraphSlot = kHeteroSlot + kHeteroSlots;
  static constexpr unsigned kMDLStarSlot = kGraphSlot + 1;
  static constexpr unsigned kRingBitsSlot = kMDLStarSlot + 1;
  static constexpr unsigned kRingShapesSlot = kRingBitsSlot + 1;
  static constexpr unsigned kItemSlots = kRingShapesSlot + 1;
  KxScreenScopeItem* FindItem(unsigned slot) const;
  void KeepItem(unsigned slot, std::unique_ptr<KxScreenScopeItem> item);
  // The `Item` kept in `slot` (below kItemSlots), made by `make()` (a
  // std::unique_ptr<Item>) and kept on first use.
  template <class Item, class Make>
  Item& KeptItem(unsigned slot, const Make& make) {
    auto* kept = dynamic_cast<Item*>(FindItem(slot));
    if (!kept) {
      std::unique_ptr<Item> made = make();
      kept = made.get();
      KeepItem(slot, std::move(made));
    }
    return *kept;
  }
  template <class Item>
  Item& KeptItem(unsigned slot) {
    return KeptItem<Item>(slot, [] { return std::make_unique<Item>(); });
  }
  // What the screen patterns keep of the molecule while the scope lives
  // (screen_pattern.cpp owns its type).
  std::shared_ptr<void>& PatternState() { return patternState_; }

 private:
  const KxMolBase& mol_;
  KxScreenMoleculeScope* outer_;
  std::vector<std::vector<KxAtomBondSet>> rings_;
  std::vector<bool> known_;
  std::vector<int8_t> has_;  // -1 not yet known
  std::unique_ptr<KxScreenCycleFinder> cycles_;
  std::vector<std::optional<KxScreenRingMarks>> marks_;
  std::vector<std::unique_ptr<KxScreenScopeItem>> items_;
  // The ring-size questions of the counters and of the patterns' ring
  // sizes ask one view of the molecule.
  KxRingSizeViewInUse ringView_;
  // Per pattern id: a count (>= 0), kMatches or kNoMatch with no count
  // known, or kUnknown. One flat array: a screen asks about a thousand
  // patterns, and a node per answer would cost more than many answers.
  static constexpr int64_t kUnknown = -3, kMatches = -2, kNoMatch = -1;
  std::vector<int64_t> results_;
  std::shared_ptr<void> patternState_;
};

// Distinct rings of `size` (each atom set once), atoms walking round the
// ring and bonds following with the closing bond last. The caller deletes.
KxIterBase<KxAtomBondSet>* KxScreenRingsOfSize(const KxMolBase& mol, unsigned size);
// The same as a vector.
std::vector<KxAtomBondSet> KxScreenRingSetsOfSize(const KxMolBase& mol, unsigned size);
// Whether a ring of one of `sizes` exists; `parts` numbers the ring system
// of each atom index (0 for none), `partCount` systems. Cheap counts (ring
// atoms, largest system) decide before any search.
bool KxScreenHasRingOfSizes(const KxMolBase& mol, unsigned partCount, const std::vector<unsigned>& parts,
                            const std::vector<unsigned>& sizes);
KxIterBase<KxAtomBondSet>* KxScreenAromaticRingsOfSize(const KxMolBase& mol, unsigned size, unsigned screenType);
KxIterBase<KxAtomBondSet>* KxScreenQueryAromaticRingsOfSize(const KxQMolBase& query, unsigned size,
                                                            unsigned screenType);
// A ring atom with five or more heavy neighbours, or a bridged bicycle.
bool KxScreenHasHighDegreeRingSystem(const KxMolBase& mol);
// The bridged bicycles behind it, in the order they are tried: [2.2.1],
// [3.1.1], [2.1.1], [2.2.2], [3.2.1], [4.3.1]; built on first use.
inline constexpr unsigned kKxScreenBridgedRingPatterns = 6;
class KxScreenPattern;
const KxScreenPattern& KxScreenBridgedRingPattern(unsigned i);

// Ring marking: atoms and bonds of the rings of `size` (one ring per
// unmarked start atom); true when some atom was marked.
bool KxScreenMarkRingsOfSize(const KxMolBase& mol, uint32_t size, std::vector<bool>& atomMask,
                             std::vector<bool>& bondMask);
bool KxScreenMarkRingAtomsOfSize(const KxMolBase& mol, uint32_t size, std::vector<bool>& atomMask);
// Numbers the systems of rings of `size` 1..n by atom and ring bond; returns
// n. With no such ring the bond labels are left untouched.
uint32_t KxScreenLabelRingSystemsOfSize(const KxMolBase& mol, uint32_t size, std::vector<uint32_t>& atomLabels,
                                        std::vector<uint32_t>& bondLabels);

uint32_t KxScreenCountRingsOfSize(const KxMolBase& mol, uint32_t size);
uint32_t KxScreenCountRingsWithHetero(const KxMolBase& mol, uint32_t size, uint32_t k);
uint32_t KxScreenCountRingsWithCarbons(const KxMolBase& mol, uint32_t size, uint32_t k);
uint32_t KxScreenCountRingsWithElement(const KxMolBase& mol, uint32_t size, uint32_t element, uint32_t k);
uint32_t KxScreenCountCarbonRings(const KxMolBase& mol, uint32_t size);
uint32_t KxScreenCountSaturatedRings(const KxMolBase& mol, uint32_t size);
uint32_t KxScreenCountSaturatedRingsWithElement(const KxMolBase& mol, uint32_t size, uint32_t element, uint32_t k);
uint32_t KxScreenCountAromaticRings(const KxMolBase& mol, uint32_t size, uint32_t screenType);
uint32_t KxScreenCountAromaticRingsExactElement(const KxMolBase& mol, uint32_t size, uint32_t element, uint32_t k,
                                                uint32_t screenType);
uint32_t KxScreenCountAromaticRingsWithElement(const KxMolBase& mol, uint32_t size, uint32_t element, uint32_t k,
                                               uint32_t screenType);

// Minimum over alternatives.
uint32_t KxScreenQueryCountRingsOfSize(const KxQMolBase& query, uint32_t size);
// Minimum over alternatives; with k = 1 one ring is added for an atom that
// requires the ring size (and the element) outside the query's own rings.
uint32_t KxScreenQueryCountRingsWithHetero(const KxQMolBase& query, uint32_t size, uint32_t k);
uint32_t KxScreenQueryCountRingsWithElement(const KxQMolBase& query, uint32_t size, uint32_t element, uint32_t k);
uint32_t KxScreenQueryCountRingsWithCarbons(const KxQMolBase& query, uint32_t size, uint32_t k);
uint32_t KxScreenQueryCountCarbonRings(const KxQMolBase& query, uint32_t size);
uint32_t KxScreenQueryCountSaturatedRings(const KxQMolBase& query, uint32_t size);
uint32_t KxScreenQueryCountSaturatedRingsWithElement(const KxQMolBase& query, uint32_t size, uint32_t element,
                                                     uint32_t k);
// Minimum over alternatives for the SMARTS screen type only.
uint32_t KxScreenQueryCountAromaticRings(const KxQMolBase& query, uint32_t size, uint32_t screenType);
// A ring counts when k atoms require the element and every other atom's
// expression rules it out (an atom that may be the element, as a, * or
// [n,c], leaves the count open).
uint32_t KxScreenQueryCountAromaticRingsExactElement(const KxQMolBase& query, uint32_t size, uint32_t element,
                                                     uint32_t k, uint32_t screenType);
uint32_t KxScreenQueryCountAromaticRingsWithElement(const KxQMolBase& query, uint32_t size, uint32_t element,
                                                    uint32_t k, uint32_t screenType);

// Atoms of `element` exocyclic to a ring by a bond of `order`; size 0 is
// any ring, otherwise only rings of that size (marked here, or by the
// caller's mask for the masked forms).
uint32_t KxScreenCountExoBonds(const KxMolBase& mol, uint32_t element, uint32_t order, uint32_t size);
uint32_t KxScreenCountMaskedExoBonds(const KxMolBase& mol, uint32_t element, uint32_t order, uint32_t size,
                                     const std::vector<bool>& atomMask);
uint32_t KxScreenQueryCountExoBonds(const KxQMolBase& query, uint32_t element, uint32_t order, uint32_t size);
uint32_t KxScreenQueryCountMaskedExoBonds(const KxQMolBase& query, uint32_t element, uint32_t order, uint32_t size,
                                          const std::vector<bool>& atomMask);

// Ring atoms with at least 4 (3) ring bonds.
uint32_t KxScreenCountRingAtoms4RingBonds(const KxMolBase& mol);
uint32_t KxScreenCountRingAtoms3RingBonds(const KxMolBase& mol);

}  // namespace KxChem
