// Conformers of the multi-conformer molecules: the Cartesian coordinate
// array in four element types, its growth with the parent's graph, titles,
// copies and transforms.
#include "chem/molecule/conformer.h"

#include <algorithm>
#include <type_traits>

#include "chem/molecule/geometry.h"
#include "chem/molecule/group.h"
#include "chem/molecule/mol_factory.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxChem {
namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// Owns the raw iterator pointers returned by GetAtoms, so each iterator is deleted when the loop
// that walks it ends.
template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

// Element types other than the four specialised below get a type hash of 0; each instantiated
// conformer answers GetType with the hash of its own element type.
template <class T>
constexpr uint64_t kConfTypeHash = 0;
template <>
constexpr uint64_t kConfTypeHash<float> = KxMolTypeHashes::ConfFloat;
template <>
constexpr uint64_t kConfTypeHash<double> = KxMolTypeHashes::ConfDouble;
template <>
constexpr uint64_t kConfTypeHash<long double> = KxMolTypeHashes::ConfLongDouble;
template <>
constexpr uint64_t kConfTypeHash<KxHalfFloat> = KxMolTypeHashes::ConfHalf;

// Kept out of line so the common path of CopyByAtoms stays small; the counts are cast to int to
// match the %d format.
[[gnu::cold]] void WarnUnequalAtoms(unsigned int source, unsigned int parent) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Unequal number of atoms when copying conformer coordinates: %d != %d",
                          static_cast<int>(source), static_cast<int>(parent));
}

}  // namespace

// Reports the tag id of the conformer-title data item that SetTitle, GetTitle and HasTitle use.
uint32_t KxConfTitleTag() {
  // A function-local static is initialised once, on the first call, and C++ makes that
  // initialisation thread-safe; later calls only return the stored id.
  static const uint32_t tag = KxSystem::KxGetTagId("KxConfTitle");
  return tag;
}

// The abstract conformer's own operation: a graph molecule seen through the
// KxMolBase interface, so with this conformer's coordinates.
KxMolBase* KxConfBase::CreateMolCopy() const { return KxNewMolBase(*this, 1); }

// ---------------------------------------------------------------------------
// Construction

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent) {
  // The parent must be set before MakeArray, because ParentMaxAtomIdx reads it to size the array.
  impl_.parent = parent;
  impl_.self = this;
  // make_unique of an array value-initialises it, so every coordinate starts at 0.
  MakeArray(ParentMaxAtomIdx());
}

template <class T, unsigned Dim, class Impl>
template <class U>
void KxConfTmplt<T, Dim, Impl>::InitFromArray(const U* xyz) {
  // `xyz` must hold Dim values for every index below the parent's GetMaxAtomIdx, since exactly
  // that many are converted.
  const unsigned int n = ParentMaxAtomIdx();
  MakeArray(n);
  KxConvertCoords(impl_.coords.get(), xyz, std::size_t{Dim} * n);
  // An array given at construction is taken as 3D, whatever its values are.
  impl_.dimension = 3;
}

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent, const long double* xyz) {
  impl_.parent = parent;
  impl_.self = this;
  InitFromArray(xyz);
}

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent, const double* xyz) {
  impl_.parent = parent;
  impl_.self = this;
  InitFromArray(xyz);
}

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent, const float* xyz) {
  impl_.parent = parent;
  impl_.self = this;
  InitFromArray(xyz);
}

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent, const KxHalfFloat* xyz) {
  impl_.parent = parent;
  impl_.self = this;
  InitFromArray(xyz);
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::InitFromConf(const KxConfBase& src) {
  // Copies the generic data items first; later steps only set fields of impl_ and the coordinate
  // array.
  KxBase::operator=(src);
  impl_.energy = static_cast<float>(src.GetEnergy());
  impl_.dimension = src.GetDimension();
  const unsigned int n = ParentMaxAtomIdx();
  MakeArray(n);
  // Same parent means the same atom indices, so the whole array can be copied slot for slot.
  // Another parent may number its atoms differently, so atoms are paired in iteration order
  // instead.
  if (src.GetMCMol() == impl_.parent)
    src.GetCoords(impl_.coords.get());
  else
    CopyByAtoms(src);
}

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent, const KxConfBase& src) {
  impl_.parent = parent;
  impl_.self = this;
  InitFromConf(src);
  // Only the plain copy takes over the deleted mark; the torsion and transform copies leave it
  // false.
  impl_.deleted = src.IsDeleted();
}

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent, const KxConfBase& src,
                                       const std::vector<KxTorsionRecord>& torsions) {
  impl_.parent = parent;
  impl_.self = this;
  InitFromConf(src);
  // Torsions are set on the copied coordinates one after another, so a later record sees the
  // result of the earlier ones; a false return from SetTorsion is ignored.
  for (const KxTorsionRecord& r : torsions) SetTorsion(r);
}

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent, const KxConfBase& src,
                                       const std::deque<KxTransBase*>& transforms) {
  impl_.parent = parent;
  impl_.self = this;
  InitFromConf(src);
  // The transforms run on the copied coordinates after the copy is complete.
  Transform(transforms);
}

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>::KxConfTmplt(KxMCMolBase* parent, const KxMolBase& mol) {
  impl_.parent = parent;
  impl_.self = this;
  // Copies `mol`'s generic data before the title is set. SetTitle stores the title as a data item,
  // so setting it first would let this copy overwrite it.
  KxBase::operator=(mol);
  impl_.energy = static_cast<float>(mol.GetEnergy());
  impl_.dimension = mol.GetDimension();
  MakeArray(ParentMaxAtomIdx());
  // Atom counts that differ only trigger a warning; the pairing stops at the shorter molecule.
  CopyByAtoms(mol);
  SetTitle(std::string(mol.GetTitle()));
}

// ---------------------------------------------------------------------------
// Array management

template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::ParentMaxAtomIdx() const {
  // With no parent the size is 0, so MakeArray still allocates room for 32 atoms.
  return impl_.parent ? impl_.parent->GetMaxAtomIdx() : 0;
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::MakeArray(unsigned int n) {
  // For example, n = 40 gives a capacity of 72 and n = 100 gives 150, which leaves slack for atoms
  // added later without a reallocation each time.
  impl_.capacity = KxConfCapacityFor(n);
  impl_.coords = std::make_unique<Storage[]>(std::size_t{Dim} * impl_.capacity);
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::EnsureCapacity(unsigned int n) {
  // Never shrinks; a request that already fits leaves the array untouched.
  if (n <= impl_.capacity) return;
  const unsigned int cap = KxConfCapacityFor(n);
  auto grown = std::make_unique<Storage[]>(std::size_t{Dim} * cap);
  // Only the old capacity's values are copied; the rest of the new array stays value-initialised
  // to 0. For example, growing from 72 to 150 copies 216 values and leaves 234 zeros.
  if (impl_.coords) std::copy_n(impl_.coords.get(), std::size_t{Dim} * impl_.capacity, grown.get());
  impl_.coords = std::move(grown);
  impl_.capacity = cap;
}

template <class T, unsigned Dim, class Impl>
auto KxConfTmplt<T, Dim, Impl>::Slot(const KxAtomBase* atom) -> Storage* {
  // Shares the checks of the const form; the cast is sound because this object is not const here.
  return const_cast<Storage*>(static_cast<const KxConfTmplt*>(this)->Slot(atom));
}

template <class T, unsigned Dim, class Impl>
auto KxConfTmplt<T, Dim, Impl>::Slot(const KxAtomBase* atom) const -> const Storage* {
  // Refuses a null atom, a conformer without a parent and an atom of another molecule. Atom
  // indices are only meaningful within the parent.
  if (!atom || !impl_.parent || atom->GetParent() != static_cast<const KxMolBase*>(impl_.parent)) return nullptr;
  const unsigned int idx = atom->GetIdx();
  // An index that the parent has but this array does not yet cover has no slot; GetOne turns that
  // case into zeros.
  if (idx >= impl_.capacity) return nullptr;
  return impl_.coords.get() + std::size_t{Dim} * idx;
}

template <class T, unsigned Dim, class Impl>
template <class U>
bool KxConfTmplt<T, Dim, Impl>::SetAll(const U* xyz) {
  // Sets exactly Dim times the parent's GetMaxAtomIdx values; the dimension is left as it is.
  const unsigned int n = ParentMaxAtomIdx();
  // Grows first so that the conversion below never writes past the array.
  EnsureCapacity(n);
  KxConvertCoords(impl_.coords.get(), xyz, std::size_t{Dim} * n);
  return true;
}

template <class T, unsigned Dim, class Impl>
template <class U>
bool KxConfTmplt<T, Dim, Impl>::GetAll(U* xyz) const {
  const std::size_t n = std::size_t{Dim} * ParentMaxAtomIdx();
  // Reads are clipped to what the array holds. For example, a parent maximum of 100 with a
  // capacity of 72 copies 216 values, and the fill below zeroes the last 84.
  const std::size_t have = std::min(n, std::size_t{Dim} * impl_.capacity);
  KxConvertCoords(xyz, impl_.coords.get(), have);
  std::fill(xyz + have, xyz + n, U{});
  return true;
}

template <class T, unsigned Dim, class Impl>
template <class U>
bool KxConfTmplt<T, Dim, Impl>::SetOne(const KxAtomBase* atom, const U* xyz) {
  // Same ownership checks as Slot, but a write past the array can still succeed after the growth
  // below.
  if (!atom || !impl_.parent || atom->GetParent() != static_cast<KxMolBase*>(impl_.parent)) return false;
  const unsigned int idx = atom->GetIdx();
  if (idx >= impl_.capacity) {
    // Only a conformer that missed the parent's growth gets here legitimately.
    const unsigned int n = ParentMaxAtomIdx();
    // An index at or past the parent's maximum does not belong to any atom, so it is refused
    // rather than grown for.
    if (idx >= n) return false;
    EnsureCapacity(n);
  }
  // Converts from the caller's element type to Storage for this one atom's Dim values.
  KxConvertCoords(impl_.coords.get() + std::size_t{Dim} * idx, xyz, Dim);
  return true;
}

template <class T, unsigned Dim, class Impl>
template <class U>
bool KxConfTmplt<T, Dim, Impl>::GetOne(const KxAtomBase* atom, U* xyz) const {
  // A null result covers both refused atoms and valid atoms past the array; the return value below
  // tells them apart.
  const Storage* p = Slot(atom);
  if (!p) {
    std::fill(xyz, xyz + Dim, U{});
    // Zeros are the true values of an index this conformer never stored.
    return atom && impl_.parent && atom->GetParent() == static_cast<const KxMolBase*>(impl_.parent) &&
           atom->GetIdx() < ParentMaxAtomIdx();
  }
  // Converts from Storage to the caller's element type.
  KxConvertCoords(xyz, p, Dim);
  return true;
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::CopyByAtoms(const KxMolBase& mol) {
  // A conformer without a parent has no atoms to pair, so nothing is copied.
  if (!impl_.parent) return;
  const unsigned int srcCount = mol.NumAtoms();
  const unsigned int ownCount = impl_.parent->NumAtoms();
  if (srcCount != ownCount) WarnUnequalAtoms(srcCount, ownCount);
  IterPtr<KxAtomBase> src(mol.GetAtoms());
  IterPtr<KxAtomBase> own(impl_.parent->GetAtoms());
  // A buffer of Storage type lets `mol` convert straight into this conformer's element type.
  Storage xyz[Dim];
  for (; src->IsValid() && own->IsValid(); src->Next(), own->Next()) {
    mol.GetCoords(src->CurrentPtr(), xyz);
    // A false return for an atom that cannot be stored is ignored, and the loop goes on with the
    // next pair.
    SetOne(own->CurrentPtr(), xyz);
  }
}

// ---------------------------------------------------------------------------
// KxMolBase: the conformer's own state

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::Clear() {
  // Empties the parent's graph and data, which every conformer of that molecule shares; the other
  // conformer objects remain.
  if (impl_.parent) impl_.parent->ClearGraphAndData();
  KxBase::Clear();
  // The min keeps the fill inside the array even when the parent's maximum is larger than the
  // capacity.
  const std::size_t n = std::min(ParentMaxAtomIdx(), impl_.capacity);
  std::fill_n(impl_.coords.get(), std::size_t{Dim} * n, Storage{});
  impl_.energy = 0.0f;
}

template <class T, unsigned Dim, class Impl>
uint64_t KxConfTmplt<T, Dim, Impl>::GetType() const {
  return kConfTypeHash<T>;
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::IsType(uint64_t hash) const {
  // Also answers true for any hash the base conformer class accepts, so callers can test for the
  // general kind.
  return hash == kConfTypeHash<T> || KxConfBase::IsType(hash);
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::CopyFrom(const KxMolBase& mol) {
  if (&mol == this) return true;
  // Compares sizes by largest atom index rather than by atom count.
  if (ParentMaxAtomIdx() != mol.GetMaxAtomIdx()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Incompatible conformer size");
    return false;
  }
  // Replaces this conformer's generic data with `mol`'s before the title is written, so the title
  // is not lost.
  UpdateData(mol);
  CopyByAtoms(mol);
  SetTitle(std::string(mol.GetTitle()));
  // Energy is stored as a 32-bit float, so double energies lose precision here.
  impl_.energy = static_cast<float>(mol.GetEnergy());
  impl_.dimension = mol.GetDimension();
  return true;
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetEnergy(double energy) {
  impl_.energy = static_cast<float>(energy);
  return true;
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetEnergy(float energy) {
  impl_.energy = energy;
  return true;
}

template <class T, unsigned Dim, class Impl>
double KxConfTmplt<T, Dim, Impl>::GetEnergy() const {
  return impl_.energy;
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetTitle(const std::string& title) {
  const uint32_t tag = KxConfTitleTag();
  // An empty title removes the item, and GetTitle then falls back to the parent's title.
  if (title.empty()) {
    DeleteData(tag);
    return true;
  }
  // For example, a 5000-character title is stored as its first 4091 characters.
  if (title.size() > KxMaxTitleLength) return SetData<std::string>(tag, title.substr(0, KxMaxTitleLength));
  return SetData<std::string>(tag, title);
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetTitle(const char* title) {
  // A null pointer is treated as an empty title and so removes the item.
  return SetTitle(std::string(title ? title : ""));
}

template <class T, unsigned Dim, class Impl>
const char* KxConfTmplt<T, Dim, Impl>::GetTitle() const {
  // A stored item wins even when its text is empty; only a missing item falls back to the parent.
  if (HasTitle()) return GetData<std::string>(KxConfTitleTag()).c_str();
  return impl_.parent ? impl_.parent->GetMCMolTitle() : "";
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::HasTitle() const {
  return HasData(KxConfTitleTag());
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetDimension(unsigned int dim) {
  impl_.dimension = dim;
  return true;
}

template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::GetDimension() const {
  return impl_.dimension;
}

// ---- coordinates

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetCoords(const long double* xyz) {
  return SetAll(xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::GetCoords(long double* xyz) const {
  return GetAll(xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetCoords(const KxAtomBase* atom, const long double* xyz) {
  return SetOne(atom, xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::GetCoords(const KxAtomBase* atom, long double* xyz) const {
  return GetOne(atom, xyz);
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetCoords(const double* xyz) {
  return SetAll(xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::GetCoords(double* xyz) const {
  return GetAll(xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetCoords(const KxAtomBase* atom, const double* xyz) {
  return SetOne(atom, xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::GetCoords(const KxAtomBase* atom, double* xyz) const {
  return GetOne(atom, xyz);
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetCoords(const float* xyz) {
  return SetAll(xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::GetCoords(float* xyz) const {
  return GetAll(xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetCoords(const KxAtomBase* atom, const float* xyz) {
  return SetOne(atom, xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::GetCoords(const KxAtomBase* atom, float* xyz) const {
  return GetOne(atom, xyz);
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetCoords(const KxHalfFloat* xyz) {
  return SetAll(xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::GetCoords(KxHalfFloat* xyz) const {
  return GetAll(xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) {
  return SetOne(atom, xyz);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const {
  return GetOne(atom, xyz);
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::ClearCoords() {
  // Marks the conformer as having no dimension while the array keeps its size, grown if needed.
  impl_.dimension = 0;
  const unsigned int n = ParentMaxAtomIdx();
  EnsureCapacity(n);
  std::fill_n(impl_.coords.get(), std::size_t{Dim} * n, Storage{});
}

// ---- graph operations, passed to the parent

template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::NumAtoms() const {
  // Graph queries and edits from here down forward to the parent, so every conformer of the
  // molecule sees the same atoms and bonds.
  return impl_.parent->NumAtoms();
}
template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::NumBonds() const {
  return impl_.parent->NumBonds();
}
template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::CountOf(unsigned int kind) const {
  return impl_.parent->CountOf(kind);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::IsValid() const {
  return impl_.parent->IsValid();
}
template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::GetMaxAtomIdx() const {
  return ParentMaxAtomIdx();
}
template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::GetMaxBondIdx() const {
  return impl_.parent->GetMaxBondIdx();
}
template <class T, unsigned Dim, class Impl>
KxAtomBase* KxConfTmplt<T, Dim, Impl>::GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const {
  return impl_.parent->GetAtom(pred);
}
template <class T, unsigned Dim, class Impl>
KxBondBase* KxConfTmplt<T, Dim, Impl>::GetBond(const KxAtomBase* a, const KxAtomBase* b) const {
  return impl_.parent->GetBond(a, b);
}
template <class T, unsigned Dim, class Impl>
KxBondBase* KxConfTmplt<T, Dim, Impl>::GetBond(const KxUnaryPredicate<KxBondBase>& pred) const {
  return impl_.parent->GetBond(pred);
}
template <class T, unsigned Dim, class Impl>
KxAtomBase* KxConfTmplt<T, Dim, Impl>::NewAtom(const KxAtomBase& atom) {
  return impl_.parent->NewAtom(atom);
}
template <class T, unsigned Dim, class Impl>
KxAtomBase* KxConfTmplt<T, Dim, Impl>::NewAtom(unsigned int atomicNum) {
  return impl_.parent->NewAtom(atomicNum);
}
template <class T, unsigned Dim, class Impl>
KxBondBase* KxConfTmplt<T, Dim, Impl>::NewBond(KxAtomBase* begin, KxAtomBase* end, unsigned int order) {
  return impl_.parent->NewBond(begin, end, order);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::DeleteAtom(KxAtomBase* atom) {
  return impl_.parent->DeleteAtom(atom);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::DeleteBond(KxBondBase* bond) {
  return impl_.parent->DeleteBond(bond);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::IsDeleted(const KxBondBase* bond) const {
  return impl_.parent->IsDeleted(bond);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::IsDeleted(const KxAtomBase* atom) const {
  return impl_.parent->IsDeleted(atom);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::Sweep() {
  // This conformer's groups are swept before the parent sweeps its graph.
  KxSweepGroups(*this);
  return impl_.parent->Sweep();
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::OrderAtoms(const std::vector<KxAtomBase*>& atoms) {
  return impl_.parent->OrderAtoms(atoms);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::OrderBonds(const std::vector<KxBondBase*>& bonds) {
  return impl_.parent->OrderBonds(bonds);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetRxn(bool rxn) {
  return impl_.parent->SetRxn(rxn);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::IsRxn() const {
  return impl_.parent->IsRxn();
}
template <class T, unsigned Dim, class Impl>
KxIterBase<KxAtomBase>* KxConfTmplt<T, Dim, Impl>::GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  return impl_.parent->GetAtoms(pred);
}
template <class T, unsigned Dim, class Impl>
KxIterBase<KxAtomBase>* KxConfTmplt<T, Dim, Impl>::GetAtoms() const {
  return impl_.parent->GetAtoms();
}
template <class T, unsigned Dim, class Impl>
KxIterBase<KxBondBase>* KxConfTmplt<T, Dim, Impl>::GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  return impl_.parent->GetBonds(pred);
}
template <class T, unsigned Dim, class Impl>
KxIterBase<KxBondBase>* KxConfTmplt<T, Dim, Impl>::GetBonds() const {
  return impl_.parent->GetBonds();
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::HasPerceived(unsigned int mask) const {
  return impl_.parent->HasPerceived(mask);
}
template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetPerceived(unsigned int mask, bool value) {
  return impl_.parent->SetPerceived(mask, value);
}
template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::ResetPerceived() {
  impl_.parent->ResetPerceived();
}

// ---------------------------------------------------------------------------
// KxConfBase

template <class T, unsigned Dim, class Impl>
KxConfTmplt<T, Dim, Impl>* KxConfTmplt<T, Dim, Impl>::CreateCopy() const {
  // The caller owns the copy. It keeps the same parent pointer, so its size checks and atom
  // pairing follow that molecule.
  return new KxConfTmplt(impl_.parent, *this);
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::CopyFrom(const KxConfBase& conf) {
  if (&conf == this) return true;
  const KxMCMolBase* other = conf.GetMCMol();
  // A conformer without a parent counts as size 0, so it matches only a parentless or
  // empty-indexed conformer.
  if (ParentMaxAtomIdx() != (other ? other->GetMaxAtomIdx() : 0)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Incompatible conformer size, cannot copy.");
    return false;
  }
  UpdateData(conf);
  // Grows before the whole-array read below, which writes Dim values for every parent atom index
  // into this array.
  EnsureCapacity(ParentMaxAtomIdx());
  conf.GetCoords(impl_.coords.get());
  impl_.energy = static_cast<float>(conf.GetEnergy());
  impl_.dimension = conf.GetDimension();
  return true;
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::AtomAdded(const KxAtomBase*) {
  // Called by the parent after an atom is created; it only grows the array, so the new atom reads
  // as 0 until it is set.
  EnsureCapacity(ParentMaxAtomIdx());
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::AtomAddedFrom(const KxAtomBase* source, const KxAtomBase* atom) {
  EnsureCapacity(ParentMaxAtomIdx());
  // Growth happens before these checks, so the array keeps pace with the parent even when there is
  // nothing to copy.
  if (!source || !atom) return;
  const KxMolBase* from = source->GetParent();
  if (!from) return;
  // Zero-initialised, so a failed read from the source molecule stores zeros for the new atom.
  Storage xyz[Dim] = {};
  from->GetCoords(source, xyz);
  SetOne(atom, xyz);
}

template <class T, unsigned Dim, class Impl>
double KxConfTmplt<T, Dim, Impl>::GetTorsion(const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                                             const KxAtomBase* d) const {
  // Goes through the conformer-base interface, so the geometry code reads this conformer's
  // coordinates.
  return KxGetTorsion(static_cast<const KxConfBase&>(*this), a, b, c, d);
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::GetTorsion(KxTorsionRecord& record) const {
  record.angle = GetTorsion(record.a, record.b, record.c, record.d);
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetTorsion(const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                                           const KxAtomBase* d, double angle) {
  // The geometry code dereferences all four; a missing one cannot be set.
  if (!a || !b || !c || !d) return false;
  return KxSetTorsion(static_cast<KxConfBase&>(*this), a, b, c, d, angle);
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::SetTorsion(const KxTorsionRecord& record) {
  return SetTorsion(record.a, record.b, record.c, record.d, record.angle);
}

template <class T, unsigned Dim, class Impl>
const std::deque<KxTransBase*>& KxConfTmplt<T, Dim, Impl>::GetEmptyList() const {
  // A function-local static is built once and shared by every call and every conformer.
  static const std::deque<KxTransBase*> empty;
  return empty;
}

template <class T, unsigned Dim, class Impl>
template <class Apply>
void KxConfTmplt<T, Dim, Impl>::WithFloatView(Apply&& apply) {
  const unsigned int n = ParentMaxAtomIdx();
  EnsureCapacity(n);
  // Float storage is handed over in place. Other element types are copied into a float buffer,
  // transformed and written back, which rounds them to float precision.
  if constexpr (std::is_same_v<Storage, float>) {
    apply(impl_.coords.get(), n);
  } else {
    std::vector<float> view(std::size_t{Dim} * n);
    GetAll(view.data());
    apply(view.data(), n);
    // The cast selects the float overload of SetAll for the write-back.
    SetAll(static_cast<const float*>(view.data()));
  }
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::Transform(const KxTransBase& transform) {
  // `n` is the parent's GetMaxAtomIdx, so the transform sees one point per atom index, deleted or
  // unused ones included.
  WithFloatView([&](float* xyz, unsigned int n) { transform.Transform(xyz, n); });
}

template <class T, unsigned Dim, class Impl>
void KxConfTmplt<T, Dim, Impl>::Transform(const std::deque<KxTransBase*>& transforms) {
  WithFloatView([&](float* xyz, unsigned int n) {
    // Null entries in the list are skipped; the others apply in list order to the same buffer.
    for (const KxTransBase* t : transforms)
      if (t) t->Transform(xyz, n);
  });
}

// Callers index the raw array by any atom index below the parent's
// GetMaxAtomIdx, so a conformer that missed the parent's growth (a detached
// copy) is grown before its array is handed out. Growing keeps every value
// and adds zeros, so the const form changes nothing observable.
template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::GetCoordsPtr(const void*& coords) const {
  const_cast<KxConfTmplt*>(this)->EnsureCapacity(ParentMaxAtomIdx());
  coords = impl_.coords.get();
  // The returned code names the element type, so callers know how to read the untyped pointer.
  return KxCoordStorageCode<T>;
}

template <class T, unsigned Dim, class Impl>
unsigned int KxConfTmplt<T, Dim, Impl>::GetCoordsPtr(void*& coords) {
  EnsureCapacity(ParentMaxAtomIdx());
  coords = impl_.coords.get();
  return KxCoordStorageCode<T>;
}

template <class T, unsigned Dim, class Impl>
bool KxConfTmplt<T, Dim, Impl>::OrderAtomCoords(const unsigned int* oldIdx) {
  // `oldIdx` must have one entry for each atom the parent's GetAtoms yields, in that order.
  const unsigned int n = ParentMaxAtomIdx();
  auto fresh = std::make_unique<Storage[]>(std::size_t{Dim} * n);
  if (oldIdx && impl_.parent) {
    IterPtr<KxAtomBase> it(impl_.parent->GetAtoms());
    // For example, with atoms of index 0, 1 and 2 and oldIdx {2, 0, 1}, new slot 0 takes the old
    // slot 2, slot 1 takes the old slot 0, and slot 2 takes the old slot 1.
    for (std::size_t k = 0; it->IsValid(); it->Next(), ++k) {
      const unsigned int from = oldIdx[k];
      const unsigned int to = it->Current().GetIdx();
      // Out-of-range source or target indices are skipped, so those slots stay 0 in the fresh
      // array.
      if (from >= impl_.capacity || to >= n) continue;
      std::copy_n(impl_.coords.get() + std::size_t{Dim} * from, Dim, fresh.get() + std::size_t{Dim} * to);
    }
  }
  impl_.coords = std::move(fresh);
  // The capacity is exactly n with no slack, so the next atom the parent adds makes AtomAdded grow
  // the array.
  impl_.capacity = n;
  return true;
}

// These four explicit instantiations match the extern declarations in the header; other
// translation units use them rather than instantiating the template themselves.
template class KxConfTmplt<float, 3, KxConfCartImpl<float, 3>>;
template class KxConfTmplt<double, 3, KxConfCartImpl<double, 3>>;
template class KxConfTmplt<long double, 3, KxConfCartImpl<long double, 3>>;
template class KxConfTmplt<KxHalfFloat, 3, KxConfCartImpl<KxHalfFloat, 3>>;

}  // namespace KxChem
