/*
 * Implements KxMiniMol, a molecule of compact atoms and bonds held in one of two layouts chosen by
 * a bit in flags_. Uncompressed, atoms_ and bonds_ point to vectors of heap pointers that can be
 * edited, and deletions leave tombstones until Sweep; compressed, they point to vectors of the
 * objects themselves and editing is refused. Each atom heads a singly linked, newest-first list of
 * 16-bit bond indices threaded through its bonds. Coordinates, dimension and energy are items in
 * tag-data holders, not fields. Compress, UnCompress and the copy paths rebuild both stores,
 * relink every bond through an atom map, compact coordinates and carry groups over.
 */
#include "chem/molecule/compact_mol.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/atom_bond_set.h"
#include "chem/molecule/expr_base.h"
#include "chem/molecule/group.h"
#include "chem/molecule/rotor.h"
#include "chem/molecule/sd_data.h"
#include "system/error_handler.h"
#include "system/generic_data.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// The object caches serve blocks of exactly these sizes.
static_assert(sizeof(KxMiniAtom) <= 32, "a compact atom fits a 32-byte cache block");
static_assert(sizeof(KxMiniBond) <= 40, "a compact bond fits a 40-byte cache block");
static_assert(sizeof(KxMiniMol) <= 72, "a compact molecule fits a 72-byte cache block");

// Each tag id is looked up once, on the first call, and kept in a function-local static; the other
// three getters below work the same way.
uint32_t KxMiniMolTagDataTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("MiniMolTagDataTag");
  return tag;
}

uint32_t KxMiniMolAtomCoordsTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("MiniMolAtomCoordsTag");
  return tag;
}

uint32_t KxMiniMolDimensionTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("MiniMolDimensionTag");
  return tag;
}

uint32_t KxMiniMolEnergyTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("MiniMolEnergyTag");
  return tag;
}

namespace {

using namespace compact_internal;
using FloatArrayItem = KxSystem::KxBaseDataTPtr<float*>;

// Atom indices are stored in 16 bits, so 65536 atoms use every value; bonds stop one short because
// the top value terminates the lists.
constexpr uint32_t kMaxAtoms = 65536;  // indices 0..65535
constexpr uint32_t kMaxBonds = 65535;  // index 65535 ends the lists
constexpr std::size_t kGrowBy = 64;
// Stereo flags that depend on geometry; every coordinate change below clears them.
constexpr unsigned int kCoordFlags = KxPerceived::AtomStereo | KxPerceived::BondStereo;

// Pointer vectors grow by a fixed number of entries, not geometrically.
template <class T>
void GrowIfFull(std::vector<T>& v) {
  // For example, a full vector of capacity 128 is given room for 192.
  if (v.size() == v.capacity()) v.reserve(v.capacity() + kGrowBy);
}

// The coordinate array: the first coordinate item of the last holder.
FloatArrayItem* FindCoordItem(const KxBase& mol) {
  // Only the last holder is searched; an item of the wrong type is reported and then treated as
  // absent.
  const KxTagData* holder = KxGetLastTagData(mol, KxMiniMolTagDataTag());
  if (!holder || !holder->GetImpl()) return nullptr;
  KxSystem::KxBaseData* item = holder->GetImpl()->FindData(KxMiniMolAtomCoordsTag());
  if (!item) return nullptr;
  if (item->GetType() != KxSystem::KxTypeHashOf<float*>::value) {
    KxSystem::KxReportDataTypeMismatch();
    return nullptr;
  }
  return static_cast<FloatArrayItem*>(item);
}

// The holder set rule (sd_data.h) for the coordinate array.
bool SetCoordArrayByRule(KxBase& mol, const float* xyz, uint32_t count) {
  const uint32_t tag = KxMiniMolAtomCoordsTag();
  // The array of count floats is written into whichever holder KxSetTagDataBy chooses for the tag.
  return KxSetTagDataBy(mol, tag, KxMiniMolTagDataTag(),
                        [&](KxTagData& h) { return h.SetArrayData<float>(tag, xyz, count); });
}

// The value of the first item with `tag` in the first holder that has one.
template <class T>
T FirstHolderValue(const KxBase& mol, uint32_t tag) {
  T value{};
  // The callback returns false at the first hit to stop the walk, so the first holder wins; if
  // none has the tag the result stays T{}, i.e. 0.
  sd_data_internal::ForEachHolder(mol, KxMiniMolTagDataTag(), [&](KxTagData& h) {
    if (!h.HasData(tag)) return true;
    value = h.GetData<T>(tag);
    return false;
  });
  return value;
}

KxMiniAtom* Mapped(const std::vector<KxAtomBase*>& atomMap, unsigned int idx) {
  // An index past the map gives nullptr, as does a slot left null for a deleted atom.
  return idx < atomMap.size() ? static_cast<KxMiniAtom*>(atomMap[idx]) : nullptr;
}

// Attaches a freshly copied bond to the images of `from`'s atoms. An end
// that `from` lacks (or whose atom has no image) stays unset rather than
// being looked up at a bogus index.
void LinkEnds(KxMiniBond& bond, const KxBondBase& from, const std::vector<KxAtomBase*>& atomMap) {
  if (KxMiniAtom* a = Mapped(atomMap, from.GetBgnIdx())) bond.LinkBgn(*a);
  if (KxMiniAtom* e = Mapped(atomMap, from.GetEndIdx())) bond.LinkEnd(*e);
}

// The same for a source of any class; an atom already at 255 bonds is not
// attached again (its degree byte would wrap).
void LinkEndsChecked(KxMiniBond& bond, const KxBondBase& from, const std::vector<KxAtomBase*>& atomMap) {
  KxMiniAtom* a = Mapped(atomMap, from.GetBgnIdx());
  if (a && a->DegreeByte() < 255) bond.LinkBgn(*a);
  KxMiniAtom* e = Mapped(atomMap, from.GetEndIdx());
  if (e && e->DegreeByte() < 255) bond.LinkEnd(*e);
}

// Whether a molecule of any class fits the compact limits; warns about the
// first value that does not.
bool FitsCompact(const KxMolBase& mol, const char* op) {
  // Totals are checked before the per-atom walk, which stops at the first atom that does not fit;
  // CopyFrom then returns before touching its stores.
  if (mol.NumAtoms() > kMaxAtoms) {
    WarnAtomLimit(op);
    return false;
  }
  if (mol.NumBonds() > kMaxBonds) {
    WarnBondLimit(op);
    return false;
  }
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& a = it->Current();
    if (a.GetAtomicNum() > 255) {
      WarnAtomicNum(op, a.GetAtomicNum());
      return false;
    }
    const int charge = a.GetFormalCharge();
    if (charge < -31 || charge > 31) {
      WarnCharge(op, charge);
      return false;
    }
    if (a.GetExplicitDegree() > 255) {
      WarnDegreeLimit(op);
      return false;
    }
  }
  return true;
}

// The first neighbour of `atom` (in its neighbour order) that is not `other`.
KxAtomBase* FirstNbrOtherThan(const KxAtomBase& atom, const KxAtomBase* other) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->CurrentPtr() != other) return it->CurrentPtr();
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and storage

KxMiniMol::KxMiniMol() = default;

// A compressed source is copied element by element, keeping its indices and the compressed layout;
// an uncompressed one goes through CopyFrom, which yields an uncompressed copy.
KxMiniMol::KxMiniMol(const KxMiniMol& other) : KxMolBase() {
  if (!other.IsCompressed()) {
    CopyFrom(other);
    return;
  }
  KxBase::operator=(other);
  flags_ = other.flags_;
  title_ = other.title_;
  std::vector<KxAtomBase*> atomMap;
  if (const std::vector<KxMiniAtom>* src = other.AtomElems()) {
    auto* elems = new std::vector<KxMiniAtom>();
    atoms_ = elems;
    // The reserve is needed, not just faster: atomMap keeps addresses into elems, which a
    // reallocation would leave dangling.
    elems->reserve(src->size());
    atomMap.reserve(src->size());
    for (const KxMiniAtom& a : *src) {
      KxMiniAtom& copy = elems->emplace_back(a);
      copy.SetOwner(this);
      // Degree starts from zero on each copy; the bonds copied below are then attached to these
      // copies through LinkEnds.
      copy.SetDegreeByte(0);
      atomMap.push_back(&copy);
    }
    if (const unsigned int dim = other.GetDimension()) SetDimension(dim);
  }
  if (const std::vector<KxMiniBond>* src = other.BondElems()) {
    auto* elems = new std::vector<KxMiniBond>();
    bonds_ = elems;
    elems->reserve(src->size());
    for (const KxMiniBond& b : *src) LinkEnds(elems->emplace_back(b), b, atomMap);
  }
  // Groups are rebuilt on the copied atoms; an empty map is passed as nullptr.
  KxCopyGroupsWithMaps(*this, other, atomMap.empty() ? nullptr : atomMap.data(), nullptr);
}

KxMiniMol::KxMiniMol(const KxMolBase& source) { CopyFrom(source); }

KxMiniMol::~KxMiniMol() {
  // Groups are deleted before the stores are freed, while the atoms they name still exist.
  if (NumGroups() > 0) {
    std::unique_ptr<KxIterBase<KxGroupBase>> it(GetGroups());
    for (; it->IsValid(); it->Next()) DeleteGroup(it->CurrentPtr());
  }
  ReleaseStores();
}

// atoms_ and bonds_ are untyped; their real vector type follows the compressed bit, and each
// accessor gives nullptr when asked for the other layout.
std::vector<KxMiniAtom*>* KxMiniMol::AtomPtrs() const {
  return IsCompressed() ? nullptr : static_cast<std::vector<KxMiniAtom*>*>(atoms_);
}

std::vector<KxMiniAtom>* KxMiniMol::AtomElems() const {
  return IsCompressed() ? static_cast<std::vector<KxMiniAtom>*>(atoms_) : nullptr;
}

std::vector<KxMiniBond*>* KxMiniMol::BondPtrs() const {
  return IsCompressed() ? nullptr : static_cast<std::vector<KxMiniBond*>*>(bonds_);
}

std::vector<KxMiniBond>* KxMiniMol::BondElems() const {
  return IsCompressed() ? static_cast<std::vector<KxMiniBond>*>(bonds_) : nullptr;
}

// No range check here: callers keep idx below GetMaxBondIdx().
KxMiniBond* KxMiniMol::BondAt(uint32_t idx) const {
  if (IsCompressed()) return &(*static_cast<std::vector<KxMiniBond>*>(bonds_))[idx];
  return (*static_cast<std::vector<KxMiniBond*>*>(bonds_))[idx];
}

// In the uncompressed layout each slot is deleted, tombstones included; the compressed bit is not
// touched, so callers set the mode themselves afterwards.
void KxMiniMol::ReleaseStores() {
  if (IsCompressed()) {
    delete AtomElems();
    delete BondElems();
  } else {
    if (std::vector<KxMiniAtom*>* atoms = AtomPtrs()) {
      for (KxMiniAtom* a : *atoms) delete a;
      delete atoms;
    }
    if (std::vector<KxMiniBond*>* bonds = BondPtrs()) {
      for (KxMiniBond* b : *bonds) delete b;
      delete bonds;
    }
  }
  atoms_ = nullptr;
  bonds_ = nullptr;
}

bool KxMiniMol::RefuseCompressed(const char* op) const {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s method is not allowed in compressed mode!", op);
  return false;
}

// ---------------------------------------------------------------------------
// Identity, copies

void KxMiniMol::Clear() {
  // Zeroing flags_ also drops the compressed bit, so a cleared molecule is uncompressed and
  // editable.
  ReleaseStores();
  flags_ = 0;
  title_.clear();
  KxBase::Clear();
}

bool KxMiniMol::IsType(uint64_t hash) const { return hash == KxMolTypeHashes::MiniMol || KxMolBase::IsType(hash); }

KxMiniMol* KxMiniMol::CreateCopy() const { return new KxMiniMol(*this); }

KxMolBase* KxMiniMol::CreateMolCopy() const { return new KxMiniMol(*this); }

// Rebuilds this molecule from a molecule of any class in uncompressed form: atoms in the source's
// iteration order get new indices 0, 1, 2 and so on, bonds are attached by mapping source indices
// to the new atoms, then perceived flags, stereo, groups, dimension and energy follow. A source
// beyond the compact limits leaves this molecule unchanged.
bool KxMiniMol::CopyFrom(const KxMolBase& mol) {
  // Clearing first would destroy the source.
  if (&mol == this) return true;
  if (!FitsCompact(mol, "KxMiniMol::CopyFrom()")) return false;
  ReleaseStores();
  flags_ = 0;
  KxBase::operator=(mol);
  // A compact source's holder is indexed by its own atom indices, deleted
  // ones included: coordinates, dimension and energy are taken through the
  // source's getters instead.
  DeleteData(KxMiniMolTagDataTag());
  const char* title = mol.GetTitle();
  title_ = title ? title : "";
  const double energy = mol.GetEnergy();

  const unsigned int numAtoms = mol.NumAtoms();
  if (numAtoms == 0) {
    // The source's group list came with its generic data; those groups are
    // not this molecule's.
    KxRemoveGroupList(*this);
    if (energy != 0.0) SetEnergy(energy);
    return true;
  }
  std::vector<KxAtomBase*> atomMap;
  std::vector<KxBondBase*> bondMap;
  {
    // The maps are indexed by source index, so they span deleted slots too: a source with max
    // index 5 and three live atoms gets five slots, two of them left null.
    atomMap.assign(mol.GetMaxAtomIdx(), nullptr);
    bondMap.assign(mol.GetMaxBondIdx(), nullptr);
    std::vector<float> xyz(3 * static_cast<std::size_t>(numAtoms), 0.0f);
    auto* atoms = new std::vector<KxMiniAtom*>();
    atoms_ = atoms;
    atoms->reserve(numAtoms);
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    // The size bound stops the walk once the numAtoms reserved entries are filled.
    for (; it->IsValid() && atoms->size() < numAtoms; it->Next()) {
      const KxAtomBase& s = it->Current();
      const std::size_t place = atoms->size();
      auto* a = new KxMiniAtom();
      atoms->push_back(a);
      a->Copy(s);  // fits: checked above
      a->SetOwner(this);
      a->SetIdxRaw(static_cast<uint16_t>(place));
      if (s.GetIdx() < atomMap.size()) atomMap[s.GetIdx()] = a;
      // Coordinates are gathered in place order, matching the new indices.
      mol.GetCoords(&s, &xyz[3 * place]);
    }
    it.reset();
    // A compact source with a coordinate array keeps one even when all its
    // live atoms sit at the origin.
    bool store = mol.GetType() == KxMolTypeHashes::MiniMol && FindCoordItem(mol) != nullptr;
    // Otherwise the array is stored only if some coordinate is nonzero; for example, a two-atom
    // source with all six values at 0 gets no array.
    for (std::size_t i = 0; !store && i < xyz.size(); ++i) store = xyz[i] != 0.0f;
    if (store) SetCoords(xyz.data());

    const unsigned int numBonds = mol.NumBonds();
    if (numBonds != 0) {
      auto* bonds = new std::vector<KxMiniBond*>();
      bonds_ = bonds;
      bonds->reserve(numBonds);
      std::unique_ptr<KxIterBase<KxBondBase>> bt(mol.GetBonds());
      for (; bt->IsValid() && bonds->size() < numBonds; bt->Next()) {
        const KxBondBase& s = bt->Current();
        auto* b = new KxMiniBond();
        bonds->push_back(b);
        b->Copy(s);
        // Bonds are renumbered densely in iteration order, like the atoms.
        b->SetIdxRaw(static_cast<uint16_t>(bonds->size() - 1));
        LinkEndsChecked(*b, s, atomMap);
        if (s.GetIdx() < bondMap.size()) bondMap[s.GetIdx()] = b;
      }
    }
  }

  uint32_t word = 0;
  // Flags are read one bit at a time through HasPerceived so any class can be the source; the
  // compressed bit is masked because this copy is built uncompressed.
  for (unsigned int k = 0; k < 32; ++k)
    if (mol.HasPerceived(1u << k)) word |= 1u << k;
  flags_ = word & ~kCompressedBit;

  {
    // Stereo is stored for the neighbour order, which differs here (bonds
    // are listed newest first): re-express it for the copies.
    std::vector<KxAtomBase*> nbrs;
    std::vector<KxAtomBase*> mapped;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& s = it->Current();
      // For each stereo atom, nbrs and mapped are filled in the same neighbour order, so reading
      // the value against nbrs and writing it against mapped carries the same configuration over
      // to the new order.
      if (!s.HasStereoSpecified(KxAnyStereoTag)) continue;
      KxMiniAtom* target = Mapped(atomMap, s.GetIdx());
      if (!target) continue;
      nbrs.clear();
      mapped.clear();
      std::unique_ptr<KxIterBase<KxAtomBase>> nt(s.GetAtoms());
      for (; nt->IsValid(); nt->Next()) {
        nbrs.push_back(nt->CurrentPtr());
        mapped.push_back(Mapped(atomMap, nt->Current().GetIdx()));
      }
      target->SetStereo(mapped, KxStereo::Tetra, s.GetStereo(nbrs, KxStereo::Tetra));
    }
    it.reset();
    std::unique_ptr<KxIterBase<KxBondBase>> bt(mol.GetBonds());
    for (; bt->IsValid(); bt->Next()) {
      const KxBondBase& s = bt->Current();
      if (!s.HasStereoSpecified(KxAnyStereoTag)) continue;
      const KxAtomBase* bgn = s.GetBgn();
      const KxAtomBase* end = s.GetEnd();
      // Each end's reference is its first neighbour other than the partner atom; an end with no
      // such neighbour cannot carry cis/trans, so the bond is skipped with a warning.
      KxAtomBase* refBgn = bgn ? FirstNbrOtherThan(*bgn, end) : nullptr;
      KxAtomBase* refEnd = end ? FirstNbrOtherThan(*end, bgn) : nullptr;
      if (!refBgn || !refEnd) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "failed to set bond stereochem in KxMiniMol");
        continue;
      }
      KxBondBase* target = s.GetIdx() < bondMap.size() ? bondMap[s.GetIdx()] : nullptr;
      if (!target) continue;
      const unsigned int value = s.GetStereo({refBgn, refEnd}, KxStereo::CisTrans);
      target->SetStereo({Mapped(atomMap, refBgn->GetIdx()), Mapped(atomMap, refEnd->GetIdx())}, KxStereo::CisTrans,
                        value);
    }
  }

  // Also drops a group list that came with the generic data: its groups
  // belong to the source.
  KxCopyGroupsWithMaps(*this, mol, atomMap.empty() ? nullptr : atomMap.data(),
                       bondMap.empty() ? nullptr : bondMap.data());
  // Dimension and energy go into fresh holders, since the source's holder was dropped earlier in
  // this method.
  if (const unsigned int dim = mol.GetDimension()) SetDimension(dim);
  if (energy != 0.0) SetEnergy(energy);
  return true;
}

// ---------------------------------------------------------------------------
// Changes of mode

void KxMiniMol::CarryGroupsAcrossModes(const std::vector<KxAtomBase*>& atomMap) {
  // Keeps only MDL stereo groups across a change of layout, warning once with the title if any
  // other group was dropped, and rebuilds each kept group on the images of its atoms. Atoms
  // without an image are left out; bond members are lost, reported once.
  const unsigned int before = NumGroups();
  if (before > 0) {
    const KxIsMDLStereoGroup isStereo;
    std::unique_ptr<KxIterBase<KxGroupBase>> it(GetGroups());
    for (; it->IsValid(); it->Next())
      if (!isStereo(it->Current())) DeleteGroup(it->CurrentPtr());
    if (NumGroups() != before)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "KxGroup information will be lost: %s", title_.c_str());

    bool bondsReported = false;
    KxAtomBondSet members;
    std::vector<KxAtomBase*> mapped;
    it.reset(GetGroups());
    for (; it->IsValid(); it->Next()) {
      KxGroupBase& g = it->Current();
      g.GetMembers(members);
      mapped.clear();
      for (KxAtomBase* a : members.Atoms())
        if (a)
          if (KxMiniAtom* image = Mapped(atomMap, a->GetIdx())) mapped.push_back(image);
      if (!members.Bonds().empty() && !bondsReported) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "KxGroup bond information will be lost: %s", title_.c_str());
        bondsReported = true;
      }
      // The type is saved before Clear and set again after it, so the rebuilt group keeps it.
      const uint32_t type = g.GetGroupType();
      g.Clear();
      g.SetGroupType(type);
      for (KxAtomBase* a : mapped) g.AddAtom(a);
    }
  }
  // Deleted groups would keep pointers to the atoms about to be destroyed;
  // drop them while those atoms can still be asked.
  KxSweepGroups(*this);
}

bool KxMiniMol::Compress() {
  // An empty molecule only needs its groups carried and its stores dropped before the mode bit is
  // set.
  if (IsCompressed()) return true;
  if (NumAtoms() == 0) {
    CarryGroupsAcrossModes({});
    ReleaseStores();
    flags_ |= kCompressedBit;
    return true;
  }

  const std::vector<KxMiniAtom*>& oldAtoms = *AtomPtrs();
  std::vector<KxAtomBase*> atomMap(oldAtoms.size(), nullptr);
  std::vector<uint32_t> oldIdx;
  oldIdx.reserve(oldAtoms.size());
  auto atomElems = std::make_unique<std::vector<KxMiniAtom>>();
  atomElems->reserve(oldAtoms.size());
  // Only live atoms, those with an owner, are kept and renumbered densely; the reserve above keeps
  // the addresses in atomMap valid. Example: atoms 0, 1, 2 with 1 deleted become 0 and 1, and
  // oldIdx is {0, 2}.
  for (std::size_t i = 0; i < oldAtoms.size(); ++i) {
    const KxMiniAtom* a = oldAtoms[i];
    if (!a->GetOwner()) continue;
    KxMiniAtom& e = atomElems->emplace_back(*a);
    e.SetIdxRaw(static_cast<uint16_t>(atomElems->size() - 1));
    e.SetFirstBond(kMiniListEnd);
    e.SetDegreeByte(0);
    atomMap[i] = &e;
    oldIdx.push_back(static_cast<uint32_t>(i));
  }

  if (atomElems->size() < oldAtoms.size()) {
    if (FloatArrayItem* item = FindCoordItem(*this)) {
      const float* old = item->GetArray();
      const std::size_t m = item->GetSize();
      std::vector<float> xyz(3 * atomElems->size(), 0.0f);
      for (std::size_t k = 0; k < oldIdx.size(); ++k)
        for (std::size_t j = 0; j < 3; ++j)
          if (3 * static_cast<std::size_t>(oldIdx[k]) + j < m) xyz[3 * k + j] = old[3 * oldIdx[k] + j];
      item->SetArray(xyz.data(), static_cast<uint32_t>(xyz.size()));
    }
  }

  std::unique_ptr<std::vector<KxMiniBond>> bondElems;
  if (NumBonds() != 0) {
    const std::vector<KxMiniBond*>& oldBonds = *BondPtrs();
    bondElems = std::make_unique<std::vector<KxMiniBond>>();
    bondElems->reserve(oldBonds.size());
    for (const KxMiniBond* b : oldBonds) {
      // Tombstoned bonds are dropped; the rest are renumbered and relinked onto the new elements
      // through atomMap, which is indexed by old atom index.
      if (b->IsDeleted()) continue;
      KxMiniBond& e = bondElems->emplace_back(*b);
      e.SetIdxRaw(static_cast<uint16_t>(bondElems->size() - 1));
      LinkEnds(e, *b, atomMap);
    }
  }

  // Groups are carried before ReleaseStores because mapping them reads the old atoms' indices.
  CarryGroupsAcrossModes(atomMap);
  ReleaseStores();
  atoms_ = atomElems.release();
  bonds_ = bondElems.release();
  flags_ |= kCompressedBit;
  return true;
}

bool KxMiniMol::UnCompress() {
  if (!IsCompressed()) return true;
  std::vector<KxAtomBase*> atomMap;
  std::unique_ptr<std::vector<KxMiniAtom*>> atomPtrs;
  std::unique_ptr<std::vector<KxMiniBond*>> bondPtrs;
  // Until installed, the new objects are owned here.
  auto dropNew = [&] {
    if (atomPtrs)
      for (KxMiniAtom* a : *atomPtrs) delete a;
    if (bondPtrs)
      for (KxMiniBond* b : *bondPtrs) delete b;
  };
  // A throw while building leaves the molecule untouched in compressed form; the objects made so
  // far are freed and the exception passed on.
  try {
    if (const std::vector<KxMiniAtom>* elems = AtomElems()) {
      atomPtrs = std::make_unique<std::vector<KxMiniAtom*>>();
      atomPtrs->reserve(elems->size());
      atomMap.reserve(elems->size());
      // Each element is copied to the heap with its index kept; degree restarts at 0 before
      // LinkEnds attaches the bonds.
      for (const KxMiniAtom& e : *elems) {
        auto* a = new KxMiniAtom(e);
        a->SetDegreeByte(0);
        atomPtrs->push_back(a);
        atomMap.push_back(a);
      }
    }
    if (const std::vector<KxMiniBond>* elems = BondElems()) {
      bondPtrs = std::make_unique<std::vector<KxMiniBond*>>();
      bondPtrs->reserve(elems->size());
      for (const KxMiniBond& e : *elems) {
        auto* b = new KxMiniBond(e);
        bondPtrs->push_back(b);
        LinkEnds(*b, e, atomMap);
      }
    }
  } catch (...) {
    dropNew();
    throw;
  }
  CarryGroupsAcrossModes(atomMap);
  ReleaseStores();
  atoms_ = atomPtrs.release();
  bonds_ = bondPtrs.release();
  flags_ &= ~kCompressedBit;
  return true;
}

// ---------------------------------------------------------------------------
// Counts, energy, title, dimension, flags

unsigned int KxMiniMol::NumAtoms() const {
  // Compressed, every element is live; uncompressed, tombstones with no owner are skipped, so the
  // count costs a pass over the store.
  if (const std::vector<KxMiniAtom>* elems = AtomElems()) return static_cast<unsigned int>(elems->size());
  unsigned int n = 0;
  if (const std::vector<KxMiniAtom*>* atoms = AtomPtrs())
    for (const KxMiniAtom* a : *atoms) n += a->GetOwner() != nullptr;
  return n;
}

unsigned int KxMiniMol::NumBonds() const {
  if (const std::vector<KxMiniBond>* elems = BondElems()) return static_cast<unsigned int>(elems->size());
  unsigned int n = 0;
  if (const std::vector<KxMiniBond*>* bonds = BondPtrs())
    for (const KxMiniBond* b : *bonds) n += !b->IsDeleted();
  return n;
}

// Kind 1 gives atoms, 2 bonds and 5 the bonds passing KxIsRotor(false); any other kind gives 0.
unsigned int KxMiniMol::CountOf(unsigned int kind) const {
  switch (kind) {
    case 1:
      return NumAtoms();
    case 2:
      return NumBonds();
    case 5:
      return KxSystem::KxCountItems(GetBonds(KxIsRotor(false)));
    default:
      return 0;
  }
}

bool KxMiniMol::SetEnergy(double energy) {
  return KxSetTagDataValue<double>(*this, KxMiniMolEnergyTag(), energy, KxMiniMolTagDataTag());
}

bool KxMiniMol::SetEnergy(float energy) { return SetEnergy(static_cast<double>(energy)); }

// Gives 0.0 when no holder has an energy.
double KxMiniMol::GetEnergy() const { return FirstHolderValue<double>(*this, KxMiniMolEnergyTag()); }

bool KxMiniMol::SetTitle(const std::string& title) {
  title_ = title;
  return true;
}

bool KxMiniMol::SetTitle(const char* title) {
  title_ = title ? title : "";
  return true;
}

// Reports success whatever the holder write returned.
bool KxMiniMol::SetDimension(unsigned int dim) {
  KxSetTagDataValue<unsigned int>(*this, KxMiniMolDimensionTag(), dim, KxMiniMolTagDataTag());
  return true;
}

unsigned int KxMiniMol::GetDimension() const {
  return FirstHolderValue<unsigned int>(*this, KxMiniMolDimensionTag());
}

bool KxMiniMol::SetPerceived(unsigned int mask, bool value) {
  // The mode bit says how the stores are to be read; flipping it from
  // outside would misread them.
  mask &= ~kCompressedBit;
  if (value)
    flags_ |= mask;
  else
    flags_ &= ~mask;
  return true;
}

// Counts store slots, deleted ones included, so before Sweep it can exceed NumAtoms().
unsigned int KxMiniMol::GetMaxAtomIdx() const {
  if (!atoms_) return 0;
  return static_cast<unsigned int>(IsCompressed() ? AtomElems()->size() : AtomPtrs()->size());
}

unsigned int KxMiniMol::GetMaxBondIdx() const {
  if (!bonds_) return 0;
  return static_cast<unsigned int>(IsCompressed() ? BondElems()->size() : BondPtrs()->size());
}

// ---------------------------------------------------------------------------
// Coordinates

bool KxMiniMol::SetCoords(const float* xyz) {
  // The array covers every slot up to GetMaxAtomIdx(), deleted ones included; a null pointer is
  // accepted only when there are no slots, giving an empty array.
  const uint32_t n = 3 * GetMaxAtomIdx();
  if (!xyz && n) return false;
  const bool stored = SetCoordArrayByRule(*this, xyz, n);
  SetPerceived(kCoordFlags, false);
  return stored;
}

bool KxMiniMol::SetCoords(const double* xyz) {
  if (!xyz) return false;
  // The caller's array must hold 3 × GetMaxAtomIdx() values; they are narrowed to float before
  // storing.
  std::vector<float> buf(3 * static_cast<std::size_t>(GetMaxAtomIdx()));
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<float>(xyz[i]);
  return SetCoords(buf.data());
}

bool KxMiniMol::SetCoords(const long double* xyz) {
  if (!xyz) return false;
  std::vector<float> buf(3 * static_cast<std::size_t>(GetMaxAtomIdx()));
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<float>(xyz[i]);
  return SetCoords(buf.data());
}

bool KxMiniMol::SetCoords(const KxHalfFloat* xyz) {
  if (!xyz) return false;
  std::vector<float> buf(3 * static_cast<std::size_t>(GetMaxAtomIdx()));
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = xyz[i].ToFloat();
  return SetCoords(buf.data());
}

bool KxMiniMol::SetCoords(const KxAtomBase* atom, const float* xyz) {
  // Only atoms whose parent is this molecule are accepted, so tombstones are refused here.
  if (!atom || !xyz || atom->GetParent() != this) return false;
  const uint32_t n = 3 * GetMaxAtomIdx();
  const uint32_t p = 3 * atom->GetIdx();
  if (p + 3 > n) return false;
  bool result = true;
  FloatArrayItem* item = FindCoordItem(*this);
  // An array shorter than the slots, e.g. after atoms were added, is grown: with 6 floats for two
  // atoms, the third atom at p = 6 gives a 9-float array holding the old 6 and then the new 3.
  if (item && item->GetSize() >= n) {
    std::copy(xyz, xyz + 3, item->GetArray() + p);
  } else {
    std::vector<float> grown(n, 0.0f);
    if (item && item->GetArray()) std::copy(item->GetArray(), item->GetArray() + item->GetSize(), grown.begin());
    std::copy(xyz, xyz + 3, grown.begin() + p);
    // The grown array goes into the last holder when there is one, the same holder FindCoordItem
    // reads.
    if (KxTagData* holder = KxGetLastTagData(*this, KxMiniMolTagDataTag()))
      result = holder->SetArrayData<float>(KxMiniMolAtomCoordsTag(), grown.data(), n);
    else
      result = SetCoordArrayByRule(*this, grown.data(), n);
  }
  SetPerceived(kCoordFlags, false);
  return result;
}

bool KxMiniMol::SetCoords(const KxAtomBase* atom, const double* xyz) {
  if (!xyz) return false;
  const float f[3] = {static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])};
  return SetCoords(atom, f);
}

bool KxMiniMol::SetCoords(const KxAtomBase* atom, const long double* xyz) {
  if (!xyz) return false;
  const float f[3] = {static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])};
  return SetCoords(atom, f);
}

bool KxMiniMol::SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) {
  if (!xyz) return false;
  const float f[3] = {xyz[0].ToFloat(), xyz[1].ToFloat(), xyz[2].ToFloat()};
  return SetCoords(atom, f);
}

void KxMiniMol::ClearCoords() {
  SetDimension(0);
  KxRemoveTagDataItems(*this, KxMiniMolAtomCoordsTag(), KxMiniMolTagDataTag());
  SetPerceived(kCoordFlags, false);
}

bool KxMiniMol::ReplaceCoordArray(const std::vector<float>& xyz) {
  FloatArrayItem* item = FindCoordItem(*this);
  // With no coordinate item there is nothing to replace, and that counts as success.
  return !item || item->SetArray(xyz.data(), static_cast<uint32_t>(xyz.size()));
}

bool KxMiniMol::GetCoords(float* xyz) const {
  if (!xyz) return false;
  const std::size_t n = 3 * static_cast<std::size_t>(GetMaxAtomIdx());
  const FloatArrayItem* item = FindCoordItem(*this);
  const std::size_t m = item && item->GetArray() ? item->GetSize() : 0;
  const std::size_t k = std::min(m, n);
  // Copies what the stored array has, up to n floats, and zero-fills the rest; the result says
  // only whether an item exists, not whether it covered every atom.
  if (k) std::copy(item->GetArray(), item->GetArray() + k, xyz);
  std::fill(xyz + k, xyz + n, 0.0f);
  return item != nullptr;
}

bool KxMiniMol::GetCoords(double* xyz) const {
  if (!xyz) return false;
  std::vector<float> buf(3 * static_cast<std::size_t>(GetMaxAtomIdx()));
  const bool ok = GetCoords(buf.data());
  for (std::size_t i = 0; i < buf.size(); ++i) xyz[i] = buf[i];
  return ok;
}

bool KxMiniMol::GetCoords(long double* xyz) const {
  if (!xyz) return false;
  std::vector<float> buf(3 * static_cast<std::size_t>(GetMaxAtomIdx()));
  const bool ok = GetCoords(buf.data());
  for (std::size_t i = 0; i < buf.size(); ++i) xyz[i] = buf[i];
  return ok;
}

bool KxMiniMol::GetCoords(KxHalfFloat* xyz) const {
  if (!xyz) return false;
  std::vector<float> buf(3 * static_cast<std::size_t>(GetMaxAtomIdx()));
  const bool ok = GetCoords(buf.data());
  for (std::size_t i = 0; i < buf.size(); ++i) xyz[i] = KxHalfFloat(buf[i]);
  return ok;
}

bool KxMiniMol::IsOwnAtom(const KxAtomBase* atom) const {
  if (!atom) return false;
  if (atom->GetParent() == this) return true;
  // A deleted atom names no owner but keeps its place until Sweep.
  const std::vector<KxMiniAtom*>* atoms = AtomPtrs();
  const unsigned int idx = atom->GetIdx();
  // The slot check accepts a tombstone only while it still sits at its own index.
  return atoms && idx < atoms->size() && (*atoms)[idx] == atom;
}

bool KxMiniMol::GetCoords(const KxAtomBase* atom, float* xyz) const {
  if (!xyz) return false;
  // Output is zeroed first, so every failure leaves 0, 0, 0.
  xyz[0] = xyz[1] = xyz[2] = 0.0f;
  if (!IsOwnAtom(atom)) return false;
  const FloatArrayItem* item = FindCoordItem(*this);
  const std::size_t p = 3 * static_cast<std::size_t>(atom->GetIdx());
  // An atom beyond a short array reports failure.
  if (!item || !item->GetArray() || p + 3 > item->GetSize()) return false;
  std::copy(item->GetArray() + p, item->GetArray() + p + 3, xyz);
  return true;
}

bool KxMiniMol::GetCoords(const KxAtomBase* atom, double* xyz) const {
  if (!xyz) return false;
  float f[3];
  const bool ok = GetCoords(atom, f);
  for (int i = 0; i < 3; ++i) xyz[i] = f[i];
  return ok;
}

bool KxMiniMol::GetCoords(const KxAtomBase* atom, long double* xyz) const {
  if (!xyz) return false;
  float f[3];
  const bool ok = GetCoords(atom, f);
  for (int i = 0; i < 3; ++i) xyz[i] = f[i];
  return ok;
}

bool KxMiniMol::GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const {
  if (!xyz) return false;
  float f[3];
  const bool ok = GetCoords(atom, f);
  for (int i = 0; i < 3; ++i) xyz[i] = KxHalfFloat(f[i]);
  return ok;
}

// ---------------------------------------------------------------------------
// Lookup and iteration

KxAtomBase* KxMiniMol::GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(GetAtoms(pred));
  return it->IsValid() ? it->CurrentPtr() : nullptr;
}

KxBondBase* KxMiniMol::GetBond(const KxUnaryPredicate<KxBondBase>& pred) const {
  std::unique_ptr<KxIterBase<KxBondBase>> it(GetBonds(pred));
  return it->IsValid() ? it->CurrentPtr() : nullptr;
}

KxBondBase* KxMiniMol::GetBond(const KxAtomBase* a, const KxAtomBase* b) const {
  // Every bond joining `a` is on a's list and store order is index order,
  // so the first such bond of the molecule is the lowest index on the list.
  if (!a || a->GetParent() != this || !bonds_) return nullptr;
  const auto* atom = static_cast<const KxMiniAtom*>(a);
  const uint32_t limit = GetMaxBondIdx();
  KxMiniBond* best = nullptr;
  uint16_t idx = atom->GetFirstBond();
  // The whole list is walked because it runs newest first; indices at or past the slot count end
  // the walk, and steps caps it at GetMaxBondIdx() links.
  for (uint32_t steps = 0; idx != kMiniListEnd && idx < limit && steps < limit; ++steps) {
    KxMiniBond* bond = BondAt(idx);
    if (bond->GetNbr(a) == b && (!best || bond->GetIdx() < best->GetIdx())) best = bond;
    idx = bond->NextOn(atom);
  }
  return best;
}

KxIterBase<KxAtomBase>* KxMiniMol::GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  return new KxSystem::KxPredIter<KxUnaryPredicate<KxAtomBase>>(pred, GetAtoms());
}

KxIterBase<KxAtomBase>* KxMiniMol::GetAtoms() const {
  // With no store yet the iterator is empty; otherwise its type follows the layout.
  if (!atoms_) return new KxSystem::KxEmptyIter<KxAtomBase>();
  if (IsCompressed()) return new KxCompressedIter<KxAtomBase, KxMiniAtom>(AtomElems());
  return new KxUnCompressedIter<KxAtomBase, KxMiniAtom>(AtomPtrs());
}

KxIterBase<KxBondBase>* KxMiniMol::GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  return new KxSystem::KxPredIter<KxUnaryPredicate<KxBondBase>>(pred, GetBonds());
}

KxIterBase<KxBondBase>* KxMiniMol::GetBonds() const {
  if (!bonds_) return new KxSystem::KxEmptyIter<KxBondBase>();
  if (IsCompressed()) return new KxCompressedIter<KxBondBase, KxMiniBond>(BondElems());
  return new KxUnCompressedIter<KxBondBase, KxMiniBond>(BondPtrs());
}

// ---------------------------------------------------------------------------
// Editing

KxAtomBase* KxMiniMol::NewAtom(const KxAtomBase& source) {
  static constexpr const char* kOp = "KxMiniMol::NewAtom(const KxAtomBase&)";
  // Both NewAtom overloads and NewBond refuse compressed mode with a warning and return nullptr.
  if (IsCompressed()) {
    RefuseCompressed(kOp);
    return nullptr;
  }
  if (!atoms_) atoms_ = new std::vector<KxMiniAtom*>();
  std::vector<KxMiniAtom*>& atoms = *AtomPtrs();
  if (atoms.size() >= kMaxAtoms) {
    WarnAtomLimit(kOp);
    return nullptr;
  }
  // Held in a unique_ptr so an atom whose Copy fails is freed before anything is recorded.
  auto atom = std::make_unique<KxMiniAtom>();
  if (!atom->Copy(source)) return nullptr;
  // A graph atom marks its deletion in its generic data; a new atom is live.
  atom->DeleteData(KxProperty::Deleted);
  GrowIfFull(atoms);
  atom->SetOwner(this);
  atom->SetIdxRaw(static_cast<uint16_t>(atoms.size()));
  atoms.push_back(atom.get());
  KxMiniAtom* a = atom.release();
  // Coordinates come from the source's molecule and are stored only when nonzero, so atoms at the
  // origin create no array.
  if (const KxMolBase* from = source.GetParent()) {
    float xyz[3];
    from->GetCoords(&source, xyz);
    if (xyz[0] != 0.0f || xyz[1] != 0.0f || xyz[2] != 0.0f) SetCoords(a, xyz);
  }
  // Called after each structural edit in this file.
  ResetPerceived();
  return a;
}

KxAtomBase* KxMiniMol::NewAtom(unsigned int atomicNum) {
  static constexpr const char* kOp = "KxMiniMol::NewAtom(unsigned int)";
  if (IsCompressed()) {
    RefuseCompressed(kOp);
    return nullptr;
  }
  // Checked before the store is created, so a refused number leaves the molecule unchanged.
  if (atomicNum > 255) {
    WarnAtomicNum(kOp, atomicNum);
    return nullptr;
  }
  if (!atoms_) atoms_ = new std::vector<KxMiniAtom*>();
  std::vector<KxMiniAtom*>& atoms = *AtomPtrs();
  if (atoms.size() >= kMaxAtoms) {
    WarnAtomLimit(kOp);
    return nullptr;
  }
  GrowIfFull(atoms);
  auto* a = new KxMiniAtom();
  a->SetOwner(this);
  a->SetAtomicNum(atomicNum);
  a->SetIdxRaw(static_cast<uint16_t>(atoms.size()));
  atoms.push_back(a);
  ResetPerceived();
  return a;
}

KxBondBase* KxMiniMol::NewBond(KxAtomBase* begin, KxAtomBase* end, unsigned int order) {
  static constexpr const char* kOp = "KxMiniMol::NewBond()";
  if (IsCompressed()) {
    RefuseCompressed(kOp);
    return nullptr;
  }
  // Ends from another molecule are refused without a warning; null ends are allowed and left
  // unset.
  if ((begin && begin->GetParent() != this) || (end && end->GetParent() != this)) return nullptr;
  auto* a = static_cast<KxMiniAtom*>(begin);
  auto* e = static_cast<KxMiniAtom*>(end);
  // Checked up front so that a refused bond is attached to neither atom.
  const bool full = a == e ? a && a->DegreeByte() > 253
                           : (a && a->DegreeByte() == 255) || (e && e->DegreeByte() == 255);
  // A self-bond joins the atom twice and needs two free places, so a degree of 254 already refuses
  // it; a bond between two atoms only needs each below 255.
  if (full) {
    WarnDegreeLimit(kOp);
    return nullptr;
  }
  if (!bonds_) bonds_ = new std::vector<KxMiniBond*>();
  std::vector<KxMiniBond*>& bonds = *BondPtrs();
  if (bonds.size() >= kMaxBonds) {
    WarnBondLimit(kOp);
    return nullptr;
  }
  GrowIfFull(bonds);
  auto* b = new KxMiniBond();
  b->SetIdxRaw(static_cast<uint16_t>(bonds.size()));
  if (a) b->SetBgn(a);
  if (e) b->SetEnd(e);
  // Order 0 leaves the new bond's default order.
  if (order != 0) b->SetOrder(order);
  bonds.push_back(b);
  ResetPerceived();
  return b;
}

bool KxMiniMol::DeleteBond(KxBondBase* bond) {
  if (IsCompressed()) return RefuseCompressed("KxMiniMol::DeleteBond()");
  if (!bond || bond->GetParent() != this || bond->IsDeleted()) return false;
  // Its place in the store is its index.
  const std::vector<KxMiniBond*>* bonds = BondPtrs();
  const unsigned int idx = bond->GetIdx();
  if (!bonds || idx >= bonds->size() || (*bonds)[idx] != bond) return false;
  KxMiniBond* b = (*bonds)[idx];
  // Both ends and their onward links are read before any list is changed.
  KxMiniAtom* ends[2] = {b->GetBgnAtom(), b->GetEndAtom()};
  const uint16_t links[2] = {b->GetBgnLink(), b->GetEndLink()};
  for (KxMiniAtom* atom : ends)
    if (atom && atom->DegreeByte() > 0) atom->SetDegreeByte(static_cast<uint8_t>(atom->DegreeByte() - 1));
  for (int side = 0; side < 2; ++side) {
    KxMiniAtom* atom = ends[side];
    if (!atom) continue;
    // At the head, the atom's first bond moves on to the bond's link for that side; elsewhere the
    // walk finds the predecessor and points its link for this atom past the bond.
    if (atom->GetFirstBond() == idx) {
      atom->SetFirstBond(links[side]);
      continue;
    }
    uint16_t cur = atom->GetFirstBond();
    for (unsigned int steps = 0; cur != kMiniListEnd && cur < bonds->size() && steps < atom->DegreeByte(); ++steps) {
      KxMiniBond* c = (*bonds)[cur];
      const uint16_t next = c->NextOn(atom);
      if (next == idx) {
        c->SetNextOn(atom, links[side]);
        break;
      }
      cur = next;
    }
  }
  // The bond stays in its slot as a tombstone until Sweep.
  b->MarkDeleted();
  ResetPerceived();
  return true;
}

bool KxMiniMol::DeleteAtom(KxAtomBase* atom) {
  if (IsCompressed()) return RefuseCompressed("KxMiniMol::DeleteAtom()");
  if (!atom || atom->GetParent() != this) return false;
  const std::vector<KxMiniAtom*>* atoms = AtomPtrs();
  const unsigned int idx = atom->GetIdx();
  if (!atoms || idx >= atoms->size() || (*atoms)[idx] != atom) return false;
  KxMiniAtom* a = (*atoms)[idx];
  // The list holds at most 255 bonds; they go from its end towards its head.
  std::array<uint16_t, 256> list;
  std::size_t n = 0;
  const uint32_t limit = GetMaxBondIdx();
  // Indices are collected first because each DeleteBond rewrites the links that a live walk would
  // follow.
  for (uint16_t b = a->GetFirstBond(); b != kMiniListEnd && b < limit && n < list.size(); b = BondAt(b)->NextOn(a))
    list[n++] = b;
  while (n > 0) DeleteBond(BondAt(list[--n]));
  // A null owner is what marks the atom deleted; it keeps its slot until Sweep.
  a->SetOwner(nullptr);
  a->SetFirstBond(kMiniListEnd);
  ResetPerceived();
  return true;
}

// Always false in compressed mode, which holds no tombstones.
bool KxMiniMol::IsDeleted(const KxAtomBase* atom) const { return !IsCompressed() && IsOwnAtom(atom) && atom->IsDeleted(); }

bool KxMiniMol::IsDeleted(const KxBondBase* bond) const {
  const std::vector<KxMiniBond*>* bonds = BondPtrs();
  if (!bond || !bonds) return false;
  const unsigned int idx = bond->GetIdx();
  return idx < bonds->size() && (*bonds)[idx] == bond && bond->IsDeleted();
}

bool KxMiniMol::Sweep() {
  if (IsCompressed() || !atoms_) return true;
  // Groups are swept first, while the deleted atoms can still be asked.
  KxSweepGroups(*this);

  std::vector<uint16_t> bondMap;
  // Bonds are compacted only when some are tombstones. bondMap takes old index to new: with bonds
  // 0, 1, 2 and 1 deleted it is {0, list end, 1}, and every bond link and list head is rewritten
  // through it.
  if (std::vector<KxMiniBond*>* bonds = BondPtrs(); bonds && NumBonds() != bonds->size()) {
    bondMap.assign(bonds->size(), kMiniListEnd);
    auto kept = std::make_unique<std::vector<KxMiniBond*>>();
    kept->reserve(NumBonds());
    for (std::size_t i = 0; i < bonds->size(); ++i) {
      KxMiniBond* b = (*bonds)[i];
      if (b->IsDeleted()) {
        delete b;
        continue;
      }
      b->SetIdxRaw(static_cast<uint16_t>(kept->size()));
      bondMap[i] = static_cast<uint16_t>(kept->size());
      kept->push_back(b);
    }
    delete bonds;
    bonds_ = kept.release();
    auto remap = [&](uint16_t link) { return link < bondMap.size() ? bondMap[link] : kMiniListEnd; };
    for (KxMiniBond* b : *BondPtrs()) {
      b->SetBgnLink(remap(b->GetBgnLink()));
      b->SetEndLink(remap(b->GetEndLink()));
    }
    for (KxMiniAtom* a : *AtomPtrs()) a->SetFirstBond(remap(a->GetFirstBond()));
  }

  std::vector<KxMiniAtom*>* atoms = AtomPtrs();
  const unsigned int live = NumAtoms();
  // Nothing more to do when no atom is deleted.
  if (live == atoms->size()) return true;
  FloatArrayItem* item = FindCoordItem(*this);
  const float* old = item ? item->GetArray() : nullptr;
  const std::size_t m = item && old ? item->GetSize() : 0;
  std::vector<float> xyz(item ? 3 * static_cast<std::size_t>(live) : 0, 0.0f);
  auto kept = std::make_unique<std::vector<KxMiniAtom*>>();
  kept->reserve(live);
  // Live atoms are renumbered densely and their coordinates moved to the new place; floats beyond
  // the old array stay 0.
  for (std::size_t i = 0; i < atoms->size(); ++i) {
    KxMiniAtom* a = (*atoms)[i];
    if (!a->GetOwner()) {
      delete a;
      continue;
    }
    const std::size_t place = kept->size();
    a->SetIdxRaw(static_cast<uint16_t>(place));
    if (item)
      for (std::size_t j = 0; j < 3; ++j)
        if (3 * i + j < m) xyz[3 * place + j] = old[3 * i + j];
    kept->push_back(a);
  }
  delete atoms;
  atoms_ = kept.release();
  // The compacted array replaces the old one only when there was one.
  return item ? ReplaceCoordArray(xyz) : true;
}

// Reordering is not supported: both methods report and return false.
bool KxMiniMol::OrderAtoms(const std::vector<KxAtomBase*>& /*atoms*/) {
  ReportNotImplemented("KxMiniMol::OrderAtoms()");
  return false;
}

bool KxMiniMol::OrderBonds(const std::vector<KxBondBase*>& /*bonds*/) {
  ReportNotImplemented("KxMiniMol::OrderBonds()");
  return false;
}

// ---------------------------------------------------------------------------

KxMolBase* KxNewMiniMol() { return new KxMiniMol(); }

// Both factories give the new molecule to the caller; the second copies source through CopyFrom.
KxMolBase* KxNewMiniMol(const KxMolBase& source) { return new KxMiniMol(source); }

}  // namespace KxChem
