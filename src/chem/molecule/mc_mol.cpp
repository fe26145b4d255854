// Multi-conformer molecules: the conformer list with its active stack, the
// graph edits that keep every conformer in step, copies, and the KxMol
// holder.
#include "chem/molecule/mc_mol.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "chem/molecule/group.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "system/byte_stream.h"
#include "system/error_handler.h"
#include "system/half_float.h"
#include "system/iterator_kinds.h"
#include "system/tag_registry.h"

namespace KxChem {
namespace {

using KxSystem::KxAnd;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxPredVectorPtrIter;
using KxSystem::KxVectorPtrIter;

// Owns the iterators returned by the GetConfs and GetGroups calls below and deletes them at scope
// end.
template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

// The type hash for each coordinate precision, read by GetType and IsType; a precision with no
// specialization gets 0.
template <class T>
constexpr uint64_t kMCMolTypeHash = 0;
template <>
constexpr uint64_t kMCMolTypeHash<float> = KxMolTypeHashes::MCMolFloat;
template <>
constexpr uint64_t kMCMolTypeHash<double> = KxMolTypeHashes::MCMolDouble;
template <>
constexpr uint64_t kMCMolTypeHash<long double> = KxMolTypeHashes::MCMolLongDouble;
template <>
constexpr uint64_t kMCMolTypeHash<KxHalfFloat> = KxMolTypeHashes::MCMolHalf;

// The atom and bond maps of one copy, sized by the source (on the stack
// when small).
struct CopyMaps {
  // Each array holds at least one entry even when the source's maximum index is 0, and is
  // zero-filled so that any item not copied reads as a null image.
  explicit CopyMaps(const KxMolBase& source)
      : atoms(std::max(1u, source.GetMaxAtomIdx())), bonds(std::max(1u, source.GetMaxBondIdx())) {
    std::fill_n(atoms.data(), atoms.size(), nullptr);
    std::fill_n(bonds.data(), bonds.size(), nullptr);
  }
  KxPlatform::KxScratchArray<KxAtomBase*> atoms;
  KxPlatform::KxScratchArray<KxBondBase*> bonds;
};

// A conformer whose graph is this molecule's own cannot survive the copy
// that replaces that graph.
bool IsOwnConf(const KxMolBase& mol, const KxMCMolBase* self) {
  // True only when mol is a conformer owned by self; CopyFrom checks this before it replaces the
  // graph.
  return mol.IsType(KxMolTypeHashes::ConfBase) && static_cast<const KxConfBase&>(mol).GetMCMol() == self;
}

}  // namespace

// The abstract molecule's own operation: a graph molecule seen through the
// KxMolBase interface, so with the active conformer's coordinates.
KxMolBase* KxMCMolBase::CreateMolCopy() const { return KxNewMolBase(*this, 1); }

// ---------------------------------------------------------------------------
// The conformer list

template <class T, unsigned Dim>
KxConfBase* KxMCMolImpl<T, Dim>::Add(KxConfBase* conf) {
  // The unique_ptr deletes conf if push_back throws and is released only once the list holds it;
  // indices follow nextIdx_, so conformers get 0, 1, 2 and so on until the next renumbering.
  std::unique_ptr<KxConfBase> owned(conf);
  confs_.push_back(conf);
  owned.release();
  conf->SetIdx(nextIdx_++);
  // Only the first conformer is made active, replacing whatever the stack top held; later ones
  // leave the active stack unchanged.
  if (confs_.size() == 1) {
    if (!active_.empty()) active_.pop_front();
    active_.push_front(conf);
  }
  return conf;
}

template <class T, unsigned Dim>
std::size_t KxMCMolImpl<T, Dim>::Position(const KxConfBase* conf) const {
  // The parent test rules out most strangers, and a conformer's index is its
  // place until the list is reordered, so the scan is rarely needed.
  if (!conf || conf->GetMCMol() != owner_) return kNoPosition;
  // Positions go stale after OrderConfs until SweepConfs renumbers, so a failed index guess falls
  // back to a linear scan.
  const std::size_t guess = conf->GetIdx();
  if (guess < confs_.size() && confs_[guess] == conf) return guess;
  const auto at = std::find(confs_.begin(), confs_.end(), conf);
  return at == confs_.end() ? kNoPosition : static_cast<std::size_t>(at - confs_.begin());
}

template <class T, unsigned Dim>
bool KxMCMolImpl<T, Dim>::IsMember(const KxConfBase* conf) const {
  return Position(conf) != kNoPosition;
}

template <class T, unsigned Dim>
bool KxMCMolImpl<T, Dim>::SetActive(KxConfBase* conf) {
  // Replaces the top of the stack, so its depth only grows when the stack was empty.
  if (!IsMember(conf)) return false;
  if (!active_.empty()) active_.pop_front();
  active_.push_front(conf);
  return true;
}

template <class T, unsigned Dim>
bool KxMCMolImpl<T, Dim>::PushActive(KxConfBase* conf) {
  // Stacks on top of the current one; after PushActive(B) over A, PopActive returns A again.
  if (!IsMember(conf)) return false;
  active_.push_front(conf);
  return true;
}

template <class T, unsigned Dim>
KxConfBase* KxMCMolImpl<T, Dim>::PopActive() {
  if (!active_.empty()) active_.pop_front();
  return GetActive();
}

template <class T, unsigned Dim>
KxConfBase* KxMCMolImpl<T, Dim>::GetActive() const {
  // With an empty stack the active one is the first conformer in list order that is not marked
  // deleted; with no deleted conformers that is simply the first.
  if (!active_.empty()) return active_.front();
  if (NumConfs() == 0) return nullptr;
  for (KxConfBase* c : confs_)
    if (deleted_ == 0 || !c->IsDeleted()) return c;
  return nullptr;
}

template <class T, unsigned Dim>
void KxMCMolImpl<T, Dim>::ClearConfs() {
  // The stack is cleared before the conformers are destroyed, the swap frees the vector's
  // capacity, and indices start again at 0.
  active_.clear();
  for (KxConfBase* c : confs_) delete c;
  std::vector<KxConfBase*>().swap(confs_);
  deleted_ = 0;
  nextIdx_ = 0;
}

template <class T, unsigned Dim>
void KxMCMolImpl<T, Dim>::EraseFromStack(const KxConfBase* conf) {
  // Removes every occurrence, since the same conformer can be pushed more than once.
  std::erase(active_, conf);
}

template <class T, unsigned Dim>
bool KxMCMolImpl<T, Dim>::DeleteConf(KxConfBase* conf) {
  if (!IsMember(conf)) return false;
  // Every entry goes: a lower one would name a destroyed conformer after the
  // next sweep.
  EraseFromStack(conf);
  // Deleting a conformer that is already marked returns true without counting it twice.
  if (conf->IsDeleted()) return true;
  ++deleted_;
  conf->MarkDeleted();
  return true;
}

template <class T, unsigned Dim>
bool KxMCMolImpl<T, Dim>::SweepConfs() {
  // Marked conformers are destroyed and the rest are compacted in their old order; e.g. [A, B
  // marked, C] becomes [A, C] with indices 0 and 1.
  if (deleted_ != 0) {
    deleted_ = 0;
    auto keep = confs_.begin();
    for (KxConfBase* c : confs_) {
      if (c->IsDeleted()) {
        EraseFromStack(c);
        delete c;
      } else {
        *keep++ = c;
      }
    }
    confs_.erase(keep, confs_.end());
  }
  // Renumbering runs even when nothing was deleted, so indices match places again after
  // OrderConfs.
  nextIdx_ = 0;
  for (KxConfBase* c : confs_) c->SetIdx(nextIdx_++);
  return true;
}

template <class T, unsigned Dim>
bool KxMCMolImpl<T, Dim>::OrderConfs(const std::vector<KxConfBase*>& order) {
  // One mark per list place: entries are found by their place, so a
  // stranger, a null or a repeat is caught before anything moves. Places
  // are looked up in a sorted copy when the indices no longer give them.
  std::vector<unsigned char> taken(confs_.size(), 0);
  std::vector<std::pair<const KxConfBase*, std::size_t>> byAddress;
  for (const KxConfBase* c : order) {
    std::size_t place = kNoPosition;
    if (c && c->GetMCMol() == owner_) {
      const std::size_t guess = c->GetIdx();
      if (guess < confs_.size() && confs_[guess] == c) {
        place = guess;
      } else {
        if (byAddress.empty()) {
          byAddress.reserve(confs_.size());
          for (std::size_t i = 0; i < confs_.size(); ++i) byAddress.emplace_back(confs_[i], i);
          std::sort(byAddress.begin(), byAddress.end());
        }
        // Pairing c with index 0 makes lower_bound land on the pair for c if it is in the list.
        const auto at = std::lower_bound(byAddress.begin(), byAddress.end(), std::make_pair(c, std::size_t{0}));
        if (at != byAddress.end() && at->first == c) place = at->second;
      }
    }
    // A null, a stranger or a repeat returns false before confs_ is touched.
    if (place == kNoPosition || taken[place]) return false;
    taken[place] = 1;
  }
  // Listed conformers come first in the given order, then the unlisted ones in their old order:
  // [A, B, C, D] with {C, A} gives [C, A, B, D]; an empty order leaves the list as it was.
  std::vector<KxConfBase*> next(order.begin(), order.end());
  next.reserve(confs_.size());
  for (std::size_t i = 0; i < confs_.size(); ++i)
    if (!taken[i]) next.push_back(confs_[i]);
  confs_.swap(next);
  return true;
}

template <class T, unsigned Dim>
bool KxMCMolImpl<T, Dim>::Replace(KxConfBase* old, KxConfBase* fresh) {
  // Takes ownership of fresh at once, so on failure it is deleted here.
  std::unique_ptr<KxConfBase> owned(fresh);
  const std::size_t place = Position(old);
  if (!fresh || place == kNoPosition) return false;
  // The deleted count follows the swap: it drops if old was marked and rises if fresh is.
  if (old->IsDeleted() && deleted_ != 0) --deleted_;
  if (fresh->IsDeleted()) ++deleted_;
  // fresh takes old's index and list place, and stack entries naming old are pointed at fresh
  // before old is destroyed.
  fresh->SetIdx(old->GetIdx());
  confs_[place] = owned.release();
  std::replace(active_.begin(), active_.end(), old, fresh);
  delete old;
  return true;
}

template <class T, unsigned Dim>
KxIterBase<KxConfBase>* KxMCMolImpl<T, Dim>::GetConfs() const {
  // With nothing marked the plain vector walk is used; otherwise marked conformers are filtered
  // out.
  if (deleted_ == 0) return new KxVectorPtrIter<KxConfBase>(confs_);
  return new KxPredVectorPtrIter<NotDeletedConf<T, Dim>>(confs_, NotDeletedConf<T, Dim>());
}

template <class T, unsigned Dim>
KxIterBase<KxConfBase>* KxMCMolImpl<T, Dim>::GetConfs(const KxUnaryPredicate<KxConfBase>& pred) const {
  if (deleted_ == 0) return new KxPredVectorPtrIter<KxUnaryPredicate<KxConfBase>>(confs_, pred);
  // The caller's predicate is combined with the not-deleted test, so only live conformers are
  // offered to it.
  const KxAnd<KxConfBase> live(NotDeletedConf<T, Dim>(), pred);
  return new KxPredVectorPtrIter<KxAnd<KxConfBase>>(confs_, live);
}

template <class T, unsigned Dim>
KxConfBase* KxMCMolImpl<T, Dim>::GetConf(const KxUnaryPredicate<KxConfBase>& pred) const {
  IterPtr<KxConfBase> it(GetConfs(pred));
  // The first conformer that passes, or null.
  return it->IsValid() ? it->CurrentPtr() : nullptr;
}

// ---------------------------------------------------------------------------
// Construction and copies

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::KxMCMolTmplt() : owner_(this), confs_(this), graph_(this) {
  // A new molecule starts with one empty conformer, which Add makes active.
  NewConf();
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::KxMCMolTmplt(KxMCMolBase* owner)
    : owner_(owner), confs_(owner), graph_(owner) {}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::KxMCMolTmplt(const KxMolBase& source)
    : KxMCMolBase(), owner_(this), confs_(this), graph_(this) {
  // Generic data are copied first; CopyAsSingle then builds the graph and one conformer from the
  // source.
  KxBase::operator=(source);
  CopyAsSingle(source);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::KxMCMolTmplt(const KxMCMolTmplt& source)
    : KxMCMolBase(), owner_(this), confs_(this), graph_(this) {
  KxBase::operator=(source);
  // Null maps make CopyAllConfs build its own.
  CopyAllConfs(source, nullptr, nullptr);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::CreateCopy() const {
  return new KxMCMolTmplt(*this);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
void KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::CopyAsSingle(const KxMolBase& source) {
  confs_.ClearConfs();
  CopyMaps maps(source);
  // CopyGraph fills the maps from source items to their new copies, which the group copy below
  // needs.
  KxMolStorage::CopyGraph(graph_, source, false, false, maps.atoms.data(), maps.bonds.data());
  confs_.ClearConfs();
  // Coordinates come from the source, and as the first conformer it becomes active.
  KxConfBase* conf = Adopt(new Conf(owner_, source));  // the first conformer: active
  // The conformer takes the source's generic data, but the group list in them names the source's
  // atoms, so it is removed and rebuilt through the maps.
  KxClearSDDataAll(*owner_);
  conf->KxBase::operator=(source);
  KxRemoveGroupList(*conf);
  if (source.NumGroups() != 0) KxCopyGroupsWithMaps(*conf, source, maps.atoms.data(), maps.bonds.data());
  conf->SetTitle(std::string(source.GetTitle()));
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::CopyAllConfs(const KxMCMolBase& source, KxAtomBase** atomMap,
                                                               KxBondBase** bondMap) {
  confs_.ClearConfs();
  // The conformers' groups are rebuilt through the maps, so make them when
  // the caller gives none.
  std::unique_ptr<CopyMaps> own;
  // Own maps are made only when a map is missing; a map the caller gives is used and left filled
  // for the caller.
  if (!atomMap || !bondMap) {
    own = std::make_unique<CopyMaps>(source);
    if (!atomMap) atomMap = own->atoms.data();
    if (!bondMap) bondMap = own->bonds.data();
  }
  if (!KxMolStorage::CopyGraph(graph_, source, false, false, atomMap, bondMap)) return false;
  confs_.ClearConfs();
  const KxConfBase* sourceActive = source.GetActive();
  // Each source conformer gets a copy in this molecule, in the source's walk order.
  IterPtr<KxConfBase> it(source.GetConfs());
  for (; it->IsValid(); it->Next()) {
    const KxConfBase& c = it->Current();
    KxConfBase* copy = Adopt(new Conf(owner_, c));
    // A copied group list names the source's atoms: always replaced.
    KxRemoveGroupList(*copy);
    if (c.NumGroups() != 0) KxCopyGroupsWithMaps(*copy, c, atomMap, bondMap);
    // The copy of the source's active conformer becomes active; otherwise the first copy,
    // activated by Add, stays active.
    if (&c == sourceActive) confs_.SetActive(copy);
  }
  return true;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::CopyFrom(const KxMolBase& mol) {
  if (&mol == this) return true;
  // The detached copy is not a conformer of this molecule, so the recursive call takes the normal
  // path.
  if (IsOwnConf(mol, owner_)) {
    // Copy it out first: replacing the graph destroys the source itself.
    std::unique_ptr<KxMolBase> detached(mol.CreateMolCopy());
    return CopyFrom(*detached);
  }
  // The stack is emptied before copying so it holds no conformer that the copy destroys.
  confs_.ClearStack();
  CopyAsSingle(mol);
  return true;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::CopyFrom(const KxMCMolBase& mol) {
  return CopyFrom(static_cast<const KxMolBase&>(mol));
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::CopyWithMaps(const KxMCMolBase& mol, KxAtomBase** atomMap,
                                                               KxBondBase** bondMap) {
  // Copying onto itself returns true and changes nothing.
  if (&mol == this) return true;
  confs_.ClearStack();
  return CopyAllConfs(mol, atomMap, bondMap);
}

// ---------------------------------------------------------------------------
// Whole-molecule state

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
void KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::Clear() {
  // After clearing the graph, conformers and data a new empty conformer is made active, so the
  // molecule keeps one.
  graph_.Clear();
  confs_.ClearConfs();
  KxBase::Clear();
  confs_.SetActive(NewConf());
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
void KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::ClearGraphAndData() {
  // Conformers are kept here; only the graph and the generic data go.
  graph_.Clear();
  KxBase::Clear();
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::DeleteConfs() {
  // Every conformer is destroyed and replaced by one new empty active one; the result is always
  // true.
  confs_.ClearConfs();
  confs_.SetActive(NewConf());
  return true;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
uint64_t KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetType() const {
  return kMCMolTypeHash<T>;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::IsType(uint64_t hash) const {
  return hash == kMCMolTypeHash<T> || KxMCMolBase::IsType(hash);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
unsigned int KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::CountOf(unsigned int kind) const {
  // Kinds 1, 2 and 5 are answered by the graph, kind 3 is the conformer count, and any other kind
  // gives 0.
  switch (kind) {
    case 1:
    case 2:
    case 5:
      return graph_.CountOf(kind);
    case 3:
      return confs_.NumConfs();
    default:
      return 0;
  }
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::IsValid() const {
  // Needs at least one atom and at least one conformer not marked deleted.
  return graph_.NumAtoms() != 0 && confs_.NumMembers() != confs_.NumDeleted();
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetTitle(const std::string& title) {
  // Titles set here are stored on the graph, not on a conformer.
  return graph_.SetTitle(title);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetTitle(const char* title) {
  return graph_.SetTitle(title);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
const char* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetTitle() const {
  // The graph's own title wins when non-empty; otherwise the active conformer's title if it has a
  // non-empty one; otherwise the graph's empty title.
  const char* own = graph_.GetTitle();
  if (*own) return own;
  const KxConfBase* active = confs_.GetActive();
  if (!active || !active->HasTitle()) return own;
  const char* conf = active->GetTitle();
  return *conf ? conf : own;
}

// ---------------------------------------------------------------------------
// Passed to the active conformer

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::ActiveOrWarn(const char* op) const {
  // Returns null with a warning that names the operation, e.g. "KxMol::GetEnergy() : no active
  // conformer"; callers then give a neutral result.
  KxConfBase* active = confs_.GetActive();
  if (!active) KxErrorHandler::Warning(KxGlobalErrorHandler, "KxMol::%s() : no active conformer", op);
  return active;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
double KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetEnergy() const {
  const KxConfBase* active = ActiveOrWarn("GetEnergy");
  if (!active) return 0.0;
  const double energy = active->GetEnergy();
  // NaN and infinity both give the warning and a result of 0.0.
  if (KxPlatform::KxIsNaNOrInf(energy)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxMol::GetEnergy() : is a NaN");
    return 0.0;
  }
  return energy;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetEnergy(double energy) {
  // The double is narrowed to float and handled by the float overload.
  return SetEnergy(static_cast<float>(energy));
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetEnergy(float energy) {
  KxConfBase* active = ActiveOrWarn("SetEnergy");
  return active && active->SetEnergy(energy);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetDimension(unsigned int dim) {
  KxConfBase* active = ActiveOrWarn("SetDimension");
  return active && active->SetDimension(dim);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
unsigned int KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetDimension() const {
  const KxConfBase* active = ActiveOrWarn("GetDimension");
  return active ? active->GetDimension() : 0;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetCoords(const long double* xyz) {
  // Each coordinate setter and getter acts on the active conformer only and fails with a warning
  // when there is none.
  KxConfBase* active = ActiveOrWarn("SetCoords");
  return active && active->SetCoords(xyz);
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetCoords(const double* xyz) {
  KxConfBase* active = ActiveOrWarn("SetCoords");
  return active && active->SetCoords(xyz);
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetCoords(const float* xyz) {
  KxConfBase* active = ActiveOrWarn("SetCoords");
  return active && active->SetCoords(xyz);
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetCoords(const KxHalfFloat* xyz) {
  KxConfBase* active = ActiveOrWarn("SetCoords");
  return active && active->SetCoords(xyz);
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetCoords(const KxAtomBase* atom, const long double* xyz) {
  KxConfBase* active = ActiveOrWarn("SetCoords");
  return active && active->SetCoords(atom, xyz);
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetCoords(const KxAtomBase* atom, const double* xyz) {
  KxConfBase* active = ActiveOrWarn("SetCoords");
  return active && active->SetCoords(atom, xyz);
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetCoords(const KxAtomBase* atom, const float* xyz) {
  KxConfBase* active = ActiveOrWarn("SetCoords");
  return active && active->SetCoords(atom, xyz);
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) {
  KxConfBase* active = ActiveOrWarn("SetCoords");
  return active && active->SetCoords(atom, xyz);
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
void KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::ClearCoords() {
  if (KxConfBase* active = ActiveOrWarn("ClearCoords")) active->ClearCoords();
}

// Without an active conformer the caller's array is filled with zeros, so
// nothing reads what it did not write.
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetCoords(long double* xyz) const {
  if (const KxConfBase* active = ActiveOrWarn("GetCoords")) return active->GetCoords(xyz);
  // The fill covers Dim values per atom index up to the maximum; with Dim 3 and a maximum index of
  // 5 that is 15 zeros.
  std::fill_n(xyz, std::size_t{Dim} * GetMaxAtomIdx(), 0.0L);
  return false;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetCoords(double* xyz) const {
  if (const KxConfBase* active = ActiveOrWarn("GetCoords")) return active->GetCoords(xyz);
  std::fill_n(xyz, std::size_t{Dim} * GetMaxAtomIdx(), 0.0);
  return false;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetCoords(float* xyz) const {
  if (const KxConfBase* active = ActiveOrWarn("GetCoords")) return active->GetCoords(xyz);
  std::fill_n(xyz, std::size_t{Dim} * GetMaxAtomIdx(), 0.0f);
  return false;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetCoords(KxHalfFloat* xyz) const {
  if (const KxConfBase* active = ActiveOrWarn("GetCoords")) return active->GetCoords(xyz);
  std::fill_n(xyz, std::size_t{Dim} * GetMaxAtomIdx(), KxHalfFloat());
  return false;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetCoords(const KxAtomBase* atom, long double* xyz) const {
  if (const KxConfBase* active = ActiveOrWarn("GetCoords")) return active->GetCoords(atom, xyz);
  // One atom's coordinates: Dim zeros.
  std::fill_n(xyz, Dim, 0.0L);
  return false;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetCoords(const KxAtomBase* atom, double* xyz) const {
  if (const KxConfBase* active = ActiveOrWarn("GetCoords")) return active->GetCoords(atom, xyz);
  std::fill_n(xyz, Dim, 0.0);
  return false;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetCoords(const KxAtomBase* atom, float* xyz) const {
  if (const KxConfBase* active = ActiveOrWarn("GetCoords")) return active->GetCoords(atom, xyz);
  std::fill_n(xyz, Dim, 0.0f);
  return false;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const {
  if (const KxConfBase* active = ActiveOrWarn("GetCoords")) return active->GetCoords(atom, xyz);
  std::fill_n(xyz, Dim, KxHalfFloat());
  return false;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
unsigned int KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NumGroups() const {
  // Groups are kept on the active conformer, so switching conformers changes what these group
  // calls see.
  const KxConfBase* active = ActiveOrWarn("NumGroups");
  return active ? active->NumGroups() : 0;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxGroupBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewGroup(unsigned int groupType,
                                                                  const KxAtomBondSet& members) {
  KxConfBase* active = ActiveOrWarn("NewGroup");
  return active ? active->NewGroup(groupType, members) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxGroupBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewGroup(unsigned int groupType,
                                                                  const std::vector<KxAtomBase*>& atoms,
                                                                  const std::vector<KxBondBase*>& bonds) {
  KxConfBase* active = ActiveOrWarn("NewGroup");
  return active ? active->NewGroup(groupType, atoms, bonds) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxGroupBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewGroup(unsigned int groupType,
                                                                  const std::vector<KxBondBase*>& bonds) {
  KxConfBase* active = ActiveOrWarn("NewGroup");
  return active ? active->NewGroup(groupType, bonds) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxGroupBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewGroup(unsigned int groupType,
                                                                  const std::vector<KxAtomBase*>& atoms) {
  KxConfBase* active = ActiveOrWarn("NewGroup");
  return active ? active->NewGroup(groupType, atoms) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::DeleteGroup(KxGroupBase* group) {
  KxConfBase* active = ActiveOrWarn("DeleteGroup");
  return active && active->DeleteGroup(group);
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxGroupBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetGroup(const KxUnaryPredicate<KxGroupBase>& pred) const {
  const KxConfBase* active = ActiveOrWarn("GetGroup");
  return active ? active->GetGroup(pred) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxIterBase<KxGroupBase>* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetGroups(
    const KxUnaryPredicate<KxGroupBase>& pred) const {
  const KxConfBase* active = ActiveOrWarn("GetGroups");
  // Without an active conformer an empty iterator is returned instead of null, so callers can walk
  // and delete it the same way.
  return active ? active->GetGroups(pred) : new KxSystem::KxEmptyIter<KxGroupBase>();
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxIterBase<KxGroupBase>* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::GetGroups() const {
  const KxConfBase* active = ActiveOrWarn("GetGroups");
  return active ? active->GetGroups() : new KxSystem::KxEmptyIter<KxGroupBase>();
}

// ---------------------------------------------------------------------------
// Graph edits and the conformer hooks

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxAtomBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewAtom(unsigned int atomicNum) {
  // The atom is made in the shared graph, then every conformer is told of it through AtomAdded.
  KxAtomBase* atom = graph_.NewAtom(atomicNum);
  confs_.ForEach([atom](KxConfBase* c) { c->AtomAdded(atom); });
  return atom;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxAtomBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewAtom(const KxAtomBase& source) {
  KxAtomBase* atom = graph_.NewAtom(source);
  // Coordinates stay zero when the source atom has no parent molecule.
  double xyz[Dim] = {};
  if (const KxMolBase* from = source.GetParent()) from->GetCoords(&source, xyz);
  confs_.ForEach([&source, atom](KxConfBase* c) { c->AtomAddedFrom(&source, atom); });
  // Quietly skipped without an active conformer: every conformer that exists
  // already holds the coordinates.
  if (KxConfBase* active = confs_.GetActive()) active->SetCoords(atom, xyz);
  return atom;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxBondBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewBond(KxAtomBase* begin, KxAtomBase* end,
                                                                 unsigned int order) {
  KxBondBase* bond = graph_.NewBond(begin, end, order);
  // Conformers hear of a bond only when the graph made it.
  if (bond) confs_.ForEach([bond](KxConfBase* c) { c->BondAdded(bond); });
  return bond;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::DeleteAtom(KxAtomBase* atom) {
  // Perceived state is reset before the delete is tried, so it is reset even when the delete
  // fails.
  graph_.ResetPerceived();
  if (!graph_.DeleteAtom(atom)) return false;
  bool ok = true;
  // Writing the call before && ok makes every live conformer get the call after one fails; the
  // result is false if any failed.
  confs_.ForEachLive([&](KxConfBase* c) { ok = c->AtomDeleted(atom) && ok; });
  return ok;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::DeleteBond(KxBondBase* bond) {
  graph_.ResetPerceived();
  if (!graph_.DeleteBond(bond)) return false;
  bool ok = true;
  confs_.ForEachLive([&](KxConfBase* c) { ok = c->BondDeleted(bond) && ok; });
  return ok;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::Sweep() {
  // Groups are swept first, while deleted atoms are still marked, so groups left with no live
  // member go too.
  confs_.ForEachLive([](KxConfBase* c) { KxSweepGroups(*c); });
  const unsigned int n = graph_.NumAtoms();
  // At least one entry, so a molecule with no atoms still gets an array.
  KxPlatform::KxScratchArray<unsigned int> oldIdx(std::max(1u, n));
  {
    IterPtr<KxAtomBase> it(graph_.GetAtoms());
    // Records each live atom's index before the graph sweep renumbers them; with four atoms and
    // atom 1 deleted it holds 0, 2, 3.
    for (unsigned int k = 0; it->IsValid() && k < n; it->Next(), ++k) oldIdx[k] = it->Current().GetIdx();
  }
  graph_.Sweep();
  confs_.SweepConfs();
  bool ok = true;
  // Each live conformer gets the old indices to reorder its coordinates to the swept atom order.
  confs_.ForEachLive([&](KxConfBase* c) { ok = c->OrderAtomCoords(oldIdx.data()) && ok; });
  return ok;
}

// ---------------------------------------------------------------------------
// Adding conformers

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConf() {
  // A new conformer becomes active only when it is the first one.
  return Adopt(new Conf(owner_));
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConf(const long double* xyz) {
  // A null coordinate array creates nothing and returns null.
  return xyz ? Adopt(new Conf(owner_, xyz)) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConf(const double* xyz) {
  return xyz ? Adopt(new Conf(owner_, xyz)) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConf(const float* xyz) {
  return xyz ? Adopt(new Conf(owner_, xyz)) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConf(const KxHalfFloat* xyz) {
  return xyz ? Adopt(new Conf(owner_, xyz)) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConf(const KxConfBase* conf) {
  return conf ? Adopt(new Conf(owner_, *conf)) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConf(const KxMolBase* mol) {
  return mol ? Adopt(new Conf(owner_, *mol)) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConfTransformed(
    const KxConfBase* conf, const std::deque<KxTransBase*>& transforms) {
  return conf ? Adopt(new Conf(owner_, *conf, transforms)) : nullptr;
}
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
KxConfBase* KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::NewConfWithTorsions(
    const KxConfBase* conf, const std::vector<KxTorsionRecord>& torsions) {
  return conf ? Adopt(new Conf(owner_, *conf, torsions)) : nullptr;
}

template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
bool KxMCMolTmplt<T, Dim, Graph, ConfList, Conf>::ReplaceConf(KxConfBase* oldConf, KxConfBase* newConf) {
  // The list stores a copy of newConf built for this molecule, so the caller keeps newConf, while
  // Replace destroys oldConf; passing the same conformer twice returns true without change.
  if (!oldConf || !newConf || !confs_.IsMember(oldConf)) return false;
  if (oldConf == newConf) return true;
  return confs_.Replace(oldConf, new Conf(owner_, *newConf));
}

// Explicit instantiations for the four coordinate precisions, all three-dimensional.
template class KxMCMolImpl<float, 3>;
template class KxMCMolImpl<double, 3>;
template class KxMCMolImpl<long double, 3>;
template class KxMCMolImpl<KxHalfFloat, 3>;
template class KxMCMolTmplt<float, 3, KxGraphMolImpl, KxMCMolImpl<float, 3>, KxConfCart<float>>;
template class KxMCMolTmplt<double, 3, KxGraphMolImpl, KxMCMolImpl<double, 3>, KxConfCart<double>>;
template class KxMCMolTmplt<long double, 3, KxGraphMolImpl, KxMCMolImpl<long double, 3>, KxConfCart<long double>>;
template class KxMCMolTmplt<KxHalfFloat, 3, KxGraphMolImpl, KxMCMolImpl<KxHalfFloat, 3>, KxConfCart<KxHalfFloat>>;

// ---------------------------------------------------------------------------
// Factories by precision and the holder

KxMCMolBase* KxNewMCMolOfPrecision(unsigned int type) {
  // Codes 1 to 4 pick float, double, long double and half precision; any other code gives null.
  switch (type) {
    case 1:
      return new KxMCMolOf<float>();
    case 2:
      return new KxMCMolOf<double>();
    case 3:
      return new KxMCMolOf<long double>();
    case 4:
      return new KxMCMolOf<KxHalfFloat>();
    default:
      return nullptr;
  }
}

KxMCMolBase* KxNewMCMolOfPrecision(const KxMolBase& source, unsigned int type) {
  switch (type) {
    case 1:
      return new KxMCMolOf<float>(source);
    case 2:
      return new KxMCMolOf<double>(source);
    case 3:
      return new KxMCMolOf<long double>(source);
    case 4:
      return new KxMCMolOf<KxHalfFloat>(source);
    default:
      return nullptr;
  }
}

KxMol::KxMol(unsigned int type) : mol_(KxNewMCMolBase(type)) {}

KxMol::KxMol(const KxMolBase& source, unsigned int type) : mol_(KxNewMCMolBase(source, type)) {}

// Each holder owns its molecule, so copying clones it with CreateCopy.
KxMol::KxMol(const KxMol& other) : mol_(other.mol_->CreateCopy()) {}

KxMol& KxMol::operator=(const KxMol& other) {
  if (this == &other) return *this;
  // The copy is made before the old molecule is deleted, so an exception from CreateCopy leaves
  // this holder unchanged.
  KxMCMolBase* copy = other.mol_->CreateCopy();
  delete mol_;
  mol_ = copy;
  return *this;
}

KxMol::~KxMol() { delete mol_; }

KxMol KxNewMCMol(unsigned int type) { return KxMol(type); }

KxMol KxNewMCMolCopy(const KxMolBase& source, unsigned int type) { return KxMol(source, type); }

// ---------------------------------------------------------------------------
// Molecule comment

uint32_t KxGetMolCommentTag() {
  // The tag id is looked up once, on first use.
  static const uint32_t tag = KxSystem::KxGetTagId("KxMolComment");
  return tag;
}

const char* KxGetMolComment(const KxMolBase& mol) {
  const uint32_t tag = KxGetMolCommentTag();
  // A molecule without a comment gives the empty string.
  if (!mol.HasData(tag)) return "";
  return mol.GetData<std::string>(tag).c_str();
}

void KxSetMolComment(KxMolBase& mol, const std::string& comment) {
  const uint32_t tag = KxGetMolCommentTag();
  // An empty comment deletes the data instead of storing an empty string.
  if (comment.empty())
    mol.DeleteData(tag);
  else
    mol.SetData<std::string>(tag, comment);
}

void KxSetMolComment(KxMolBase& mol, const char* comment) {
  // A null pointer counts as an empty comment and so deletes it.
  KxSetMolComment(mol, std::string(comment ? comment : ""));
}

}  // namespace KxChem
