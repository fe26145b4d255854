#pragma once
// Test helpers of the MOL2 tests that go through the read and write
// dispatch, as users reach the format.
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/formats/mol2/mol2_test_util.h"

namespace KxChem::mol2test {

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
  while (KxMolIStreamHasData(in)) {
    KxMol mol(1);
    if (KxReadMolecule(in, *mol)) out.push_back(std::move(mol));
  }
  if (failures) *failures = static_cast<int>(in.GetErrorCount());
  return out;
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

}  // namespace KxChem::mol2test
