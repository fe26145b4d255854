// The default read of a multi-record PDB or XYZ file (a route input of
// bench/bond_order_routes.cpp, such as the heavy-atom PDB one: 14,079
// ligands with CONECT records), timed in thread CPU time, best of N
// passes, the file held in memory. A name ending in .xyz is read as XYZ,
// any other as PDB.
//
//   kx_route_read FILE [REPEAT]
//
// Built with the bench programs, and by bench/route_read.sh against any
// build's library, so that builds are timed in one sitting.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kx_route_read FILE [REPEAT]\n");
    return 2;
  }
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string name = argv[1];
  const bool xyz = name.size() > 4 && name.compare(name.size() - 4, 4, ".xyz") == 0;
  const unsigned int format = xyz ? KxChem::KxFormat::XYZ : KxChem::KxFormat::PDB;
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  double best = 1e30;
  size_t records = 0, atoms = 0;
  for (int pass = 0; pass < repeat; ++pass) {
    KxChem::kxmolistream in;
    in.SetFormat(format);
    in.openstring(text.data(), text.size());
    KxChem::KxGraphMol mol;
    records = atoms = 0;
    const double start = ThreadSeconds();
    while (KxChem::KxReadMolecule(in, *mol)) {
      ++records;
      atoms += mol->NumAtoms();
    }
    const double spent = ThreadSeconds() - start;
    if (spent < best) best = spent;
  }
  std::printf("%zu records, %zu atoms, best of %d: %.3f s\n", records, atoms, repeat, best);
  return 0;
}
