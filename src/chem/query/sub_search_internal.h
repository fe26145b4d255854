#pragma once
// The state of a substructure search, shared by its set-up, its matcher and
// its stereo tests.
#include <array>
#include <memory>
#include <vector>

#include "chem/query/expr.h"
#include "chem/query/sub_search.h"

namespace KxChem {

// One step of a plan.
struct KxSubSearchStep {
  enum Kind : uint32_t { Root = 1, Orphan = 2, Closure = 3, Extend = 4 };
  uint32_t kind = 0;
  uint32_t first = 0;   // root: the atom; extend: the placed atom; closure: begin atom
  uint32_t second = 0;  // extend: the new atom; closure: end atom
  uint32_t third = 0;   // extend, closure: the bond
  const KxExprBase* atomExpr = nullptr;
  const KxExprBase* bondExpr = nullptr;
  KxSubSearchStep* next = nullptr;
};

// Steps in blocks of 64: the first block is embedded, free records are
// threaded through their `next` field.
class KxSubSearchStepPool {
 public:
  KxSubSearchStepPool();
  KxSubSearchStepPool(const KxSubSearchStepPool&) = delete;
  KxSubSearchStepPool& operator=(const KxSubSearchStepPool&) = delete;
  KxSubSearchStep* Get();

 private:
  using Block = std::array<KxSubSearchStep, 64>;
  void Thread(Block& block);
  Block first_;
  std::vector<std::unique_ptr<Block>> more_;
  KxSubSearchStep* free_ = nullptr;
};

struct KxGroupEntry {
  uint32_t atom;
  uint32_t value;
};

class KxSubSearchImpl {
 public:
  uint32_t limit = 1024;
  KxQueryMolecule pattern;
  KxSubSearchStep* fullPlan = nullptr;
  KxSubSearchStep* anchoredPlan = nullptr;
  std::vector<KxGroupEntry> groups;
  std::vector<KxGroupEntry> roles;
  std::vector<KxQAtomBase*> stereoAtoms;
  std::vector<KxQBondBase*> stereoBonds;
  uint8_t hybFlag = 0;
  uint8_t hydrogenAtomFlag = 0;
  uint8_t hydrogenCountFlag = 0;
  uint8_t hydrogenStateCheck = 1;
  KxSubSearchStepPool pool;
  std::vector<uint8_t> elementCounts;
  uint32_t elementTotal = 0;
  // Building the query failed: nothing matches.
  bool failed = false;
  // The pattern's atoms and bonds in iteration order, for building matches.
  std::vector<KxAtomBase*> patternAtoms;
  std::vector<KxBondBase*> patternBonds;

  void SetUp();
  void CopySetUp(const KxSubSearchImpl& src);
};

// The per-call state of a search.
struct KxSearchState {
  const KxSubSearchImpl& s;
  const KxMolBase& target;
  int mode;                     // 0 all, 1 unique, 2 first only
  uint8_t* used;                // per target atom index
  KxAtomBase** atomMap;         // per pattern atom index
  KxBondBase** bondMap;         // per pattern bond index
  const unsigned int* comps;    // per target atom index, or null
  uint32_t compsLen;
  // The target's atoms in iteration order, found on the first root step:
  // the graph molecule's own list, or `targetAtomStore` filled from its
  // iterator.
  const std::vector<KxAtomBase*>* targetAtoms;
  std::vector<KxAtomBase*>* targetAtomStore;
  bool targetAtomsReady;
  std::vector<KxMatchBase*>* matches;
  KxSubSearchBudget* budget;  // the thread's innermost budget, or null
};

// Stereo evaluators and readiness warnings.
KxTriState KxEvalAtomStereo(const KxQAtomBase& a, const KxExprBase* expr, KxAtomBase* const* atomMap);
KxTriState KxEvalBondStereo(const KxQBondBase& b, const KxExprBase* expr, KxAtomBase* const* atomMap,
                            KxBondBase* const* bondMap);
void KxSubSearchReadinessWarnings(const KxSubSearchImpl& s, const KxMolBase& target, const char* operation);

}  // namespace KxChem
