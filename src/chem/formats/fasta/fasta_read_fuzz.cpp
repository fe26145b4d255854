// Fuzz target: FASTA records read from arbitrary bytes until the input is
// used up, bracketed residues allowed as the first byte says; each molecule
// read is written back, so the writer sees what the reader makes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/fasta/fasta.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  kxmolistream in;
  in.SetFormat(KxFormat::FASTA);
  if (!in.openstring(data + 1, size - 1)) return 0;
  std::string text;
  for (int records = 0; in.HasBytes() && records < 10000; ++records) {
    KxGraphMol mol;
    KxReadFASTAFile(in, *mol, mode & 1, mode & 2);
    text.clear();
    KxAppendFASTARecords(text, *mol, "Id");
  }
  return 0;
}
