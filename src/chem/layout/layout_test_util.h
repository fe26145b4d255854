#pragma once
// Test-only helpers of the layout tests: molecules from SMILES with their
// rings perceived, and a molecule's atoms in iteration order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/rings.h"

namespace kxtest {

inline std::unique_ptr<KxChem::KxMolBase> LayoutMol(const std::string& text) {
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  EXPECT_TRUE(KxChem::KxSmilesToMol(*mol, text)) << text;
  KxChem::KxFindRingAtomsAndBonds(*mol);
  return mol;
}

inline std::vector<KxChem::KxAtomBase*> LayoutAtoms(const KxChem::KxMolBase& mol) {
  std::vector<KxChem::KxAtomBase*> out;
  std::unique_ptr<KxChem::KxIterBase<KxChem::KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(&it->Current());
  return out;
}

}  // namespace kxtest
