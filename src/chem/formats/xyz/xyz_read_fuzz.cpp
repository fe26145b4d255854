// Fuzz target: XYZ records read from arbitrary bytes until the input is used
// up; each molecule read is written back in a flavor picked by the first
// byte, so the writer sees what the reader makes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/xyz/xyz.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  kxmolistream in;
  in.SetFormat(KxFormat::XYZ);
  if (!in.openstring(data + 1, size - 1)) return 0;
  std::string text;
  for (int records = 0; in.HasBytes() && records < 10000; ++records) {
    KxMol mol(1);
    if (!KxReadXYZFile(in, *mol)) continue;
    text.clear();
    KxAppendXYZRecord(text, *mol, mode & 1, mode & 2, mode & 4);
  }
  return 0;
}
