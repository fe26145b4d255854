#pragma once
// Screen creators: each defines one screen type, gives every named feature
// its bit, and makes screens for molecules and queries. The process-wide
// registry builds the three creators (molecule, MDL, SMARTS screens) once,
// on the first screen-type lookup.
//
//   const KxSubSearchScreenCreatorBase* c = KxSubSearchScreenRegistry::Instance().FindCreator(1);
//   KxSubSearchScreen screen;
//   KxMakeMoleculeScreenOf(*c, screen, mol);   // mol itself is left alone
//
// Bits: the i-th distinct description registered with a creator gets entry
// i of the creator's bit-order table, so the same construction always gives
// the same bits; that is what keeps stored screens readable.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chem/screens/screen.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_setters.h"

namespace KxChem {

class KxScreenBitTable {
 public:
  // `order` holds the bit of each registration in turn; empty hands out
  // 0, 1, 2, ...
  KxScreenBitTable(uint32_t bits, uint32_t hashBits, uint32_t hashWidth, std::vector<uint32_t> order);

  // The bit of `description`, registering it when new. Registering more
  // distinct descriptions than the type has bits is a program error ("All
  // bits of a screen bit table are in use (%u).", error level). Thread-safe.
  uint32_t GetBit(const std::string& description);
  // The bit of a registered description, without registering: false when
  // it is not registered.
  bool FindBit(const std::string& description, uint32_t& bit) const;
  uint32_t GetBitCount() const { return bits_; }
  uint32_t GetHashBitCount() const { return hashBits_; }
  uint32_t GetHashBitWidth() const { return hashWidth_; }
  // Distinct descriptions registered so far.
  uint32_t GetRegisteredCount() const;
  // Every registered description with its bit.
  std::map<std::string, uint32_t> GetDescriptions() const;

 private:
  uint32_t bits_;
  uint32_t hashBits_;
  uint32_t hashWidth_;
  std::vector<uint32_t> order_;
  uint32_t next_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, uint32_t> descriptions_;
};

class KxSubSearchScreenCreatorBase {
 public:
  // `order` points at `bits` entries: the type's bit-order table.
  KxSubSearchScreenCreatorBase(uint32_t type, uint32_t bits, uint32_t hashBits, uint32_t hashWidth,
                               const uint32_t* order, const std::string& name, const std::string& version);
  KxSubSearchScreenCreatorBase(const KxSubSearchScreenCreatorBase&) = delete;
  KxSubSearchScreenCreatorBase& operator=(const KxSubSearchScreenCreatorBase&) = delete;
  virtual ~KxSubSearchScreenCreatorBase();

  // Whether a screen of this type can be made for the query; with a label
  // the refusal is reported as a warning naming the type.
  virtual bool CheckQuery(const KxQMolBase& query, const char* label) const = 0;
  // Adjusts the query and perceives what the query screen needs.
  virtual bool PrepareQuery(KxQMolBase& query) const = 0;
  // Perception the molecule screen needs; changes the molecule (see
  // KxScreenPrepareMolecule).
  virtual bool PrepareMolecule(KxMolBase& mol) const = 0;
  virtual bool MakeQueryScreen(KxSubSearchScreen& screen, const KxQMolBase& query) const = 0;
  virtual bool MakeMoleculeScreen(KxSubSearchScreen& screen, const KxMolBase& mol) const = 0;

  const KxSubSearchScreenType& GetScreenType() const { return *type_; }
  KxScreenBitTable& GetBitTable() { return *table_; }
  const KxScreenBitTable& GetBitTable() const { return *table_; }

 private:
  std::unique_ptr<KxSubSearchScreenType> type_;
  std::unique_ptr<KxScreenBitTable> table_;
};

class KxSubSearchScreenRegistry {
 public:
  // The registry, built on the first call (all three creators). Thread-safe.
  static KxSubSearchScreenRegistry& Instance();

  const KxSubSearchScreenType* FindType(uint32_t id) const;
  const KxSubSearchScreenCreatorBase* FindCreator(uint32_t id) const;
  const std::vector<std::unique_ptr<KxSubSearchScreenCreatorBase>>& GetCreators() const { return creators_; }

 private:
  KxSubSearchScreenRegistry();
  std::map<uint32_t, const KxSubSearchScreenType*> types_;
  std::map<uint32_t, const KxSubSearchScreenCreatorBase*> byId_;
  std::vector<std::unique_ptr<KxSubSearchScreenCreatorBase>> creators_;
};

// The creators of the three screen types, new and owned by the caller; the
// registry calls them in this order.
KxSubSearchScreenCreatorBase* KxNewMoleculeSubSearchScreenCreator();
KxSubSearchScreenCreatorBase* KxNewMDLSubSearchScreenCreator();
KxSubSearchScreenCreatorBase* KxNewSMARTSSubSearchScreenCreator();

// Registration helpers for creator constructors.
//
// [1] registers `description` itself; otherwise description + " (t X)" per
// threshold t, written "description (2X)".
KxScreenThresholdBits KxScreenCreatorAddCountBits(KxSubSearchScreenCreatorBase& creator,
                                                  const std::string& description,
                                                  const std::vector<uint32_t>& thresholds);
// prefix + readable SMARTS + " (tX)" per threshold (also for [1]), and one
// multi-pattern over the bits: into `slot`, or appended to `patterns`.
void KxScreenCreatorAddSmartsMultiPattern(KxSubSearchScreenCreatorBase& creator,
                                          std::unique_ptr<KxScreenPatternBase>& slot, const std::string& smarts,
                                          const std::string& prefix, const std::vector<uint32_t>& thresholds);
void KxScreenCreatorAddMultiPattern(KxSubSearchScreenCreatorBase& creator, KxScreenPatternList& patterns,
                                    const std::string& smarts, const std::string& prefix,
                                    const std::vector<uint32_t>& thresholds);
// prefix + readable SMARTS, one single-bit pattern per SMARTS.
void KxScreenCreatorAddPatterns(KxSubSearchScreenCreatorBase& creator, KxScreenPatternList& patterns,
                                const std::string& prefix, const std::vector<std::string>& smarts);

// Work budget of the searches of one screen (ring searches and pattern
// counts, KxSubSearchBudget steps): a fixed part and a part per atom. A
// drug-sized molecule spends at most about a hundred thousand steps; large polycyclic and
// dense graphs have exponentially many rings and would spend any amount.
inline constexpr uint64_t kKxScreenBudgetBase = 2000000;
inline constexpr uint64_t kKxScreenBudgetPerAtom = 8000;

// Sets every bit of a molecule screen, or clears every bit of a query
// screen, with the warning.
void KxScreenBudgetRanOut(const KxSubSearchScreenCreatorBase& creator, KxSubSearchScreen& screen,
                          bool moleculeSide);

// Makes one screen with `make` (a callable returning whether it made one)
// for `graph` under the work budget. When the budget runs out the searches'
// answers may fall short: a molecule screen then gets every bit (a molecule
// screen with extra bits still passes every query that matches the
// molecule), a query screen none (it then rules out nothing), and one
// warning says so.
template <class Make>
bool KxScreenMakeWithinBudget(const KxSubSearchScreenCreatorBase& creator, KxSubSearchScreen& screen,
                              const KxMolBase& graph, bool moleculeSide, Make make) {
  KxSubSearchBudget budget(kKxScreenBudgetBase + kKxScreenBudgetPerAtom * graph.NumAtoms());
  const bool made = make();
  if (budget.Exhausted()) KxScreenBudgetRanOut(creator, screen, moleculeSide);
  return made;
}

// Screens made without touching the caller's objects: the molecule (query)
// is copied, the copy prepared and screened. The query form runs CheckQuery
// first and makes nothing when it refuses. False when nothing was made.
bool KxMakeMoleculeScreenOf(const KxSubSearchScreenCreatorBase& creator, KxSubSearchScreen& screen,
                            const KxMolBase& mol);
bool KxMakeQueryScreenOf(const KxSubSearchScreenCreatorBase& creator, KxSubSearchScreen& screen,
                         const KxQMolBase& query, const char* label);

}  // namespace KxChem
