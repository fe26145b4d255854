/*
 * Tests call Parse, with flags from Opts, to get a Parsed pair, then check ok before reading the
 * molecule through Atoms, Bonds or Elements, which all list items in the molecule's own iteration
 * order.
 */
#pragma once
// Shared by the SMILES parser tests: one parse into a fresh graph molecule,
// and small views of the result.
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_parser.h"

namespace kxsmilestest {

// mol is set even when the parse fails, so ok must be checked before the molecule is trusted.
struct Parsed {
  std::unique_ptr<KxChem::KxMolBase> mol;
  bool ok = false;
};

// The flags are positional and all default to off, so a call that sets only noKekulize must pass
// the three before it.
inline KxChem::KxSmilesParseOptions Opts(bool strict = false, bool extended = false, bool quiet = false,
                                         bool noKekulize = false) {
  KxChem::KxSmilesParseOptions o;
  o.strict = strict;
  o.extended = extended;
  o.quiet = quiet;
  o.noKekulize = noKekulize;
  return o;
}

inline Parsed Parse(const char* text, const KxChem::KxSmilesParseOptions& opts = Opts()) {
  Parsed p;
  // Each call gets a new molecule, so nothing from an earlier parse carries over.
  p.mol.reset(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  p.ok = KxChem::KxParseSmiles(*p.mol, text, opts);
  return p;
}

inline std::vector<KxChem::KxAtomBase*> Atoms(const KxChem::KxMolBase& mol) {
  std::vector<KxChem::KxAtomBase*> out;
  std::unique_ptr<KxSystem::KxIterBase<KxChem::KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

inline std::vector<KxChem::KxBondBase*> Bonds(const KxChem::KxMolBase& mol) {
  std::vector<KxChem::KxBondBase*> out;
  std::unique_ptr<KxSystem::KxIterBase<KxChem::KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// Atomic numbers in atom order, as one text: "6,6,8".
inline std::string Elements(const KxChem::KxMolBase& mol) {
  std::string s;
  for (KxChem::KxAtomBase* a : Atoms(mol)) {
    // The comma goes only between entries, so a molecule with no atoms gives an empty text.
    if (!s.empty()) s += ',';
    s += std::to_string(a->GetAtomicNum());
  }
  return s;
}

}  // namespace kxsmilestest
