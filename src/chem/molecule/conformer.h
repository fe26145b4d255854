#pragma once
// Conformers: one set of coordinates of a multi-conformer molecule (mc_mol.h)
// with its own energy, dimension, index, deleted mark, title and generic
// data. A conformer is a KxMolBase, so code written for single molecules
// reads and edits it as one: graph operations go to the parent molecule;
// coordinates, energy, dimension, title and groups are the conformer's own.
//
//   KxConfBase* conf = mol.NewConf(xyz);       // the molecule owns it
//   conf->SetEnergy(-12.5);
//   conf->GetCoords(atom, p);                  // three values of one atom
//
// `KxConfTmplt<T, 3, KxConfCartImpl<T, 3>>` keeps Cartesian coordinates in
// one flat array of element type T (float, double, long double kept as
// double, or KxHalfFloat; see coord_storage.h), three values per atom index.
// Its capacity (atom indices it has room for) follows the parent's largest
// atom index through the hooks the parent calls after every atom creation:
// for n = the parent's GetMaxAtomIdx an array gets room for n + 32 atoms
// below 64, else n + n/2; values never set read as 0.
//
// Conformers are created and destroyed by their parent (or by CreateCopy,
// whose caller owns the copy, which must not outlive the parent). Used by
// one thread at a time.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/coord_storage.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// A coordinate transform: applies itself in place to `count` points (three
// floats each) of a coordinate array indexed by atom index. The toolkit
// defines no transform; callers bring their own.
class KxTransBase {
 public:
  virtual void Transform(float* xyz, unsigned int count) const = 0;
  virtual ~KxTransBase() = default;
};

// Four atoms and the torsion a-b-c-d about the bond b-c, in radians.
struct KxTorsionRecord {
  KxAtomBase* a = nullptr;
  KxAtomBase* b = nullptr;
  KxAtomBase* c = nullptr;
  KxAtomBase* d = nullptr;
  double angle = 0.0;
};

// Tag id of "KxConfTitle", the conformer-title item; registered on the first
// call, thread-safe.
uint32_t KxConfTitleTag();

// Longest title kept; longer texts keep their first 4091 characters.
inline constexpr std::size_t KxMaxTitleLength = 4091;

// Room made for `n` atom indices: n + 32 below 64, else n + n/2.
constexpr unsigned int KxConfCapacityFor(unsigned int n) { return n < 64 ? n + 32 : n + n / 2; }

// Cartesian storage of one conformer.
template <class T, unsigned Dim>
struct KxConfCartImpl {
  static_assert(Dim == 3, "Cartesian conformers are three-dimensional");
  using Storage = KxCoordStorageT<T>;

  KxMCMolBase* parent = nullptr;  // not owned
  KxConfBase* self = nullptr;
  uint32_t idx = 0;
  std::unique_ptr<Storage[]> coords;  // Dim values per atom index
  uint32_t capacity = 0;             // atom indices covered by `coords`
  bool deleted = false;
  float energy = 0.0f;
  uint32_t dimension = 0;
};

// The conformer class of the multi-conformer molecules (T: float, double,
// long double, KxHalfFloat; Impl: KxConfCartImpl<T, Dim>).
//
// Faults refused rather than trusted: per-atom coordinate operations answer
// false (reads give zeros) for a null atom, an atom of another molecule or
// an index past the array; whole-array operations and GetCoordsPtr on a
// conformer that missed its parent's growth (a CreateCopy kept while atoms
// were added) grow the array first, and reads of indices past it give 0.
template <class T, unsigned Dim, class Impl>
class KxConfTmplt final : public KxConfBase {
 public:
  using Storage = KxCoordStorageT<T>;
  using KxConfBase::CopyFrom;
  using KxConfBase::GetTorsion;
  using KxConfBase::IsDeleted;
  using KxConfBase::SetTorsion;
  using KxConfBase::Transform;

  // Empty: no data, not deleted, energy and dimension 0, all coordinates 0.
  explicit KxConfTmplt(KxMCMolBase* parent);
  // From an array of 3 values per parent atom index: dimension 3, energy 0.
  KxConfTmplt(KxMCMolBase* parent, const long double* xyz);
  KxConfTmplt(KxMCMolBase* parent, const double* xyz);
  KxConfTmplt(KxMCMolBase* parent, const float* xyz);
  KxConfTmplt(KxMCMolBase* parent, const KxHalfFloat* xyz);
  // Copy of `src`: its generic data, deleted mark, energy (as float),
  // dimension and coordinates (the whole array when `src` has this parent,
  // else atom by atom in iteration order).
  KxConfTmplt(KxMCMolBase* parent, const KxConfBase& src);
  // As the copy, not marked deleted, then each torsion record set in order.
  KxConfTmplt(KxMCMolBase* parent, const KxConfBase& src, const std::vector<KxTorsionRecord>& torsions);
  // As the copy, not marked deleted, then the transforms applied in order.
  KxConfTmplt(KxMCMolBase* parent, const KxConfBase& src, const std::deque<KxTransBase*>& transforms);
  // From any molecule: its generic data, energy (as float) and dimension,
  // coordinates atom by atom in iteration order, then its title.
  KxConfTmplt(KxMCMolBase* parent, const KxMolBase& mol);
  ~KxConfTmplt() override = default;
  KxConfTmplt(const KxConfTmplt&) = delete;
  KxConfTmplt& operator=(const KxConfTmplt&) = delete;

  // ---- KxMolBase
  // Empties the whole parent molecule's graph and generic data (every
  // conformer object stays), clears this conformer's generic data, zeroes
  // its energy; index, deleted mark, dimension and capacity stay.
  void Clear() override;
  uint64_t GetType() const override;
  bool IsType(uint64_t hash) const override;
  // Needs the same parent GetMaxAtomIdx as `mol`, else the warning
  // "Incompatible conformer size" and false with nothing changed. Then
  // `mol`'s generic data replaces this one's, coordinates are copied atom by
  // atom, and title, energy and dimension are taken over.
  bool CopyFrom(const KxMolBase& mol) override;
  bool Compress() override { return false; }
  bool UnCompress() override { return false; }
  unsigned int NumAtoms() const override;
  unsigned int NumBonds() const override;
  unsigned int CountOf(unsigned int kind) const override;
  bool IsValid() const override;
  // Stored as a 32-bit float; no perceived flag changes.
  bool SetEnergy(double energy) override;
  bool SetEnergy(float energy) override;
  // The "KxConfTitle" item: an empty text removes it; longer texts keep
  // their first 4091 characters.
  bool SetTitle(const std::string& title) override;
  bool SetTitle(const char* title) override;
  // 3 x the parent's GetMaxAtomIdx values; the dimension is not changed.
  bool SetCoords(const long double* xyz) override;
  bool SetCoords(const double* xyz) override;
  bool SetCoords(const float* xyz) override;
  bool SetCoords(const KxHalfFloat* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const long double* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const double* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const float* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) override;
  // Dimension 0 and all values 0.
  void ClearCoords() override;
  double GetEnergy() const override;
  unsigned int GetMaxAtomIdx() const override;
  unsigned int GetMaxBondIdx() const override;
  // The "KxConfTitle" item's text when there is one (even empty), else the
  // parent's own title.
  const char* GetTitle() const override;
  KxAtomBase* GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const override;
  KxBondBase* GetBond(const KxAtomBase* a, const KxAtomBase* b) const override;
  KxBondBase* GetBond(const KxUnaryPredicate<KxBondBase>& pred) const override;
  bool GetCoords(long double* xyz) const override;
  bool GetCoords(double* xyz) const override;
  bool GetCoords(float* xyz) const override;
  bool GetCoords(KxHalfFloat* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, long double* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, double* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, float* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const override;
  KxAtomBase* NewAtom(const KxAtomBase& atom) override;
  KxAtomBase* NewAtom(unsigned int atomicNum) override;
  KxBondBase* NewBond(KxAtomBase* begin, KxAtomBase* end, unsigned int order) override;
  bool DeleteAtom(KxAtomBase* atom) override;
  bool DeleteBond(KxBondBase* bond) override;
  bool IsDeleted(const KxBondBase* bond) const override;
  bool IsDeleted(const KxAtomBase* atom) const override;
  // This conformer's groups, then the parent's Sweep.
  bool Sweep() override;
  bool OrderAtoms(const std::vector<KxAtomBase*>& atoms) override;
  bool OrderBonds(const std::vector<KxBondBase*>& bonds) override;
  bool SetRxn(bool rxn) override;
  bool IsRxn() const override;
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override;
  KxIterBase<KxAtomBase>* GetAtoms() const override;
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const override;
  KxIterBase<KxBondBase>* GetBonds() const override;
  bool SetDimension(unsigned int dim) override;
  unsigned int GetDimension() const override;
  bool HasPerceived(unsigned int mask) const override;
  bool SetPerceived(unsigned int mask, bool value) override;
  void ResetPerceived() override;

  // ---- KxConfBase
  KxConfTmplt* CreateCopy() const override;
  // Needs the same parent GetMaxAtomIdx as `conf`'s parent, else the warning
  // "Incompatible conformer size, cannot copy." and false with nothing
  // changed. Takes over its generic data, whole coordinate array, energy and
  // dimension; index, deleted mark and parent stay.
  bool CopyFrom(const KxConfBase& conf) override;
  void AtomAddedFrom(const KxAtomBase* source, const KxAtomBase* atom) override;
  void AtomAdded(const KxAtomBase* atom) override;
  void BondAdded(const KxBondBase*) override {}
  bool AtomDeleted(const KxAtomBase*) override { return true; }
  bool BondDeleted(const KxBondBase*) override { return true; }
  void SetMCMol(KxMCMolBase* mol) override { impl_.parent = mol; }
  const KxMCMolBase* GetMCMol() const override { return impl_.parent; }
  KxMCMolBase* GetMCMol() override { return impl_.parent; }
  void SetIdx(unsigned int idx) override { impl_.idx = idx; }
  unsigned int GetIdx() const override { return impl_.idx; }
  bool IsDeleted() const override { return impl_.deleted; }
  void MarkDeleted() override { impl_.deleted = true; }
  double GetTorsion(const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                    const KxAtomBase* d) const override;
  void GetTorsion(KxTorsionRecord& record) const override;
  bool SetTorsion(const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c, const KxAtomBase* d,
                  double angle) override;
  bool SetTorsion(const KxTorsionRecord& record) override;
  const std::deque<KxTransBase*>& GetEmptyList() const override;
  // Transforms see float coordinates: other element types pass through float
  // precision, even under an identity transform.
  void Transform(const KxTransBase& transform) override;
  void Transform(const std::deque<KxTransBase*>& transforms) override;
  bool HasTitle() const override;
  unsigned int GetCoordsPtr(const void*& coords) const override;
  unsigned int GetCoordsPtr(void*& coords) override;
  // The k-th atom of the parent's GetAtoms takes the values stored under
  // oldIdx[k]; the capacity becomes exactly the parent's GetMaxAtomIdx. An
  // old index past the previous array leaves zeros.
  bool OrderAtomCoords(const unsigned int* oldIdx) override;

  // Atom indices the array has room for.
  unsigned int GetCapacity() const { return impl_.capacity; }

 private:
  // The shared part of the copying constructors; the deleted mark is left to
  // the caller.
  void InitFromConf(const KxConfBase& src);
  template <class U>
  void InitFromArray(const U* xyz);
  unsigned int ParentMaxAtomIdx() const;
  // A new zeroed array with room for `n` atom indices by the growth rule.
  void MakeArray(unsigned int n);
  // Grows (keeping the values) so that `n` atom indices fit.
  void EnsureCapacity(unsigned int n);
  // The place of an atom of the parent in the array, or null.
  Storage* Slot(const KxAtomBase* atom);
  const Storage* Slot(const KxAtomBase* atom) const;
  template <class U>
  bool SetAll(const U* xyz);
  template <class U>
  bool GetAll(U* xyz) const;
  template <class U>
  bool SetOne(const KxAtomBase* atom, const U* xyz);
  template <class U>
  bool GetOne(const KxAtomBase* atom, U* xyz) const;
  // Pairs `mol`'s atoms with the parent's in iteration order.
  void CopyByAtoms(const KxMolBase& mol);
  template <class Apply>
  void WithFloatView(Apply&& apply);

  Impl impl_;
};

template <class T>
using KxConfCart = KxConfTmplt<T, 3, KxConfCartImpl<T, 3>>;

extern template class KxConfTmplt<float, 3, KxConfCartImpl<float, 3>>;
extern template class KxConfTmplt<double, 3, KxConfCartImpl<double, 3>>;
extern template class KxConfTmplt<long double, 3, KxConfCartImpl<long double, 3>>;
extern template class KxConfTmplt<KxHalfFloat, 3, KxConfCartImpl<KxHalfFloat, 3>>;

}  // namespace KxChem
