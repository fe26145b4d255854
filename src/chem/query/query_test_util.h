#pragma once
// Test-only helpers: small molecules from the perception tests' line
// notation with ring flags and aromatic flags set from it (lowercase atoms
// and the bonds between them), and queries built from them.
#include <memory>
#include <string_view>
#include <vector>

#include "chem/molecule/query_mol.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"
#include "chem/query/match.h"

namespace kxtest {

// Aromatic bonds of the notation carry integer type 5.
inline std::unique_ptr<KxChem::KxMolBase> Mol(std::string_view text) {
  std::unique_ptr<KxChem::KxMolBase> mol = BuildMol(text);
  for (KxChem::KxBondBase* b : BondsOf(*mol)) {
    if (b->GetIntType() != 5) continue;
    b->SetAromatic(true);
    b->GetBgn()->SetAromatic(true);
    b->GetEnd()->SetAromatic(true);
  }
  KxChem::KxFindRingAtomsAndBonds(*mol);
  return mol;
}

inline KxChem::KxQMolHolder QueryOf(const KxChem::KxMolBase& mol, unsigned atomOpts, unsigned bondOpts) {
  KxChem::KxQMolHolder q;
  KxChem::KxMakeQMolFromMol(q, mol, 1);
  q->BuildExpressions(atomOpts, bondOpts);
  return q;
}

// Target atom indices of each match, in pattern order.
inline std::vector<std::vector<unsigned>> TargetIdx(KxChem::KxIterBase<KxChem::KxMatchBase>* matches) {
  std::unique_ptr<KxChem::KxIterBase<KxChem::KxMatchBase>> own(matches);
  std::vector<std::vector<unsigned>> out;
  for (; own->IsValid(); own->Next()) {
    std::vector<unsigned> idx;
    std::unique_ptr<KxChem::KxIterBase<KxChem::KxAtomBase>> t(own->Current().GetTargetAtoms());
    for (; t->IsValid(); t->Next()) idx.push_back(t->Current().GetIdx());
    out.push_back(idx);
  }
  return out;
}

}  // namespace kxtest
