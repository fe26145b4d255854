#pragma once
// Test-only helpers of the screen tests: molecules from SMILES with rings
// and aromaticity perceived, and queries from SMARTS.
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/perception/rings.h"
#include "chem/query/build_exprs.h"
#include "chem/query/sub_search.h"
#include "chem/smiles/smiles_parser.h"

namespace kxtest_screens {

inline std::unique_ptr<KxChem::KxMolBase> Smiles(const std::string& smiles) {
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  KxChem::KxParseSmiles(*mol, smiles, KxChem::KxSmilesParseOptions{});
  KxChem::KxFindRingAtomsAndBonds(*mol);
  return mol;
}

// The query of `smarts`, with ring perception run on the query graph.
inline KxChem::KxQMolHolder Smarts(const std::string& smarts) {
  KxChem::KxQMolHolder q;
  KxChem::KxMakeQMol(q, 1);
  KxChem::KxParseSmarts(*q, smarts.c_str(), 3);
  KxChem::KxFindRingAtomsAndBonds(*q);
  return q;
}

// A query built from the molecule of `smiles` (elements, charges and
// aromaticity; bond orders): its atoms and bonds keep the molecule's
// properties, so patterns can match it as a target.
inline KxChem::KxQMolHolder MolQuery(const std::string& smiles) {
  KxChem::KxQMolHolder q;
  KxChem::KxMakeQMolFromMol(q, *Smiles(smiles), 1);
  q->BuildExpressions(KxChem::KxExprOpts::DefaultAtoms, KxChem::KxExprOpts::DefaultBonds);
  return q;
}

}  // namespace kxtest_screens
