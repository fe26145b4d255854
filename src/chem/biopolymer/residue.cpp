/*
 * Gives the residue record its order and equality, and stores records on atoms as generic data
 * under KxResidueDataTag. Compare tries the fields from model number down to name and stops at the
 * first that differs; operator< is built on it, and operator== tests the same fields in a cheaper
 * order. The atom accessors go through GetData, SetData, HasData and DeleteData, so an atom
 * without a record reads the shared default record. The chain, label, same-residue and
 * alternate-location helpers all work on the records those accessors return.
 */
#include "chem/biopolymer/residue.h"

#include <memory>
#include <utility>

#include "chem/biopolymer/same_text.h"
#include "system/iterator.h"

namespace KxChem {

namespace {

int Sign(int c) { return (c > 0) - (c < 0); }

template <class T>
int CompareValues(T a, T b) {
  // Gives 1, 0 or -1 from two comparisons rather than a subtraction, so extreme int32 values
  // cannot overflow; a=3, b=7 gives 0 - 1 = -1.
  return (b < a) - (a < b);
}

// Chain and entity ids: a single blank (no id given) sorts after every named
// id, while an empty id, as the shortest string, sorts before all.
int CompareIds(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  // Equality is tested first, so two single blanks give 0 before this line; a single blank against
  // an empty id gives 1, which keeps the empty id in front.
  if (a.size() == 1 && a[0] == ' ') return 1;
  if (b.size() == 1 && b[0] == ' ') return -1;
  return Sign(a.compare(b));  // char_traits<char> compares bytes unsigned
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int KxResidue::Compare(const KxResidue& o) const {
  if (model_number != o.model_number) return CompareValues(model_number, o.model_number);
  if (const int c = CompareIds(chain_id, o.chain_id)) return c;
  // When either fragment number is below 1 this step is skipped and the entity id decides, as
  // though the fragments matched.
  if (fragment_number != o.fragment_number && fragment_number >= 1 && o.fragment_number >= 1)
    return CompareValues(fragment_number, o.fragment_number);
  if (const int c = CompareIds(entity_id, o.entity_id)) return c;
  if (residue_number != o.residue_number) return CompareValues(residue_number, o.residue_number);
  // Signed char means a code with the high bit set orders before every ASCII code: a byte of 0xC1
  // reads as -63 and sorts before 'A'.
  if (insertion_code != o.insertion_code)
    return CompareValues(static_cast<signed char>(insertion_code), static_cast<signed char>(o.insertion_code));
  // Last tie-break; the sign of std::string::compare is folded to -1, 0 or 1 like the earlier
  // steps.
  return Sign(name.compare(o.name));
}

// Compare's fields as it tells them apart, the numbers first: records of
// neighbouring residues, which flood fills and residue walks compare most,
// mostly differ in their residue number.
bool KxResidue::operator==(const KxResidue& o) const {
  return residue_number == o.residue_number && model_number == o.model_number &&
         insertion_code == o.insertion_code &&
         (fragment_number == o.fragment_number || fragment_number < 1 || o.fragment_number < 1) &&
         KxSameShortText(chain_id, o.chain_id) && KxSameShortText(entity_id, o.entity_id) &&
         KxSameShortText(name, o.name);
}

const KxResidue& KxGetDefaultResidue() {
  // The same object that generic data hands out for an absent item 35.
  return KxSystem::generic_data_detail::DefaultValue<KxResidue>();
}

bool KxSameChain(const KxResidue& a, const KxResidue& b) {
  // Plain string equality, not CompareIds, and neither fragment nor entity is looked at, so two
  // fragments of one chain count as the same chain.
  return a.model_number == b.model_number && a.chain_id == b.chain_id;
}

bool KxSameChain(const KxAtomBase& a, const KxAtomBase& b) {
  return KxSameChain(KxAtomGetResidue(a), KxAtomGetResidue(b));
}

std::string KxGetResidueLabel(const KxResidue& r, std::string_view separator) {
  // Each char field adds exactly one character and each number is written in decimal with a
  // leading minus when negative; name "ALA" with residue number -3 starts "ALA:-3:".
  std::string label = r.name;
  label += separator;
  label += std::to_string(r.residue_number);
  label += separator;
  label += r.insertion_code;
  label += separator;
  label += r.chain_id;
  label += separator;
  label += std::to_string(r.fragment_number);
  label += separator;
  label += r.alternate_location;
  return label;
}

const KxResidue& KxAtomGetResidue(const KxAtomBase& atom) {
  return atom.GetData<KxResidue>(KxResidueDataTag);
}

bool KxAtomSetResidue(KxAtomBase& atom, const KxResidue& residue) {
  return atom.SetData<KxResidue>(KxResidueDataTag, residue);
}

bool KxAtomSetResidue(KxAtomBase& atom, KxResidue&& residue) {
  return atom.SetData<KxResidue>(KxResidueDataTag, std::move(residue));
}

bool KxHasResidue(const KxAtomBase& atom) { return atom.HasData(KxResidueDataTag); }

bool KxHasResidues(const KxMolBase& mol) {
  // The unique_ptr owns the iterator, so it is freed on the early return as well as at the end.
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (KxHasResidue(it->Current())) return true;
  return false;
}

void KxClearResidues(KxMolBase& mol) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) it->Current().DeleteData(KxResidueDataTag);
}

bool KxInSameResidue(const KxAtomBase& a, const KxAtomBase& b) {
  // Two atoms without a record both read the default record and therefore count as being in the
  // same residue.
  return KxAtomGetResidue(a) == KxAtomGetResidue(b);
}

bool KxSameAlternateLocation(const KxAtomBase& a, const KxAtomBase& b, bool lenient) {
  const char ca = KxAtomGetResidue(a).alternate_location;
  const char cb = KxAtomGetResidue(b).alternate_location;
  if (ca == cb) return true;
  // 'A' against ' ' matches only when lenient; 'A' against 'B' never matches, lenient or not.
  return lenient && IsBlank(ca) != IsBlank(cb);
}

}  // namespace KxChem
