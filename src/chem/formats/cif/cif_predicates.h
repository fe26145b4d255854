#pragma once
// Predicates with which the mmCIF code picks atoms and bonds, and the layout
// of atom names in the four PDB atom-name columns.
//
//   KxAtomIsInResidue inResidue(KxAtomGetResidue(*atom));
//   KxNot<KxBondBase> between(KxIsIntraResidueBond());   // inter-residue bonds
//   KxSetPDBAlignedAtomName(*atom, "CA");                 // " CA "
//
// The amide, disulfide and atomic-number predicates belong to chemical
// perception; they are used beside these.
#include <set>
#include <string>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_base.h"
#include "system/predicate.h"

namespace KxChem {

using KxSystem::KxNot;

// Atoms that carry a residue record equal to the held one. An atom without a
// record is never in a residue, not even when the held record is the default.
class KxAtomIsInResidue : public KxUnaryPredicate<KxAtomBase> {
 public:
  explicit KxAtomIsInResidue(const KxResidue& residue) : residue_(residue) {}
  bool operator()(const KxAtomBase& atom) const override;
  KxAtomIsInResidue* CreateCopy() const override { return new KxAtomIsInResidue(residue_); }
  const KxResidue& GetResidue() const { return residue_; }

 private:
  KxResidue residue_;
};

// Bonds whose two atoms are in the same residue (KxInSameResidue).
class KxIsIntraResidueBond : public KxUnaryPredicate<KxBondBase> {
 public:
  KxIsIntraResidueBond() = default;
  bool operator()(const KxBondBase& bond) const override;
  KxIsIntraResidueBond* CreateCopy() const override { return new KxIsIntraResidueBond(); }
};

// Items whose address is in the held set; an empty set accepts nothing.
template <class T>
class KxIsMemberPtr : public KxUnaryPredicate<T> {
 public:
  KxIsMemberPtr() = default;
  explicit KxIsMemberPtr(std::set<const T*> members) : members_(std::move(members)) {}
  bool operator()(const T& item) const override { return members_.count(&item) != 0; }
  KxIsMemberPtr* CreateCopy() const override { return new KxIsMemberPtr(*this); }

  void Insert(const T* item) { members_.insert(item); }
  size_t Size() const { return members_.size(); }

 private:
  std::set<const T*> members_;
};

// `name` in the four PDB atom-name columns: a one-letter element gets a
// leading blank when the name is shorter than four characters, and blanks
// fill it up to four. Four or more characters stay as they are; an atom
// without an element symbol (atomic number 0 or unknown) gets no leading
// blank. "CA" on carbon gives " CA ", "FE" on iron "FE  ".
std::string KxPDBAlignedAtomName(const KxAtomBase& atom, const std::string& name);
// Names the atom with the aligned form of `name`.
bool KxSetPDBAlignedAtomName(KxAtomBase& atom, const std::string& name);
// The atom's name equals the aligned form of `name`, length included.
bool KxHasPDBAlignedAtomName(const KxAtomBase& atom, const std::string& name);

}  // namespace KxChem
