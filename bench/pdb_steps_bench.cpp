// The steps of the default PDB read one by one: making the molecule,
// records, connectivity, rings, bond orders, implicit hydrogens, secondary
// structure and destroying the molecule, each timed on its own (best of the
// reads, microseconds), so that a change to one step shows beside the others.
// The molecule is made and destroyed as a reader's caller does, on the heap.
//
//   bench_pdb_steps [--reads=N] FILE.pdb...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_file.h"

#include "chem/biopolymer/bond_orders.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/biopolymer/secondary_structure.h"
#include "chem/formats/pdb/pdb_read.h"
#include "chem/molecule/graph_mol.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "system/byte_stream.h"

namespace {

using namespace KxChem;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int kSteps = 8;
constexpr const char* kNames[kSteps] = {"new molecule", "records",   "connectivity", "rings",
                                         "bond orders",  "hydrogens", "secondary",    "destroy"};

void TimeFile(const char* path, int reads) {
  const std::string text = kxbench::ReadFileText(path);
  double best[kSteps];
  std::fill_n(best, kSteps, 1e30);
  size_t atoms = 0;
  for (int r = 0; r < reads; ++r) {
    KxPlatform::kxisstream in;
    in.open(text.data(), text.size(), false);
    double t[kSteps + 1];
    t[0] = Seconds();
    auto* heapMol = new KxGraphMolecule;
    t[1] = Seconds();
    KxGraphMolecule& mol = *heapMol;
    mol.SetDimension(3);
    KxReadPDBRecords(in, mol, 0x16);  // the default read's record options
    t[2] = Seconds();
    KxDetermineConnectivity(mol, true);
    t[3] = Seconds();
    KxFindRingAtomsAndBonds(mol);
    t[4] = Seconds();
    KxPerceiveBondOrders(mol);
    t[5] = Seconds();
    KxAssignImplicitHydrogens(mol);
    t[6] = Seconds();
    KxPerceiveSecondaryStructure(mol, true);
    t[7] = Seconds();
    atoms = mol.NumAtoms();
    delete heapMol;
    t[8] = Seconds();
    for (int k = 0; k < kSteps; ++k) best[k] = std::min(best[k], t[k + 1] - t[k]);
  }
  std::printf("%s (%zu atoms, best of %d reads, us)\n", path, atoms, reads);
  for (int k = 0; k < kSteps; ++k) std::printf("  %-14s %10.2f\n", kNames[k], best[k] * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  int reads = 1000;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--reads=", 8) == 0)
      reads = std::max(1, std::atoi(argv[i] + 8));
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_pdb_steps [--reads=N] FILE.pdb...\n");
    return 2;
  }
  for (const char* f : files) TimeFile(f, reads);
  return 0;
}
