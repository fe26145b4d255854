// PDB reading: the reader alone (no perception steps) on a 1,788-atom
// protein file against gemmi's PDB reader on the same bytes, and on
// structures of 25,000 to 100,000 atoms made by repeating its chains, which
// must take linear time. The file is $KX_PDB_BENCH_FILE, else the one the
// build was configured with.
#include <benchmark/benchmark.h>

#include <gemmi/mmread.hpp>
#include <gemmi/pdb.hpp>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench_file.h"

#include "chem/formats/pdb/pdb_read.h"
#include "chem/molecule/graph_mol.h"
#include "system/byte_stream.h"
#include "system/file_stream.h"

namespace {

const char* Path() { return kxbench::BenchFilePath("KX_PDB_BENCH_FILE", KX_DEFAULT_PDB_FILE); }

const std::string& Original() {
  static const std::string text = kxbench::ReadFileText(Path());
  return text;
}

// The atom records of the file repeated until `atoms` atoms, each copy with
// fresh serial numbers and its own chain letters; one TER per copy.
std::string Repeated(size_t atoms) {
  std::string body;
  std::istringstream lines(Original());
  std::string line;
  std::vector<std::string> records;
  while (std::getline(lines, line))
    if (line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0) records.push_back(line);
  size_t serial = 1;
  static const char kChains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t copy = 0; serial <= atoms; ++copy) {
    for (const std::string& r : records) {
      if (serial > atoms) break;
      std::string l = r;
      char num[8];
      std::snprintf(num, sizeof num, "%5zu", serial % 100000);
      l.replace(6, 5, num);
      if (l.size() > 21) l[21] = kChains[copy % 62];
      body += l;
      body += '\n';
      ++serial;
    }
    body += "TER\n";
  }
  return body + "END\n";
}

void ReadAll(const std::string& text, benchmark::State& state, size_t expected) {
  for (auto _ : state) {
    KxPlatform::kxisstream in;
    in.open(text.data(), text.size(), false);
    KxChem::KxGraphMolecule mol;
    mol.SetDimension(3);
    KxChem::KxReadPDBRecords(in, mol, 0x12);  // stop at END, keep headers
    if (mol.NumAtoms() != expected) state.SkipWithError("wrong atom count");
    benchmark::DoNotOptimize(mol.NumAtoms());
  }
}

void BM_ReadPDB_1DRF(benchmark::State& state) {
  ReadAll(Original(), state, 1788);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Original().size()));
}
BENCHMARK(BM_ReadPDB_1DRF)->Unit(benchmark::kMicrosecond);

void BM_GemmiReadPDB_1DRF(benchmark::State& state) {
  const std::string& text = Original();
  for (auto _ : state) {
    gemmi::Structure st = gemmi::read_pdb_from_memory(text.data(), text.size(), "1DRF");
    benchmark::DoNotOptimize(st.models.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GemmiReadPDB_1DRF)->Unit(benchmark::kMicrosecond);

// From the file: what gemmi's read_structure (the call behind the Python
// gemmi.read_structure) does, against the reader on a file stream.
void BM_ReadPDBFile_1DRF(benchmark::State& state) {
  for (auto _ : state) {
    KxPlatform::kxifstream in(Path());
    KxChem::KxGraphMolecule mol;
    mol.SetDimension(3);
    KxChem::KxReadPDBRecords(in, mol, 0x12);
    if (mol.NumAtoms() != 1788) state.SkipWithError("wrong atom count");
  }
}
BENCHMARK(BM_ReadPDBFile_1DRF)->Unit(benchmark::kMicrosecond);

void BM_GemmiReadStructure_1DRF(benchmark::State& state) {
  for (auto _ : state) {
    gemmi::Structure st = gemmi::read_structure_file(Path());
    benchmark::DoNotOptimize(st.models.size());
  }
}
BENCHMARK(BM_GemmiReadStructure_1DRF)->Unit(benchmark::kMicrosecond);

// A structure whose every atom has an ANISOU record (about half its lines):
// $KX_PDB_ANISOU_BENCH_FILE, else RDKit's copy of 6c83 where installed;
// skipped without one.
void BM_ReadPDB_Anisou(benchmark::State& state) {
  const char* path = std::getenv("KX_PDB_ANISOU_BENCH_FILE");
  if (!path) path = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb";
  const std::string text = kxbench::ReadFileText(path);
  if (text.empty()) {
    state.SkipWithError("no structure with ANISOU records");
    return;
  }
  size_t atoms = 0;
  for (auto _ : state) {
    KxPlatform::kxisstream in;
    in.open(text.data(), text.size(), false);
    KxChem::KxGraphMolecule mol;
    mol.SetDimension(3);
    KxChem::KxReadPDBRecords(in, mol, 0x12);
    atoms = mol.NumAtoms();
    benchmark::DoNotOptimize(atoms);
  }
  if (atoms == 0) state.SkipWithError("no atoms read");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPDB_Anisou)->Unit(benchmark::kMicrosecond);

void BM_ReadPDB_Repeated(benchmark::State& state) {
  const size_t atoms = static_cast<size_t>(state.range(0));
  const std::string text = Repeated(atoms);
  ReadAll(text, state, atoms);
  state.SetComplexityN(state.range(0));
  state.counters["ns_per_atom"] = benchmark::Counter(static_cast<double>(atoms),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadPDB_Repeated)->Arg(25000)->Arg(50000)->Arg(100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
