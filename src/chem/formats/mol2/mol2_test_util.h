#pragma once
// Test helpers of the MOL2 tests: records read from text by the reader
// itself, molecules from SMILES with rings and aromatic flags, and the atoms,
// bonds and lines of what was read or written.
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol2/mol2.h"
#include "chem/formats/mol2/mol2_internal.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/streams/mol_stream.h"

namespace KxChem::mol2test {

using mol2_internal::AtomsOf;

// The molecule's bonds in iteration order.
inline std::vector<KxBondBase*> BondsOf(const KxMolBase& mol) {
  std::vector<KxBondBase*> out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// `smiles` parsed, with rings and aromatic flags (aromaticity model 2) as the
// SMILES reader of the streams leaves them.
inline KxMol MolFromSmiles(const std::string& smiles, const char* title = "") {
  KxMol mol(1);
  KxParseSmiles(*mol, smiles, false, false);
  KxFindRingAtomsAndBonds(*mol);
  KxAssignAromaticFlags(*mol, 2, true, 0, false);
  mol->SetTitle(title);
  return mol;
}

// The first record of `text` read by KxReadMOL2File, with its result in `ok`;
// `flavor` is the stream's MOL2 input flavor.
inline KxMol ReadOne(const std::string& text, bool hydrogens = false, unsigned flavor = 0x4000,
                     bool* ok = nullptr) {
  kxmolistream in;
  in.openstring(text);
  in.SetFormat(KxFormat::MOL2);
  in.SetFlavor(KxFormat::MOL2, flavor);
  KxMol mol(1);
  const bool r = KxReadMOL2File(in, *mol, hydrogens);
  if (ok) *ok = r;
  return mol;
}

// Every record of `text` read by KxReadMOL2File until the input ends; the
// failed ones are counted in `failures` (when given) and left out.
inline std::vector<KxMol> ReadRecords(const std::string& text, int* failures = nullptr) {
  std::vector<KxMol> out;
  kxmolistream in;
  if (!in.openstring(text)) return out;
  in.SetFormat(KxFormat::MOL2);
  // A read consumes at least one byte, so this ends.
  while (in.HasBytes()) {
    KxMol mol(1);
    if (KxReadMOL2File(in, *mol, false)) out.push_back(std::move(mol));
    else if (failures) ++*failures;
  }
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace KxChem::mol2test
