#pragma once
// Helpers shared by the tests of this folder.
#include <memory>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_base.h"

namespace KxChem::residue_testing {

// Every element of the iterator, which is deleted.
template <class T>
std::vector<T*> Drain(KxIterBase<T>* raw) {
  std::unique_ptr<KxIterBase<T>> it(raw);
  std::vector<T*> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

inline std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) { return Drain(mol.GetAtoms()); }

inline KxResidue Res(const char* name, int number = 1, const char* chain = "A", int fragment = 0) {
  KxResidue r;
  r.name = name;
  r.residue_number = number;
  r.chain_id = chain;
  r.fragment_number = fragment;
  return r;
}

}  // namespace KxChem::residue_testing
