#pragma once
// Database molecules: molecules that can put their contents away as one
// record of the binary format (the image) and give up their in-memory
// graph, to hold many molecules in little memory.
//
//   KxMolBase* mol = KxNewMolBase(source, KxMolBaseType::Database);
//   mol->Compress();     // graph gone, only the image (and generic data) left
//   mol->NumAtoms();     // expands again on demand
//
// Both classes keep a modified mark: an image is written again at Compress
// unless the molecule is known to be unchanged since the image was made.
// "Known unchanged" means that nothing has been handed out since then
// through which it could have changed: no editing operation, and no atom,
// bond, group or conformer pointer or iterator. Reading only counts, title,
// energy, dimension or coordinates keeps an unchanged molecule unchanged,
// so compressing it again drops the graph without writing.
//
// Operations on a compressed molecule expand it first (from a const
// operation too): a compressed molecule answers every question as the
// expanded one would, except IsValid of the multi-conformer molecule
// (false while compressed). Pointers to atoms, bonds, groups and conformers do not
// survive a Compress.
//
// The molecule's own generic data stays on the object while it is
// compressed and is the authority for it: the copies the image carries are
// not added a second time on expanding, and changes made while compressed
// are kept. Groups are the exception: they name atoms, so they leave with
// the graph and come back from the image.
//
// Multi-conformer images are gzip-compressed records; single-molecule ones
// plain "KxMolBase" records.
//
// A failed write leaves the molecule expanded and unchanged and returns
// false; an image that does not read back whole (damage) returns false and
// leaves the molecule expanded with what was read, marked modified. Neither
// ever crashes: the image goes through the same checked record readers as a
// file.
#include <cstdint>
#include <memory>
#include <string>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"
#include "system/binary_io_iface.h"

namespace KxChem {

// The storage tag of the database molecule.
struct KxMolBaseDBImpl;

namespace database_mol_internal {

// The KxMolBase operations that both database molecules pass on unchanged
// to their expanded form: `Derived::Look()` for those that only read,
// `Derived::Edit()` for those that may change the molecule (edits, and
// every atom or bond pointer handed out).
template <class Base, class Derived>
class Forward : public Base {
 public:
  using Base::GetBond;
  using Base::IsDeleted;

  unsigned int NumAtoms() const override { return D().Look().NumAtoms(); }
  unsigned int NumBonds() const override { return D().Look().NumBonds(); }
  unsigned int CountOf(unsigned int kind) const override { return D().Look().CountOf(kind); }
  bool SetTitle(const std::string& title) override { return D().Edit().SetTitle(title); }
  bool SetTitle(const char* title) override { return D().Edit().SetTitle(title); }
  bool SetCoords(const long double* xyz) override { return D().Edit().SetCoords(xyz); }
  bool SetCoords(const double* xyz) override { return D().Edit().SetCoords(xyz); }
  bool SetCoords(const float* xyz) override { return D().Edit().SetCoords(xyz); }
  bool SetCoords(const KxHalfFloat* xyz) override { return D().Edit().SetCoords(xyz); }
  bool SetCoords(const KxAtomBase* atom, const long double* xyz) override { return D().Edit().SetCoords(atom, xyz); }
  bool SetCoords(const KxAtomBase* atom, const double* xyz) override { return D().Edit().SetCoords(atom, xyz); }
  bool SetCoords(const KxAtomBase* atom, const float* xyz) override { return D().Edit().SetCoords(atom, xyz); }
  bool SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) override { return D().Edit().SetCoords(atom, xyz); }
  void ClearCoords() override { D().Edit().ClearCoords(); }
  unsigned int GetMaxAtomIdx() const override { return D().Look().GetMaxAtomIdx(); }
  unsigned int GetMaxBondIdx() const override { return D().Look().GetMaxBondIdx(); }
  const char* GetTitle() const override { return D().Look().GetTitle(); }
  KxAtomBase* GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const override { return D().Edit().GetAtom(pred); }
  KxBondBase* GetBond(const KxUnaryPredicate<KxBondBase>& pred) const override { return D().Edit().GetBond(pred); }
  bool GetCoords(long double* xyz) const override { return D().Look().GetCoords(xyz); }
  bool GetCoords(double* xyz) const override { return D().Look().GetCoords(xyz); }
  bool GetCoords(float* xyz) const override { return D().Look().GetCoords(xyz); }
  bool GetCoords(KxHalfFloat* xyz) const override { return D().Look().GetCoords(xyz); }
  bool GetCoords(const KxAtomBase* atom, long double* xyz) const override { return D().Look().GetCoords(atom, xyz); }
  bool GetCoords(const KxAtomBase* atom, double* xyz) const override { return D().Look().GetCoords(atom, xyz); }
  bool GetCoords(const KxAtomBase* atom, float* xyz) const override { return D().Look().GetCoords(atom, xyz); }
  bool GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const override { return D().Look().GetCoords(atom, xyz); }
  KxAtomBase* NewAtom(const KxAtomBase& atom) override { return D().Edit().NewAtom(atom); }
  KxAtomBase* NewAtom(unsigned int atomicNum) override { return D().Edit().NewAtom(atomicNum); }
  KxBondBase* NewBond(KxAtomBase* bgn, KxAtomBase* end, unsigned int order) override {
    return D().Edit().NewBond(bgn, end, order);
  }
  bool DeleteAtom(KxAtomBase* atom) override { return D().Edit().DeleteAtom(atom); }
  bool DeleteBond(KxBondBase* bond) override { return D().Edit().DeleteBond(bond); }
  bool IsDeleted(const KxBondBase* bond) const override { return bond && bond->IsDeleted(); }
  bool IsDeleted(const KxAtomBase* atom) const override { return atom && atom->IsDeleted(); }
  bool Sweep() override { return D().Edit().Sweep(); }
  bool OrderAtoms(const std::vector<KxAtomBase*>& atoms) override { return D().Edit().OrderAtoms(atoms); }
  bool OrderBonds(const std::vector<KxBondBase*>& bonds) override { return D().Edit().OrderBonds(bonds); }
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override {
    return D().Edit().GetAtoms(pred);
  }
  KxIterBase<KxAtomBase>* GetAtoms() const override { return D().Edit().GetAtoms(); }
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const override {
    return D().Edit().GetBonds(pred);
  }
  KxIterBase<KxBondBase>* GetBonds() const override { return D().Edit().GetBonds(); }
  bool HasPerceived(unsigned int mask) const override { return D().Look().HasPerceived(mask); }
  bool SetPerceived(unsigned int mask, bool value) override { return D().Edit().SetPerceived(mask, value); }
  void ResetPerceived() override { D().Edit().ResetPerceived(); }

 private:
  const Derived& D() const { return static_cast<const Derived&>(*this); }
};

// The graph storage as the database molecule holds it: final, so that it
// can be deleted through its own type.
class Graph final : public KxGraphMolImpl {
 public:
  using KxGraphMolImpl::KxGraphMolImpl;
};

}  // namespace database_mol_internal


// The database molecule (factory type 2 of KxNewMolBase). Expanded, it
// behaves as the graph molecule.
template <>
class KxMolTmplt<KxMolBaseDBImpl> final
    : public database_mol_internal::Forward<KxMolBase, KxMolTmplt<KxMolBaseDBImpl>> {
 public:
  using KxMolBase::CopyFrom;

  // Expanded and empty; not modified; no image.
  KxMolTmplt();
  // A copy of any molecule (graph, coordinates, groups, generic data),
  // marked modified, so its first Compress writes an image.
  explicit KxMolTmplt(const KxMolBase& source);
  KxMolTmplt(const KxMolTmplt&) = delete;
  KxMolTmplt& operator=(const KxMolTmplt&) = delete;
  ~KxMolTmplt() override;

  // Empty and expanded, image dropped, marked modified.
  void Clear() override;
  uint64_t GetType() const override { return KxMolTypeHashes::DBMol; }
  bool IsType(uint64_t hash) const override { return hash == KxMolTypeHashes::DBMol || KxMolBase::IsType(hash); }
  // Same mark and image; expanded molecules give an expanded copy of the
  // graph, compressed ones a compressed copy.
  KxMolBase* CreateMolCopy() const override;
  bool CopyFrom(const KxMolBase& mol) override;
  // Writes the image when it is missing or out of date, then frees the
  // graph. False, still expanded and unchanged, when the write fails.
  bool Compress() override;
  // Rebuilds the graph from the image. False when the image does not read
  // back whole.
  bool UnCompress() override;

  bool IsValid() const override { return Look().NumAtoms() != 0; }
  bool SetEnergy(double energy) override { return Edit().SetEnergy(energy); }
  bool SetEnergy(float energy) override { return Edit().SetEnergy(static_cast<double>(energy)); }
  double GetEnergy() const override { return Look().GetEnergy(); }
  bool SetDimension(unsigned int dim) override { return Edit().SetDimension(dim); }
  unsigned int GetDimension() const override { return Look().GetDimension(); }
  // The group operations of every molecule, on the expanded graph; each
  // marks the molecule modified (the groups travel in the image).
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

  // Replaces the contents by a stored image (one "KxMolBase" record, as
  // GetImage gives), read once for the generic data the object keeps, then
  // compressed again without writing. False when the image does not read
  // back whole: the molecule is then expanded with what was read, marked
  // modified.
  bool SetImage(std::string image);

  // State, for callers that manage memory and for tests.
  bool IsCompressed() const { return !graph_; }
  bool IsModified() const { return modified_; }
  const std::string& GetImage() const { return image_; }

 private:
  friend class database_mol_internal::Forward<KxMolBase, KxMolTmplt>;
  // The expanded graph, expanding a compressed molecule first.
  KxGraphMolImpl& Look() const {
    if (!graph_) Expand(true);
    return *graph_;
  }
  // The same, for an operation that may change the molecule.
  KxGraphMolImpl& Edit() const {
    KxGraphMolImpl& g = Look();
    modified_ = true;
    return g;
  }
  // Reads the image into a new graph. With `keepData` the object's generic
  // data stay as they are (they were kept while compressed); else those of
  // the image are taken.
  void Expand(bool keepData) const;
  // A new empty graph storage owned by this molecule.
  void NewGraph() const;

  mutable bool modified_ = false;
  mutable std::unique_ptr<database_mol_internal::Graph> graph_;
  std::string image_;
};

using KxDBMolecule = KxMolTmplt<KxMolBaseDBImpl>;

// The database multi-conformer molecule (factory type 5 of KxNewMCMolBase):
// float conformers. Expanded, it behaves as the float multi-conformer
// molecule held inside it, to which every operation is passed; atoms, bonds
// and conformers name this molecule as their parent, and the generic data
// are this molecule's own.
template <class T, unsigned Dim, class Graph, class ConfList, class Conf>
class KxDBMCMolTmplt;
using KxDBMCMolecule = KxDBMCMolTmplt<float, 3, KxGraphMolImpl, KxMCMolImpl<float, 3>, KxConfCart<float>>;

template <>
class KxDBMCMolTmplt<float, 3, KxGraphMolImpl, KxMCMolImpl<float, 3>, KxConfCart<float>> final
    : public database_mol_internal::Forward<KxMCMolBase, KxDBMCMolecule> {
 public:
  using KxMCMolBase::CopyFrom;
  using Forward::GetBond;
  using Forward::IsDeleted;

  // Expanded, one empty active conformer, marked modified, no image.
  KxDBMCMolTmplt();
  // Graph, generic data and one active conformer copied from `source`
  // (any class); marked modified, no image.
  explicit KxDBMCMolTmplt(const KxMolBase& source);
  KxDBMCMolTmplt(const KxDBMCMolTmplt&) = delete;
  KxDBMCMolTmplt& operator=(const KxDBMCMolTmplt&) = delete;
  ~KxDBMCMolTmplt() override;

  // ---- KxMolBase
  void Clear() override;
  uint64_t GetType() const override { return kTypeHash; }
  bool IsType(uint64_t hash) const override {
    return hash == kTypeHash || hash == KxMolTypeHashes::MCMolBase || KxMolBase::IsType(hash);
  }
  bool CopyFrom(const KxMolBase& mol) override;
  void ClearBase() override;
  bool Compress() override;
  bool UnCompress() override;
  // Live atoms (the conformers are not looked at); false while compressed.
  bool IsValid() const override { return inner_ && inner_->NumAtoms() != 0; }
  // Energy and dimension go to the active conformer as they are (no NaN
  // test); without one, the float multi-conformer molecule's warning.
  bool SetEnergy(double energy) override;
  bool SetEnergy(float energy) override;
  double GetEnergy() const override;
  KxBondBase* GetBond(const KxAtomBase* a, const KxAtomBase* b) const override { return Edit().GetBond(a, b); }
  bool SetDimension(unsigned int dim) override;
  unsigned int GetDimension() const override;
  unsigned int NumGroups() const override { return Look().NumGroups(); }
  KxGroupBase* NewGroup(unsigned int groupType, const KxAtomBondSet& members) override {
    return Edit().NewGroup(groupType, members);
  }
  KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms,
                        const std::vector<KxBondBase*>& bonds) override {
    return Edit().NewGroup(groupType, atoms, bonds);
  }
  KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxBondBase*>& bonds) override {
    return Edit().NewGroup(groupType, bonds);
  }
  KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms) override {
    return Edit().NewGroup(groupType, atoms);
  }
  bool DeleteGroup(KxGroupBase* group) override { return Edit().DeleteGroup(group); }
  KxGroupBase* GetGroup(const KxUnaryPredicate<KxGroupBase>& pred) const override { return Edit().GetGroup(pred); }
  KxIterBase<KxGroupBase>* GetGroups(const KxUnaryPredicate<KxGroupBase>& pred) const override {
    return Edit().GetGroups(pred);
  }
  KxIterBase<KxGroupBase>* GetGroups() const override { return Edit().GetGroups(); }

  // ---- KxMCMolBase
  // Same flag and image; an expanded molecule gives an expanded copy of the
  // graph and every live conformer (marked modified), a compressed one a
  // compressed copy.
  KxDBMCMolecule* CreateCopy() const override;
  bool CopyFrom(const KxMCMolBase& mol) override;
  bool CopyWithMaps(const KxMCMolBase& mol, KxAtomBase** atomMap, KxBondBase** bondMap) override;
  bool SetActive(KxConfBase* conf) override { return Edit().SetActive(conf); }
  KxConfBase* GetActive() const override { return Edit().GetActive(); }
  bool PushActive(KxConfBase* conf) override { return Edit().PushActive(conf); }
  KxConfBase* PopActive() override { return Edit().PopActive(); }
  unsigned int GetMaxConfIdx() const override { return Look().GetMaxConfIdx(); }
  KxConfBase* NewConfTransformed(const KxConfBase* conf, const std::deque<KxTransBase*>& transforms) override {
    return Edit().NewConfTransformed(conf, transforms);
  }
  KxConfBase* NewConfWithTorsions(const KxConfBase* conf, const std::vector<KxTorsionRecord>& torsions) override {
    return Edit().NewConfWithTorsions(conf, torsions);
  }
  KxConfBase* NewConf(const KxConfBase* conf) override { return Edit().NewConf(conf); }
  KxConfBase* NewConf(const KxMolBase* mol) override { return Edit().NewConf(mol); }
  KxConfBase* NewConf(const long double* xyz) override { return Edit().NewConf(xyz); }
  KxConfBase* NewConf(const double* xyz) override { return Edit().NewConf(xyz); }
  KxConfBase* NewConf(const float* xyz) override { return Edit().NewConf(xyz); }
  KxConfBase* NewConf(const KxHalfFloat* xyz) override { return Edit().NewConf(xyz); }
  KxConfBase* NewConf() override { return Edit().NewConf(); }
  unsigned int NumConfs() const override { return Look().NumConfs(); }
  bool ReplaceConf(KxConfBase* oldConf, KxConfBase* newConf) override { return Edit().ReplaceConf(oldConf, newConf); }
  KxConfBase* GetConf(const KxUnaryPredicate<KxConfBase>& pred) const override { return Edit().GetConf(pred); }
  void ClearConfs() override { Edit().ClearConfs(); }
  bool DeleteConf(KxConfBase* conf) override { return Edit().DeleteConf(conf); }
  bool IsDeleted(const KxConfBase* conf) const override { return conf && conf->IsDeleted(); }
  bool SweepConfs() override { return Edit().SweepConfs(); }
  bool OrderConfs(const std::vector<KxConfBase*>& order) override { return Edit().OrderConfs(order); }
  KxIterBase<KxConfBase>* GetConfs(const KxUnaryPredicate<KxConfBase>& pred) const override {
    return Edit().GetConfs(pred);
  }
  KxIterBase<KxConfBase>* GetConfs() const override { return Edit().GetConfs(); }
  void ClearGraphAndData() override;
  bool DeleteConfs() override { return Edit().DeleteConfs(); }
  const char* GetMCMolTitle() const override { return Look().GetMCMolTitle(); }

  static constexpr uint64_t kTypeHash = 0x76f63859e69b852full;

  // Replaces the contents by a stored image (one multi-conformer record, as
  // GetImage gives), as the single molecule's SetImage does. An empty image
  // gives an expanded new molecule (true).
  bool SetImage(std::string image);

  bool IsCompressed() const { return !inner_; }
  bool IsModified() const { return modified_; }
  const std::string& GetImage() const { return image_; }

 private:
  friend class database_mol_internal::Forward<KxMCMolBase, KxDBMCMolecule>;
  using Inner = KxMCMolOf<float>;
  Inner& Look() const {
    if (!inner_) Expand(true);
    return *inner_;
  }
  Inner& Edit() const {
    Inner& in = Look();
    modified_ = true;
    return in;
  }
  void Expand(bool keepData) const;
  // A new expanded form with one empty active conformer.
  void NewInner() const;

  mutable bool modified_ = true;
  std::string image_;
  mutable std::unique_ptr<Inner> inner_;
};

// The process-wide handlers that write and read images: the molecule
// functors with gzip-compressed multi-conformer records. Made on first use.
KxSystem::KxBinaryIOHandler& KxDBMolWriteHandler();
KxSystem::KxBinaryIOHandler& KxDBMolReadHandler();

}  // namespace KxChem
