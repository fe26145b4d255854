// Flat aromatic sheets read through the default XYZ read (bonds from
// distances, rings, bond orders, hydrogens), at sizes that grow fourfold,
// so that the growth of the read's time with the sheet shows. A sheet is
// graphene-like (C-C 1.42 A, no hydrogens) with ring atoms put in place of
// carbons at random, seeded: "het" 10 % N, 5 % O and 5 % S; "n" 10 % N
// only. Thread CPU time, best of REPEAT reads.
//
//   kx_ring_sheet_read [MAX_ATOMS [REPEAT]]     (default 70000, 1)
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"

namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A honeycomb of rows x columns atoms: each joined to its left and right
// neighbours in its row and to one in the row above or below.
std::string Sheet(unsigned int rows, unsigned int columns, bool others, unsigned int seed) {
  constexpr double kBond = 1.42;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  std::string text = std::to_string(rows * columns) + "\nsheet\n";
  char line[96];
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned int c = 0; c < columns; ++c) {
      const double x = c * kBond * std::sqrt(3.0) / 2;
      const double y = r * 1.5 * kBond + ((r + c) % 2 != 0 ? 0.5 * kBond : 0.0);
      const double u = draw(random);
      const char* element = u < 0.10 ? "N" : !others ? "C" : u < 0.15 ? "O" : u < 0.20 ? "S" : "C";
      std::snprintf(line, sizeof line, "%s %.5f %.5f 0.00000\n", element, x, y);
      text += line;
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long maxAtoms = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 70000;
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 1;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  KxChem::KxGraphMol mol;
  std::printf("%-6s %8s %8s %10s %12s\n", "sheet", "atoms", "bonds", "seconds", "us per atom");
  for (const bool others : {true, false}) {
    // Near-square sheets of about 1,000, 4,000, 16,000 and 64,000 atoms.
    for (unsigned int side = 32; side * side <= maxAtoms; side *= 2) {
      const std::string text = Sheet(side, side - side / 8, others, 99);
      double best = 1e30;
      for (int pass = 0; pass < repeat; ++pass) {
        const double start = ThreadSeconds();
        KxChem::KxReadMolFromBuffer(*mol, KxChem::KxFormat::XYZ, KxChem::KxDefaultIFlavor(KxChem::KxFormat::XYZ), false,
                                    text);
        const double spent = ThreadSeconds() - start;
        if (spent < best) best = spent;
      }
      std::printf("%-6s %8u %8u %10.3f %12.2f\n", others ? "het" : "n", mol->NumAtoms(), mol->NumBonds(), best,
                  1e6 * best / mol->NumAtoms());
      std::fflush(stdout);
    }
  }
  return 0;
}
