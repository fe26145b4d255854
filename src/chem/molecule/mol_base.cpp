// The operations that the abstract molecule, atom and bond implement
// themselves: identities, properties kept as generic data, the derived
// counts and element tests, and the stereo conventions.
#include "chem/molecule/mol_base.h"

#include <array>
#include <memory>

#include "chem/molecule/rotor.h"
#include "system/error_handler.h"

namespace KxChem {
namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// Owns the iterators that GetAtoms and GetBonds return, so early returns inside loops do not leak
// them.
template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

// The largest unsigned value, given by GetBgnIdx and GetEndIdx for an end that has no atom yet.
constexpr unsigned int kNoIdx = 0xFFFFFFFFu;

// The other value of a two-valued stereo pair: `a` <-> `b`, anything but `a`
// giving `a`.
constexpr unsigned int Flip(unsigned int stored, unsigned int a, unsigned int b) { return stored == a ? b : a; }

// ---- atom stereo

// Up to four neighbours kept on the stack; a fifth or further neighbour only
// makes the list unusable, so it is counted and not stored.
struct NbrList {
  // Zero-filled so that unused slots compare unequal to any real atom in StereoParity.
  std::array<const KxAtomBase*, 4> atoms{};
  unsigned int size = 0;
  void Push(const KxAtomBase* a) {
    // size keeps counting past four. A fifth neighbour drives size to 5, and StereoParity then
    // returns kNone for that atom.
    if (size < atoms.size()) atoms[size] = a;
    ++size;
  }
};

// Non-hydrogen neighbours, then hydrogens, each in neighbour order. A bond
// whose other end is not attached yet (NewBond with a null atom) shows as a
// null neighbour: it is no neighbour to order.
NbrList CanonicalNbrs(const KxAtomBase& atom) {
  NbrList list;
  IterPtr<KxAtomBase> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase* nbr = it->CurrentPtr();
    if (nbr && nbr->GetAtomicNum() != 1) list.Push(nbr);
  }
  // The same iterator is rewound for a second pass. For neighbours H, C, O in bond order the list
  // comes out as C, O, H.
  for (it->SeekFirst(); it->IsValid(); it->Next()) {
    const KxAtomBase* nbr = it->CurrentPtr();
    if (nbr && nbr->GetAtomicNum() == 1) list.Push(nbr);
  }
  return list;
}

enum class Parity { kNone, kEven, kOdd };

// Parity of the first three given atoms (and, with four canonical atoms, the
// remaining one as the fourth) against the canonical order.
Parity StereoParity(const NbrList& canon, const std::vector<KxAtomBase*>& given) {
  const unsigned int n = canon.size;
  // Only three or four canonical neighbours can carry atom stereo.
  if (n != 3 && n != 4) return Parity::kNone;
  std::array<unsigned int, 4> perm{};
  std::array<bool, 4> used{};
  for (unsigned int i = 0; i < 3; ++i) {
    unsigned int pos = n;
    for (unsigned int j = 0; j < n; ++j)
      if (!used[j] && canon.atoms[j] == given[i]) {
        pos = j;
        break;
      }
    if (pos == n) return Parity::kNone;
    used[pos] = true;
    perm[i] = pos;
  }
  // With four canonical neighbours the fourth position is the one slot left unmatched; given[3],
  // if present, is not read.
  if (n == 4)
    for (unsigned int j = 0; j < 4; ++j)
      if (!used[j]) perm[3] = j;
  // Parity is the inversion count of the permutation. For canonical A, B, C and given B, A, C,
  // perm is {1, 0, 2}, with one inversion, so the result is odd.
  unsigned int inversions = 0;
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = i + 1; j < n; ++j)
      if (perm[i] > perm[j]) ++inversions;
  return inversions % 2 ? Parity::kOdd : Parity::kEven;
}

// ---- bond stereo

// Whether `ref` is the reference atom that the bond's own convention picks at
// end `atom` (the other end being `other`).
bool IsReferenceAtom(const KxAtomBase& atom, const KxAtomBase* ref, const KxAtomBase* other) {
  // The first pass picks the first non-hydrogen neighbour other than the far end, in bond order.
  // Only if none exists does the second pass accept a hydrogen.
  const KxAtomBase* pick = nullptr;
  IterPtr<KxBondBase> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase* nbr = it->Current().GetNbr(&atom);
    if (nbr && nbr != other && !nbr->IsHydrogen()) {
      pick = nbr;
      break;
    }
  }
  if (!pick)
    for (it->SeekFirst(); it->IsValid(); it->Next()) {
      const KxAtomBase* nbr = it->Current().GetNbr(&atom);
      if (nbr && nbr != other) {
        pick = nbr;
        break;
      }
    }
  return pick && pick == ref;
}

enum class RefMatch { kNone, kSame, kFlipped };

// Matches two reference atoms to the bond's ends (either order) and tells
// whether they express stereo as the stored convention does.
RefMatch MatchReferences(const KxBondBase& bond, const std::vector<KxAtomBase*>& refs) {
  const KxAtomBase* bgn = bond.GetBgn();
  const KxAtomBase* end = bond.GetEnd();
  if (!bgn || !end) return RefMatch::kNone;
  const KxAtomBase* r0 = refs[0];
  const KxAtomBase* r1 = refs[1];
  // refs[0] at the begin atom and refs[1] at the end atom is the expected order, so nothing needs
  // changing. The reverse order is swapped into it.
  if (bgn->IsConnected(r0) && end->IsConnected(r1)) {
  } else if (bgn->IsConnected(r1) && end->IsConnected(r0)) {
    std::swap(r0, r1);
  } else {
    return RefMatch::kNone;
  }
  const bool atBgn = IsReferenceAtom(*bgn, r0, end);
  const bool atEnd = IsReferenceAtom(*end, r1, bgn);
  // If both references are the conventional picks, or neither is, the stereo reads the same.
  // Exactly one mismatch flips it, for example cis given becomes trans stored.
  return atBgn == atEnd ? RefMatch::kSame : RefMatch::kFlipped;
}

// Removing stereo of type 57 or 64 deletes the item; any other type is
// stored as 0 under its own id.
bool RemoveStereo(KxBase& object, unsigned int type, unsigned int ownType) {
  // Deleting the item or storing zero both leave HasStereoSpecified false for that type; either
  // way the call reports success.
  if (type == ownType)
    object.DeleteData(type);
  else
    object.SetData<unsigned int>(type, 0u);
  return true;
}

// The text goes through "%s", so any percent sign in it is printed as is and never read as a
// format.
[[gnu::cold]] void WarnDeprecated(const char* text) { KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", text); }

}  // namespace

// ===========================================================================
// KxMolBase

KxMolBase::~KxMolBase() = default;

// Answers for its own hash and defers to KxBase for the rest of the chain.
bool KxMolBase::IsType(uint64_t hash) const { return hash == KxMolTypeHashes::MolBase || KxBase::IsType(hash); }

// Any molecule copied through the generic interface comes back from CreateMolCopy.
KxBase* KxMolBase::CreateCopy() const { return CreateMolCopy(); }

void KxMolBase::ClearBase() { KxBase::Clear(); }

bool KxMolBase::Compress() { return false; }

bool KxMolBase::UnCompress() { return false; }

// A molecule is valid by default exactly when it has atoms.
bool KxMolBase::IsValid() const { return NumAtoms() != 0; }

const char* KxMolBase::GetTitle() const { return ""; }

// A null first atom gives null without asking anything; otherwise the search is left to the atom.
KxBondBase* KxMolBase::GetBond(const KxAtomBase* a, const KxAtomBase* b) const { return a ? a->GetBond(b) : nullptr; }

// The reaction flag lives in generic data, so reading it where it was never set gives GetData's
// default.
bool KxMolBase::SetRxn(bool rxn) { return SetData<bool>(KxProperty::Rxn, rxn); }

bool KxMolBase::IsRxn() const { return GetData<bool>(KxProperty::Rxn); }

// ===========================================================================
// KxAtomBase

KxAtomBase::~KxAtomBase() = default;

bool KxAtomBase::IsType(uint64_t hash) const { return hash == KxMolTypeHashes::AtomBase || KxBase::IsType(hash); }

bool KxAtomBase::SetInRing(bool inRing) { return SetData<bool>(KxProperty::InRing, inRing); }

bool KxAtomBase::SetChiral(bool chiral) {
  SetData<bool>(KxProperty::Chiral, chiral);
  return true;
}

bool KxAtomBase::SetAxial(bool) {
  // The static initialiser runs once per process, so the warning appears on the first call only;
  // the call still returns false.
  static const bool once = (WarnDeprecated("SetAxial method of the KxAtomBase class is deprecated"), true);
  (void)once;
  return false;
}

bool KxAtomBase::GetAxial() const {
  static const bool once = (WarnDeprecated("GetAxial method of the KxAtomBase class is deprecated"), true);
  (void)once;
  return false;
}

bool KxAtomBase::SetStereo(const std::vector<KxAtomBase*>& nbrs, unsigned int type, unsigned int value) {
  // A zero value removes stereo of any type before the type and value checks run.
  if (value == 0) return RemoveStereo(*this, type, KxAtomStereoTag);
  if (type != KxAtomStereoTag || (value != KxStereo::Right && value != KxStereo::Left)) return false;
  if (nbrs.size() < 3 || nbrs.size() > 4) return false;
  // A given order that is an odd permutation of the canonical one has its value flipped before
  // storing, so the stored value always refers to the canonical order.
  const Parity parity = StereoParity(CanonicalNbrs(*this), nbrs);
  if (parity == Parity::kNone) return false;
  const unsigned int stored = parity == Parity::kEven ? value : Flip(value, KxStereo::Left, KxStereo::Right);
  return SetData<unsigned int>(KxAtomStereoTag, stored);
}

unsigned int KxAtomBase::GetStereo(const std::vector<KxAtomBase*>& nbrs, unsigned int type) const {
  if (type != KxAtomStereoTag) return 0;
  const unsigned int stored = GetData<unsigned int>(KxAtomStereoTag);
  if (stored == 0 || nbrs.size() < 3 || nbrs.size() > 4) return 0;
  // Reverses SetStereo's conversion. If Left is stored and the query order is an odd permutation,
  // Right is returned.
  switch (StereoParity(CanonicalNbrs(*this), nbrs)) {
    case Parity::kEven:
      return stored;
    case Parity::kOdd:
      return Flip(stored, KxStereo::Left, KxStereo::Right);
    case Parity::kNone:
      break;
  }
  return 0;
}

bool KxAtomBase::SetRxnRole(unsigned int role) { return SetData<unsigned int>(KxProperty::RxnRole, role); }

bool KxAtomBase::SetRadius(double radius) { return SetData<double>(KxProperty::Radius, radius); }

unsigned int KxAtomBase::GetRxnRole() const { return GetData<unsigned int>(KxProperty::RxnRole); }

// Implicit hydrogens add one each to the explicit bond order sum.
unsigned int KxAtomBase::GetValence() const { return GetExplicitValence() + GetImplicitHCount(); }

// Sums bond orders only to non-hydrogen neighbours, and skips bonds without an attached neighbour.
unsigned int KxAtomBase::GetHvyValence() const {
  unsigned int sum = 0;
  IterPtr<KxBondBase> it(GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase* nbr = it->Current().GetNbr(this);
    if (nbr && !nbr->IsHydrogen()) sum += it->Current().GetOrder();
  }
  return sum;
}

unsigned int KxAtomBase::GetDegree() const { return GetExplicitDegree() + GetImplicitHCount(); }

unsigned int KxAtomBase::GetHvyDegree() const {
  unsigned int count = 0;
  IterPtr<KxBondBase> it(GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase* nbr = it->Current().GetNbr(this);
    if (nbr && !nbr->IsHydrogen()) ++count;
  }
  return count;
}

// Counts every bond, including one whose other end is not attached yet.
unsigned int KxAtomBase::GetExplicitValence() const {
  unsigned int sum = 0;
  IterPtr<KxBondBase> it(GetBonds());
  for (; it->IsValid(); it->Next()) sum += it->Current().GetOrder();
  return sum;
}

unsigned int KxAtomBase::GetExplicitHCount() const {
  unsigned int count = 0;
  IterPtr<KxAtomBase> it(GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase* nbr = it->CurrentPtr();
    if (nbr && nbr->GetAtomicNum() == 1) ++count;
  }
  return count;
}

unsigned int KxAtomBase::GetTotalHCount() const { return GetExplicitHCount() + GetImplicitHCount(); }

// Linear scan over this atom's bonds; the first bond whose neighbour matches wins.
KxBondBase* KxAtomBase::GetBond(const KxAtomBase* nbr) const {
  IterPtr<KxBondBase> it(GetBonds());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetNbr(this) == nbr) return it->CurrentPtr();
  return nullptr;
}

double KxAtomBase::GetRadius() const { return GetData<double>(KxProperty::Radius); }

bool KxAtomBase::IsHydrogen() const { return GetAtomicNum() == 1; }

bool KxAtomBase::IsHetero() const {
  // Anything but atomic numbers 1 and 6 counts, including 0.
  const unsigned int z = GetAtomicNum();
  return z != 1 && z != 6;
}

bool KxAtomBase::IsPolarHydrogen() const {
  if (GetAtomicNum() != 1) return false;
  IterPtr<KxAtomBase> it(GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase* nbr = it->CurrentPtr();
    if (nbr && nbr->IsHetero()) return true;
  }
  return false;
}

bool KxAtomBase::IsCarbon() const { return GetAtomicNum() == 6; }

bool KxAtomBase::IsNitrogen() const { return GetAtomicNum() == 7; }

bool KxAtomBase::IsOxygen() const { return GetAtomicNum() == 8; }

bool KxAtomBase::IsHalogen() const {
  switch (GetAtomicNum()) {
    case 9:
    case 17:
    case 35:
    case 53:
    case 85:
      return true;
    default:
      return false;
  }
}

// z = 26 lies outside every excluded range and is true, z = 16 falls in 14..18 and is false, and z
// = 85 is rejected by the last test.
bool KxAtomBase::IsMetal() const {
  const unsigned int z = GetAtomicNum();
  if (z <= 2) return false;  // wild card, H, He
  if ((z >= 5 && z <= 10) || (z >= 14 && z <= 18) || (z >= 33 && z <= 36) || (z >= 52 && z <= 54)) return false;
  return z != 85 && z != 86;
}

bool KxAtomBase::IsSulfur() const { return GetAtomicNum() == 16; }

bool KxAtomBase::IsPhosphorus() const { return GetAtomicNum() == 15; }

// Linear scan of neighbours; a null argument can match a bond whose end is not attached.
bool KxAtomBase::IsConnected(const KxAtomBase* nbr) const {
  IterPtr<KxAtomBase> it(GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->CurrentPtr() == nbr) return true;
  return false;
}

bool KxAtomBase::IsChiral() const { return GetData<bool>(KxProperty::Chiral); }

bool KxAtomBase::HasStereoSpecified(unsigned int type) const {
  // The any-stereo tag maps to atom stereo; any other type is read directly as unsigned data, zero
  // meaning unspecified.
  if (type == KxAnyStereoTag) type = KxAtomStereoTag;
  return GetData<unsigned int>(type) != 0;
}

bool KxAtomBase::HasAlphaBetaUnsat(bool countPS) const {
  static const bool once = (WarnDeprecated("HasAlphaBetaUnsat method of the KxAtomBase class is deprecated use "
                                           "KxHasAlphaBetaUnsat predicate instead"),
                            true);
  (void)once;
  // An aromatic atom counts at once, without looking at neighbours.
  if (IsAromatic()) return true;
  IterPtr<KxBondBase> bonds(GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const KxBondBase& toNbr = bonds->Current();
    // Only single bonds to a neighbour lead on; from that neighbour, any non-single or aromatic
    // bond to a third atom is the unsaturation.
    if (toNbr.GetOrder() != 1) continue;
    const KxAtomBase* nbr = toNbr.GetNbr(this);
    if (!nbr) continue;
    IterPtr<KxBondBase> beyond(nbr->GetBonds());
    for (; beyond->IsValid(); beyond->Next()) {
      const KxBondBase& b = beyond->Current();
      const KxAtomBase* far = b.GetNbr(nbr);
      if (!far || far == this) continue;
      // Without countPS, bonds to a third atom with atomic number 15 or 16 are passed over.
      if (!countPS && (far->GetAtomicNum() == 15 || far->GetAtomicNum() == 16)) continue;
      if (b.GetOrder() != 1 || b.IsAromatic()) return true;
    }
  }
  return false;
}

// ===========================================================================
// KxBondBase

KxBondBase::~KxBondBase() = default;

bool KxBondBase::IsType(uint64_t hash) const { return hash == KxMolTypeHashes::BondBase || KxBase::IsType(hash); }

bool KxBondBase::SetInRing(bool inRing) {
  SetData<bool>(KxProperty::InRing, inRing);
  return true;
}

bool KxBondBase::SetChiral(bool chiral) {
  SetData<bool>(KxProperty::Chiral, chiral);
  return true;
}

bool KxBondBase::SetStereo(const std::vector<KxAtomBase*>& refs, unsigned int type, unsigned int value) {
  if (value == 0) return RemoveStereo(*this, type, KxBondStereoTag);
  // Only cis and trans under the bond stereo tag are stored; a zero value was already handled
  // above.
  if (type != KxBondStereoTag || (value != KxStereo::Cis && value != KxStereo::Trans)) return false;
  if (refs.size() != 2) return false;
  switch (MatchReferences(*this, refs)) {
    case RefMatch::kSame:
      return SetData<unsigned int>(KxBondStereoTag, value);
    case RefMatch::kFlipped:
      return SetData<unsigned int>(KxBondStereoTag, Flip(value, KxStereo::Cis, KxStereo::Trans));
    case RefMatch::kNone:
      break;
  }
  // Atoms that are not neighbours of the ends store nothing; saying so keeps
  // a caller from believing the stereo was recorded.
  return false;
}

unsigned int KxBondBase::GetStereo(const std::vector<KxAtomBase*>& refs, unsigned int type) const {
  // Anything but exactly two references, or a foreign type, reads as unspecified.
  if (type != KxBondStereoTag || refs.size() != 2) return 0;
  const unsigned int stored = GetData<unsigned int>(KxBondStereoTag);
  if (stored == 0) return 0;
  // Reports the value relative to the given references: the stored one when the conventions agree,
  // the other one when they differ.
  switch (MatchReferences(*this, refs)) {
    case RefMatch::kSame:
      return stored;
    case RefMatch::kFlipped:
      return Flip(stored, KxStereo::Cis, KxStereo::Trans);
    case RefMatch::kNone:
      break;
  }
  return 0;
}

// A bond whose end is not attached yet has no atom index to give.
unsigned int KxBondBase::GetBgnIdx() const {
  // Null ends give kNoIdx instead of dereferencing a null atom.
  const KxAtomBase* a = GetBgn();
  return a ? a->GetIdx() : kNoIdx;
}

unsigned int KxBondBase::GetEndIdx() const {
  const KxAtomBase* a = GetEnd();
  return a ? a->GetIdx() : kNoIdx;
}

// Rotatability is decided by KxIsRotatableBond, called with its second argument false.
bool KxBondBase::IsRotor() const { return KxIsRotatableBond(*this, false); }

bool KxBondBase::IsChiral() const { return GetData<bool>(KxProperty::Chiral); }

bool KxBondBase::HasStereoSpecified(unsigned int type) const {
  // The any-stereo tag maps to bond stereo, mirroring the atom version.
  if (type == KxAnyStereoTag) type = KxBondStereoTag;
  return GetData<unsigned int>(type) != 0;
}

}  // namespace KxChem
