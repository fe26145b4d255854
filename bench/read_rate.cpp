// Prints "<records> <seconds>" for reading every record of a molecule file
// with one molecule input stream, a new molecule per record as a Python
// loop gets them: the C++ rate that bench/python_read_bench.sh holds
// quorvel.kxio against. (A molecule reused through Clear keeps counting
// atom indices up, which makes per-index tables grow record after record.)
#include <chrono>
#include <cstdio>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kx_read_rate FILE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  KxChem::kxmolistream in;
  if (!in.open(argv[1])) return 1;
  unsigned long n = 0;
  for (;;) {
    KxChem::KxGraphMol mol;
    if (!KxChem::KxReadMolecule(in, *mol)) break;
    ++n;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%lu %.6f\n", n, seconds);
  return 0;
}
