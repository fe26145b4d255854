#pragma once
// Test helpers of the MOL2 tests: records read from text and molecules
// written to text through the molecule streams, as users reach them.
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol2/mol2.h"
#include "chem/formats/mol2/mol2_internal.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/read_dispatch.h"
#include "chem/streams/write_dispatch.h"

namespace KxChem::mol2test {

using mol2_internal::AtomsOf;

// The molecule's bonds in iteration order.
inline std::vector<KxBondBase*> BondsOf(const KxMolBase& mol) {
  std::vector<KxBondBase*> out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// Every record of `text` read through the read dispatch as `format` (4 or
// 7), with the MOL2 input flavor `flavor`; `failures` (when given)
// receives the number of records the dispatch reported and skipped.
inline std::vector<KxMol> ReadAll(const std::string& text, unsigned format = 4, unsigned flavor = 0x4000,
                                  int* failures = nullptr) {
  std::vector<KxMol> out;
  kxmolistream in;
  if (!in.openstring(text)) return out;
  in.SetFormat(format);
  in.SetFlavor(KxFormat::MOL2, flavor);
  // A read consumes at least one byte, so this ends.
  while (KxMolIStreamHasData(in)) {
    KxMol mol(1);
    if (KxReadMolecule(in, *mol)) out.push_back(std::move(mol));
  }
  if (failures) *failures = static_cast<int>(in.GetErrorCount());
  return out;
}

// The first record read by the reader itself, with its result in `ok`.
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

// `mol` written through the write dispatch as `format` with the output
// flavor `flavor` (0 keeps the format's default); `code` receives the
// dispatch's result.
inline std::string Write(const KxMolBase& mol, unsigned format = 4, unsigned flavor = 0, int* code = nullptr) {
  kxmolostream out;
  out.openstring(false);
  out.SetFormat(format);
  if (flavor != 0) out.SetFlavor(format, flavor);
  KxMol copy(mol, 1);
  const int c = KxWriteMolecule(out, *copy);
  if (code) *code = c;
  std::string text;
  out.GetString(text);
  return text;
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
