#pragma once
// Test helpers of the molfile tests: reading records from text and writing
// molecules to text through the readers and writers directly.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/mdl/mdl_read.h"
#include "chem/formats/mdl/mdl_write.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/sd_data.h"

namespace KxChem::mdltest {

// Every record of `text`, read as format `format`; failed records are
// counted in `failures` (when given) and skipped.
inline std::vector<KxMol> ReadAll(const std::string& text, unsigned format = 8, int* failures = nullptr,
                                  unsigned flavor = 0) {
  KxPlatform::kxisstream in;
  std::vector<KxMol> out;
  if (text.empty() || !in.open(text)) return out;
  KxMDLInput input{in, format, flavor};
  // A record consumes at least one line, so this ends.
  while (in.peek() >= 0) {
    KxMol mol(1);
    if (KxMDLReadMolfile(input, *mol)) out.push_back(std::move(mol));
    else if (failures) ++*failures;
  }
  return out;
}

// The first record of `text`; `ok` receives the reader's result.
inline KxMol ReadOne(const std::string& text, bool* ok = nullptr, unsigned format = 8, unsigned flavor = 0) {
  KxPlatform::kxisstream in;
  in.open(text);
  KxMDLInput input{in, format, flavor};
  KxMol mol(1);
  const bool r = KxMDLReadMolfile(input, *mol);
  if (ok) *ok = r;
  return mol;
}

// The molfile text of a copy of `mol`, prepared as the SDF writer does.
inline std::string Write(const KxMolBase& mol, unsigned flavor = 0x4117 | 0x800) {
  KxPlatform::kxosstream out;
  KxMol copy(mol, 1);
  KxMDLWriteMolecule(KxMDLOutput{out, flavor}, *copy, flavor);
  return out.str();
}

// SD pairs in order.
inline std::vector<std::pair<std::string, std::string>> SDPairs(const KxMolBase& mol) {
  std::vector<std::pair<std::string, std::string>> out;
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(mol));
  if (!it) return out;
  for (; it->IsValid(); it->Next()) out.emplace_back(it->CurrentPtr()->tag, it->CurrentPtr()->value);
  return out;
}

inline std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

inline std::vector<KxBondBase*> Bonds(const KxMolBase& mol) {
  std::vector<KxBondBase*> out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

}  // namespace KxChem::mdltest
