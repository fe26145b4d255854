/*
 * A screen bit table gives each distinct description one bit, and a creator owns its screen type
 * and its table. The registry builds the three screen creators once and finds their types and
 * creators by type id. The registration helpers turn a description or a SMARTS and a list of count
 * thresholds into table bits and screen patterns. The making functions prepare a copy of the
 * molecule or query and pass it to the creator, and a search that runs out of budget is reported
 * with a warning.
 */
#include "chem/screens/screen_creator.h"

#include <numeric>

#include "chem/screens/screen_prepare.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// ------------------------------------------------------------- bit table

KxScreenBitTable::KxScreenBitTable(uint32_t bits, uint32_t hashBits, uint32_t hashWidth,
                                   std::vector<uint32_t> order)
    : bits_(bits), hashBits_(hashBits), hashWidth_(hashWidth), order_(std::move(order)) {}

// Hands out one bit per distinct description, and a repeated description gets its first bit back.
// A new one takes the next free slot: with an order the slot indexes it, so order {5, 2} gives 5
// and then 2; without one, slots are bits 0, 1, and so on. When every slot is taken it reports an
// error and returns kKxScreenNoBit, storing nothing and leaving next_ where it was.
uint32_t KxScreenBitTable::GetBit(const std::string& description) {
  // Reads take the lock as well: registration is rare (the registry's
  // construction) and an unlocked read of a map being inserted into is a race.
  std::scoped_lock lock(mutex_);
  if (const auto found = descriptions_.find(description); found != descriptions_.end()) return found->second;
  const uint32_t limit = order_.empty() ? bits_ : static_cast<uint32_t>(order_.size());
  if (next_ >= limit) {
    KxErrorHandler::Error(KxGlobalErrorHandler, "All bits of a screen bit table are in use (%u).", limit);
    return kKxScreenNoBit;
  }
  const uint32_t bit = order_.empty() ? next_ : order_[next_];
  descriptions_.emplace(description, bit);
  ++next_;
  return bit;
}

// Only looks up and never registers; on a miss, bit keeps its old value.
bool KxScreenBitTable::FindBit(const std::string& description, uint32_t& bit) const {
  std::scoped_lock lock(mutex_);
  const auto found = descriptions_.find(description);
  if (found == descriptions_.end()) return false;
  bit = found->second;
  return true;
}

// next_ advances only on a successful registration, so it equals the number of distinct
// descriptions.
uint32_t KxScreenBitTable::GetRegisteredCount() const {
  std::scoped_lock lock(mutex_);
  return next_;
}

// Returns a copy taken under the lock, so the caller can read it while others register.
std::map<std::string, uint32_t> KxScreenBitTable::GetDescriptions() const {
  std::scoped_lock lock(mutex_);
  return descriptions_;
}

// ------------------------------------------------------------- creators

KxSubSearchScreenCreatorBase::KxSubSearchScreenCreatorBase(uint32_t type, uint32_t bits, uint32_t hashBits,
                                                           uint32_t hashWidth, const uint32_t* order,
                                                           const std::string& name, const std::string& version)
    : type_(std::make_unique<KxSubSearchScreenType>(type, bits, name, KxScreenVersionCode(version))),
      table_(std::make_unique<KxScreenBitTable>(bits, hashBits, hashWidth,
                                                order ? std::vector<uint32_t>(order, order + bits)
                                                      : std::vector<uint32_t>())) {}

KxSubSearchScreenCreatorBase::~KxSubSearchScreenCreatorBase() = default;

// ------------------------------------------------------------- registry

KxSubSearchScreenRegistry::KxSubSearchScreenRegistry() {
  // Builds the three creators in this order, then indexes each one by its screen type id; on a
  // duplicate id, emplace keeps the first. Both maps hold raw pointers into creators_, which owns
  // the creators.
  creators_.emplace_back(KxNewMoleculeSubSearchScreenCreator());
  creators_.emplace_back(KxNewMDLSubSearchScreenCreator());
  creators_.emplace_back(KxNewSMARTSSubSearchScreenCreator());
  for (const auto& c : creators_) {
    const uint32_t id = c->GetScreenType().GetType();
    types_.emplace(id, &c->GetScreenType());
    byId_.emplace(id, c.get());
  }
}

// The function-local static is initialised once, even when several threads make the first call.
KxSubSearchScreenRegistry& KxSubSearchScreenRegistry::Instance() {
  // Never destroyed: screens point at its types until the process ends.
  static KxSubSearchScreenRegistry* registry = new KxSubSearchScreenRegistry;
  return *registry;
}

// Returns nullptr for an id no creator registered.
const KxSubSearchScreenType* KxSubSearchScreenRegistry::FindType(uint32_t id) const {
  const auto found = types_.find(id);
  return found == types_.end() ? nullptr : found->second;
}

const KxSubSearchScreenCreatorBase* KxSubSearchScreenRegistry::FindCreator(uint32_t id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

// ------------------------------------------------------------- registration

KxScreenThresholdBits KxScreenCreatorAddCountBits(KxSubSearchScreenCreatorBase& creator,
                                                  const std::string& description,
                                                  const std::vector<uint32_t>& thresholds) {
  KxScreenBitTable& table = creator.GetBitTable();
  // A lone threshold of 1 registers the plain description. Any other list registers one bit per
  // threshold, named description (tX), so {1, 3} on N gives N (1X) and N (3X). An empty list
  // registers nothing.
  if (thresholds.size() == 1 && thresholds[0] == 1) return {{table.GetBit(description), 1, description}};
  KxScreenThresholdBits out;
  for (uint32_t t : thresholds) {
    std::string text = description + " (" + std::to_string(t) + "X)";
    const uint32_t bit = table.GetBit(text);
    out.push_back({bit, t, std::move(text)});
  }
  return out;
}

namespace {
std::unique_ptr<KxMultiScreenPattern> MakeMultiPattern(KxSubSearchScreenCreatorBase& creator,
                                                       const std::string& smarts, const std::string& prefix,
                                                       const std::vector<uint32_t>& thresholds) {
  // Unlike KxScreenCreatorAddCountBits, this always appends (tX), even for a lone threshold of 1,
  // and registers the bits in threshold order.
  const std::string base = prefix + KxScreenSmartsDescription(smarts);
  KxMultiScreenPattern::Thresholds pairs;
  for (uint32_t t : thresholds)
    pairs.emplace_back(creator.GetBitTable().GetBit(base + " (" + std::to_string(t) + "X)"), t);
  return std::make_unique<KxMultiScreenPattern>(smarts, pairs);
}
}  // namespace

void KxScreenCreatorAddSmartsMultiPattern(KxSubSearchScreenCreatorBase& creator,
                                          std::unique_ptr<KxScreenPatternBase>& slot, const std::string& smarts,
                                          const std::string& prefix, const std::vector<uint32_t>& thresholds) {
  slot = MakeMultiPattern(creator, smarts, prefix, thresholds);
}

void KxScreenCreatorAddMultiPattern(KxSubSearchScreenCreatorBase& creator, KxScreenPatternList& patterns,
                                    const std::string& smarts, const std::string& prefix,
                                    const std::vector<uint32_t>& thresholds) {
  patterns.push_back(MakeMultiPattern(creator, smarts, prefix, thresholds));
}

void KxScreenCreatorAddPatterns(KxSubSearchScreenCreatorBase& creator, KxScreenPatternList& patterns,
                                const std::string& prefix, const std::vector<std::string>& smarts) {
  for (const std::string& s : smarts) {
    // Each SMARTS is named by prefix plus its description; two SMARTS that give the same name
    // share one bit.
    const uint32_t bit = creator.GetBitTable().GetBit(prefix + KxScreenSmartsDescription(s));
    patterns.push_back(std::make_unique<KxScreenPattern>(s, bit));
  }
}

// ------------------------------------------------------------- making on copies

void KxScreenBudgetRanOut(const KxSubSearchScreenCreatorBase& creator, KxSubSearchScreen& screen,
                          bool moleculeSide) {
  // Sets the type only when the screen has none. The molecule side then gets every bit from 0 to
  // the type's bit count, the query side is cleared, and either way a warning names the screen
  // type.
  const uint32_t bits = creator.GetScreenType().GetBitCount();
  if (!screen.HasScreenType()) screen.SetScreenType(&creator.GetScreenType());
  if (moleculeSide) {
    for (uint32_t b = 0; b < bits; ++b) screen.SetBit(b);
  } else {
    screen.ClearAll();
  }
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s: the screen's searches ran out of their work budget; %s",
                          creator.GetScreenType().GetName().c_str(),
                          moleculeSide ? "every bit of the molecule screen is set"
                                       : "the query screen has no bit set");
}

namespace {

bool HasHydrogenAtom(const KxMolBase& mol) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetAtomicNum() == 1) return true;
  return false;
}

}  // namespace

bool KxMakeMoleculeScreenOf(const KxSubSearchScreenCreatorBase& creator, KxSubSearchScreen& screen,
                            const KxMolBase& mol) {
  // Preparation and sweeping work on a copy, so the caller's molecule is left as it was. A failed
  // copy or a failed screen returns false.
  std::unique_ptr<KxMolBase> copy(mol.CreateMolCopy());
  if (!copy) return false;
  creator.PrepareMolecule(*copy);
  // The copy is ours: swept here, the screen needs no second one.
  if (copy->GetType() == KxMolTypeHashes::GraphMol) copy->Sweep();
  if (!creator.MakeMoleculeScreen(screen, *copy)) return false;
  // Tested on the original, because the prepared copy may hold hydrogens only as counts.
  if (!HasHydrogenAtom(mol)) return true;
  // Hydrogens held as atoms are atoms to a search of the molecule as the
  // caller holds it: *, A, D and X count them, and the prepared copy has
  // them only as counts. The screen of the molecule as held, perceived but
  // with its hydrogens kept, is added, so the screen passes the molecule
  // whether it is searched as held or as prepared.
  std::unique_ptr<KxMolBase> held(mol.CreateMolCopy());
  if (!held) return true;
  KxScreenPerceiveMolecule(*held);
  if (held->GetType() == KxMolTypeHashes::GraphMol) held->Sweep();
  KxSubSearchScreen withHydrogens;
  // If this second screen fails or differs in size, the prepared screen is kept and the call still
  // succeeds. Otherwise its bits are ORed in, so the screen only gains bits.
  if (!creator.MakeMoleculeScreen(withHydrogens, *held) || withHydrogens.GetSize() != screen.GetSize()) return true;
  for (uint32_t b = 0; b < screen.GetSize(); ++b)
    if (withHydrogens.IsSet(b)) screen.SetBit(b);
  return true;
}

bool KxMakeQueryScreenOf(const KxSubSearchScreenCreatorBase& creator, KxSubSearchScreen& screen,
                         const KxQMolBase& query, const char* label) {
  // The check runs on the caller's query before any copy is made; preparation then changes only
  // the copy.
  if (!creator.CheckQuery(query, label)) return false;
  std::unique_ptr<KxQMolBase> copy(query.CreateCopy());
  if (!copy) return false;
  creator.PrepareQuery(*copy);
  return creator.MakeQueryScreen(screen, *copy);
}

}  // namespace KxChem
