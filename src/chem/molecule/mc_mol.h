#pragma once
// Multi-conformer molecules: one molecular graph (atoms, bonds, title,
// perceived flags) shared by an ordered list of conformers (conformer.h),
// each holding one complete set of coordinates with its own energy,
// dimension, title and generic data.
//
//   KxMol mol(2);                          // double coordinates
//   KxAtomBase* a = mol->NewAtom(6);       // every conformer grows with it
//   KxConfBase* second = mol->NewConf(xyz);
//   mol->SetActive(second);                // KxMolBase calls now see it
//
// Every KxMolBase operation either acts on the shared graph or is passed to
// the active conformer: the top of a stack of conformers the caller pushes
// and pops, or, when the stack is empty, the first live conformer. A new
// molecule has one empty active conformer of index 0.
//
// Conformer indices are given once, from a counter, when a conformer enters
// the list; only SweepConfs (and Sweep, which calls it) renumbers them
// 0, 1, 2 ... in list order. DeleteConf marks and counts; marked conformers
// are skipped by iteration and counts until SweepConfs destroys them.
//
// Faults refused rather than trusted: SetActive and PushActive refuse null
// and conformers that are not in this molecule's list; DeleteConf and
// SweepConfs leave no stack entry of the conformer behind; OrderConfs and
// ReplaceConf check their arguments; operations that need an active
// conformer warn and answer false, null or zeros when there is none.
//
// A molecule, its conformers and iterators are used by one thread at a time.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "chem/molecule/conformer.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// The conformer list of a multi-conformer molecule: owns the conformers in
// list order, gives indices, and keeps the stack of active conformers (the
// front is the top; it owns nothing).
template <class T, unsigned Dim>
class KxMCMolImpl {
 public:
  explicit KxMCMolImpl(KxMCMolBase* owner) : owner_(owner) {}
  ~KxMCMolImpl() { ClearConfs(); }
  KxMCMolImpl(const KxMCMolImpl&) = delete;
  KxMCMolImpl& operator=(const KxMCMolImpl&) = delete;

  // Takes ownership of a new conformer of this molecule: it gets the next
  // index and is appended; the first conformer of the list becomes active.
  KxConfBase* Add(KxConfBase* conf);
  // True when `conf` is in the list (deleted or not).
  bool IsMember(const KxConfBase* conf) const;

  // Replaces the top (pushes onto an empty stack). False for null or a
  // conformer not in the list.
  bool SetActive(KxConfBase* conf);
  bool PushActive(KxConfBase* conf);
  // Pops the top when there is one, then GetActive.
  KxConfBase* PopActive();
  // The top; else the first live conformer; else null.
  KxConfBase* GetActive() const;
  void ClearStack() { active_.clear(); }

  unsigned int GetMaxConfIdx() const { return nextIdx_; }
  unsigned int NumConfs() const { return static_cast<unsigned int>(confs_.size()) - deleted_; }
  unsigned int NumMembers() const { return static_cast<unsigned int>(confs_.size()); }
  unsigned int NumDeleted() const { return deleted_; }

  // Destroys every conformer; empty stack, counters 0, storage released.
  void ClearConfs();
  // Removes every stack entry of `conf` and marks it deleted (counted once).
  // False for null or a conformer not in the list.
  bool DeleteConf(KxConfBase* conf);
  // Destroys the conformers marked deleted (when any was marked through
  // DeleteConf) with their stack entries, then renumbers all from 0.
  bool SweepConfs();
  // The given conformers first, then the others in their current order.
  // False, nothing changed, when an entry is null, not in the list, or
  // given twice.
  bool OrderConfs(const std::vector<KxConfBase*>& order);
  // `fresh` (owned from now on, a conformer of this molecule) takes the
  // place, index and stack entries of `old`, which is destroyed; the deleted
  // count follows both marks. False, `fresh` destroyed, when `old` is not in
  // the list.
  bool Replace(KxConfBase* old, KxConfBase* fresh);

  KxIterBase<KxConfBase>* GetConfs() const;
  KxIterBase<KxConfBase>* GetConfs(const KxUnaryPredicate<KxConfBase>& pred) const;
  KxConfBase* GetConf(const KxUnaryPredicate<KxConfBase>& pred) const;
  // Calls f on every live conformer in list order.
  template <class F>
  void ForEachLive(F&& f) const {
    for (KxConfBase* c : confs_)
      if (deleted_ == 0 || !c->IsDeleted()) f(c);
  }
  // Calls f on every conformer of the list, deleted ones included.
  template <class F>
  void ForEach(F&& f) const {
    for (KxConfBase* c : confs_) f(c);
  }

 private:
  static constexpr std::size_t kNoPosition = ~std::size_t{0};
  // The list place of `conf`, or kNoPosition.
  std::size_t Position(const KxConfBase* conf) const;
  void EraseFromStack(const KxConfBase* conf);

  KxMCMolBase* owner_;
  std::vector<KxConfBase*> confs_;
  uint32_t nextIdx_ = 0;
  std::deque<KxConfBase*> active_;
  uint32_t deleted_ = 0;
};

// The multi-conformer molecule over graph storage Graph, conformer list
// ConfList and conformer class Conf, with coordinates of type T.
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
class KxMCMolTmplt final : public KxMCMolBase {
 public:
  using KxMCMolBase::CopyFrom;
  using KxMCMolBase::GetBond;
  using KxMCMolBase::IsDeleted;

  // One empty active conformer of index 0.
  KxMCMolTmplt();
  // No conformer, for a molecule that holds this one as its expanded form
  // and passes its operations here: `owner` is the parent of every atom,
  // bond and conformer, and receives the generic data of copies.
  explicit KxMCMolTmplt(KxMCMolBase* owner);
  // A copy of any molecule as the single molecule its KxMolBase interface
  // shows: its graph and generic data on the molecule, one active conformer
  // with its coordinates, energy, dimension, SD data, groups and title.
  explicit KxMCMolTmplt(const KxMolBase& source);
  // Graph, generic data and every live conformer of `source`.
  KxMCMolTmplt(const KxMCMolTmplt& source);
  KxMCMolTmplt& operator=(const KxMCMolTmplt&) = delete;
  ~KxMCMolTmplt() override = default;

  // ---- KxMolBase
  // Empty graph and generic data; one empty active conformer of index 0.
  void Clear() override;
  uint64_t GetType() const override;
  bool IsType(uint64_t hash) const override;
  // Graph and generic data of `mol` on the molecule, one conformer with
  // `mol`'s coordinates (a multi-conformer source gives its active one).
  bool CopyFrom(const KxMolBase& mol) override;
  unsigned int NumAtoms() const override { return graph_.NumAtoms(); }
  unsigned int NumBonds() const override { return graph_.NumBonds(); }
  // 1 atoms, 2 bonds, 3 live conformers, 5 rotatable bonds; else 0.
  unsigned int CountOf(unsigned int kind) const override;
  // Live atoms and at least one live conformer.
  bool IsValid() const override;
  // Energy and dimension go to the active conformer; without one they warn
  // "KxMol::SetEnergy() : no active conformer" (and the like) and give
  // false or 0. No perceived flag changes.
  bool SetEnergy(double energy) override;
  bool SetEnergy(float energy) override;
  // The molecule's own title, cut to 4091 characters.
  bool SetTitle(const std::string& title) override;
  bool SetTitle(const char* title) override;
  // Coordinates go to the active conformer (no perceived flag changes).
  bool SetCoords(const long double* xyz) override;
  bool SetCoords(const double* xyz) override;
  bool SetCoords(const float* xyz) override;
  bool SetCoords(const KxHalfFloat* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const long double* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const double* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const float* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) override;
  void ClearCoords() override;
  // The active conformer's energy; a NaN or infinity warns
  // "KxMol::GetEnergy() : is a NaN" and gives 0.
  double GetEnergy() const override;
  unsigned int GetMaxAtomIdx() const override { return graph_.GetMaxAtomIdx(); }
  unsigned int GetMaxBondIdx() const override { return graph_.GetMaxBondIdx(); }
  // The molecule's own title; when empty, the active conformer's title when
  // it has a title item.
  const char* GetTitle() const override;
  KxAtomBase* GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const override { return graph_.GetAtom(pred); }
  KxBondBase* GetBond(const KxUnaryPredicate<KxBondBase>& pred) const override { return graph_.GetBond(pred); }
  bool GetCoords(long double* xyz) const override;
  bool GetCoords(double* xyz) const override;
  bool GetCoords(float* xyz) const override;
  bool GetCoords(KxHalfFloat* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, long double* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, double* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, float* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const override;
  // Graph edits tell every conformer (AtomAdded, AtomAddedFrom, BondAdded);
  // a copied atom takes its source's coordinates in every conformer.
  KxAtomBase* NewAtom(const KxAtomBase& atom) override;
  KxAtomBase* NewAtom(unsigned int atomicNum) override;
  KxBondBase* NewBond(KxAtomBase* begin, KxAtomBase* end, unsigned int order) override;
  bool DeleteAtom(KxAtomBase* atom) override;
  bool DeleteBond(KxBondBase* bond) override;
  bool IsDeleted(const KxBondBase* bond) const override { return bond && bond->IsDeleted(); }
  bool IsDeleted(const KxAtomBase* atom) const override { return atom && atom->IsDeleted(); }
  // Conformer groups, graph, conformer list (SweepConfs), then every
  // conformer's coordinates follow the renumbered atoms.
  bool Sweep() override;
  bool OrderAtoms(const std::vector<KxAtomBase*>& atoms) override { return graph_.OrderAtoms(atoms); }
  bool OrderBonds(const std::vector<KxBondBase*>& bonds) override { return graph_.OrderBonds(bonds); }
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override {
    return graph_.GetAtoms(pred);
  }
  KxIterBase<KxAtomBase>* GetAtoms() const override { return graph_.GetAtoms(); }
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const override {
    return graph_.GetBonds(pred);
  }
  KxIterBase<KxBondBase>* GetBonds() const override { return graph_.GetBonds(); }
  bool SetDimension(unsigned int dim) override;
  unsigned int GetDimension() const override;
  bool HasPerceived(unsigned int mask) const override { return graph_.HasPerceived(mask); }
  bool SetPerceived(unsigned int mask, bool value) override { return graph_.SetPerceived(mask, value); }
  void ResetPerceived() override { graph_.ResetPerceived(); }
  // Groups are kept on conformers: these act on the active one.
  unsigned int NumGroups() const override;
  KxGroupBase* NewGroup(unsigned int groupType, const KxAtomBondSet& members) override;
  KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms,
                        const std::vector<KxBondBase*>& bonds) override;
  KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxBondBase*>& bonds) override;
  KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms) override;
  bool DeleteGroup(KxGroupBase* group) override;
  KxGroupBase* GetGroup(const KxUnaryPredicate<KxGroupBase>& pred) const override;
  KxIterBase<KxGroupBase>* GetGroups(const KxUnaryPredicate<KxGroupBase>& pred) const override;
  KxIterBase<KxGroupBase>* GetGroups() const override;

  // ---- KxMCMolBase
  KxMCMolTmplt* CreateCopy() const override;
  bool CopyFrom(const KxMCMolBase& mol) override;
  bool CopyWithMaps(const KxMCMolBase& mol, KxAtomBase** atomMap, KxBondBase** bondMap) override;
  bool SetActive(KxConfBase* conf) override { return confs_.SetActive(conf); }
  KxConfBase* GetActive() const override { return confs_.GetActive(); }
  bool PushActive(KxConfBase* conf) override { return confs_.PushActive(conf); }
  KxConfBase* PopActive() override { return confs_.PopActive(); }
  unsigned int GetMaxConfIdx() const override { return confs_.GetMaxConfIdx(); }
  // Null for a null source.
  KxConfBase* NewConfTransformed(const KxConfBase* conf, const std::deque<KxTransBase*>& transforms) override;
  KxConfBase* NewConfWithTorsions(const KxConfBase* conf, const std::vector<KxTorsionRecord>& torsions) override;
  KxConfBase* NewConf(const KxConfBase* conf) override;
  KxConfBase* NewConf(const KxMolBase* mol) override;
  KxConfBase* NewConf(const long double* xyz) override;
  KxConfBase* NewConf(const double* xyz) override;
  KxConfBase* NewConf(const float* xyz) override;
  KxConfBase* NewConf(const KxHalfFloat* xyz) override;
  KxConfBase* NewConf() override;
  unsigned int NumConfs() const override { return confs_.NumConfs(); }
  // A copy of `newConf` takes the list place, index and stack entries of
  // `oldConf`, which is destroyed; `newConf` stays the caller's. False for a
  // null argument or an `oldConf` not in the list.
  bool ReplaceConf(KxConfBase* oldConf, KxConfBase* newConf) override;
  KxConfBase* GetConf(const KxUnaryPredicate<KxConfBase>& pred) const override { return confs_.GetConf(pred); }
  void ClearConfs() override { confs_.ClearConfs(); }
  bool DeleteConf(KxConfBase* conf) override { return confs_.DeleteConf(conf); }
  bool IsDeleted(const KxConfBase* conf) const override { return conf && conf->IsDeleted(); }
  bool SweepConfs() override { return confs_.SweepConfs(); }
  bool OrderConfs(const std::vector<KxConfBase*>& order) override { return confs_.OrderConfs(order); }
  KxIterBase<KxConfBase>* GetConfs(const KxUnaryPredicate<KxConfBase>& pred) const override {
    return confs_.GetConfs(pred);
  }
  KxIterBase<KxConfBase>* GetConfs() const override { return confs_.GetConfs(); }
  void ClearGraphAndData() override;
  bool DeleteConfs() override;
  const char* GetMCMolTitle() const override { return graph_.GetTitle(); }

  // The graph storage, for the molecule model's own code and tests.
  const Graph& GetStorage() const { return graph_; }

 private:
  // Adds a conformer built here (the list takes ownership).
  KxConfBase* Adopt(Conf* conf) { return confs_.Add(conf); }
  // Steps 2 to 6 of CopyFrom: graph, one active conformer from `source`,
  // its SD data, generic data, groups and title.
  void CopyAsSingle(const KxMolBase& source);
  // Graph and every live conformer of `source` through the maps.
  bool CopyAllConfs(const KxMCMolBase& source, KxAtomBase** atomMap, KxBondBase** bondMap);
  // The active conformer, or null after the warning
  // "KxMol::<op>() : no active conformer".
  KxConfBase* ActiveOrWarn(const char* op) const;

  KxMCMolBase* owner_;  // this, or the molecule holding this one
  ConfList confs_;
  Graph graph_;
};

template <class T>
using KxMCMolOf = KxMCMolTmplt<T, 3, KxGraphMolImpl, KxMCMolImpl<T, 3>, KxConfCart<T>>;

extern template class KxMCMolImpl<float, 3>;
extern template class KxMCMolImpl<double, 3>;
extern template class KxMCMolImpl<long double, 3>;
extern template class KxMCMolImpl<KxHalfFloat, 3>;
extern template class KxMCMolTmplt<float, 3, KxGraphMolImpl, KxMCMolImpl<float, 3>, KxConfCart<float>>;
extern template class KxMCMolTmplt<double, 3, KxGraphMolImpl, KxMCMolImpl<double, 3>, KxConfCart<double>>;
extern template class KxMCMolTmplt<long double, 3, KxGraphMolImpl, KxMCMolImpl<long double, 3>,
                                   KxConfCart<long double>>;
extern template class KxMCMolTmplt<KxHalfFloat, 3, KxGraphMolImpl, KxMCMolImpl<KxHalfFloat, 3>,
                                   KxConfCart<KxHalfFloat>>;

// A new multi-conformer molecule of coordinate type `type` (1 float,
// 2 double, 3 long double, 4 KxHalfFloat), empty or copied from `source`;
// null for any other type. The factories (mol_factory.h) call these.
KxMCMolBase* KxNewMCMolOfPrecision(unsigned int type);
KxMCMolBase* KxNewMCMolOfPrecision(const KxMolBase& source, unsigned int type);

// ---------------------------------------------------------------------------
// The value class of a multi-conformer molecule: owns exactly one
// KxMCMolBase. Usable as a generic-data value.
class KxMol {
 public:
  // KxNewMCMolBase(type): an unknown type warns and gives float coordinates.
  explicit KxMol(unsigned int type = 1);
  // KxNewMCMolBase(source, type).
  KxMol(const KxMolBase& source, unsigned int type);
  // Holds the CreateCopy of the other's molecule.
  KxMol(const KxMol& other);
  // Self-assignment does nothing; otherwise the copy is made first, then the
  // molecule held so far is deleted.
  KxMol& operator=(const KxMol& other);
  ~KxMol();

  KxMCMolBase& Get() { return *mol_; }
  const KxMCMolBase& Get() const { return *mol_; }
  KxMCMolBase* operator->() { return mol_; }
  const KxMCMolBase* operator->() const { return mol_; }
  KxMCMolBase& operator*() { return *mol_; }
  const KxMCMolBase& operator*() const { return *mol_; }
  operator KxMCMolBase&() { return *mol_; }
  operator const KxMCMolBase&() const { return *mol_; }

 private:
  KxMCMolBase* mol_;
};

// A holder of a new empty molecule of coordinate type `type`.
KxMol KxNewMCMol(unsigned int type);
// A holder of a new molecule of coordinate type `type` copied from `source`.
KxMol KxNewMCMolCopy(const KxMolBase& source, unsigned int type);

// ---------------------------------------------------------------------------
// The molecule comment: a string item "KxMolComment" of the molecule's
// generic data (never stored empty). Copies of the molecule carry it; it is
// not the title.

// Tag id of "KxMolComment", registered on the first call; thread-safe.
uint32_t KxGetMolCommentTag();
// The comment, or "" when there is none. The text lives until the comment
// is set, deleted or the molecule destroyed.
const char* KxGetMolComment(const KxMolBase& mol);
// Stores a copy; an empty text (or null) deletes the item.
void KxSetMolComment(KxMolBase& mol, const std::string& comment);
void KxSetMolComment(KxMolBase& mol, const char* comment);

}  // namespace KxChem

template <>
struct KxSystem::KxTypeHashOf<KxChem::KxMol> : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::Mol> {};
template <>
struct KxSystem::KxTypeHashOf<std::vector<KxChem::KxMol>>
    : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::MolVector> {};
