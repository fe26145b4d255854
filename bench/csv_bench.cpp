// CSV reading rate against SMILES reading: the 50,000 ZINC records are read
// from their SD file, written once as CSV (SMILES, title, SD fields) and once
// as SMILES lines, and both texts are read back from memory, best of three.
// Prints records per second of each and their ratio.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_data.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

namespace {

std::string Convert(const std::string& sd, unsigned format) {
  KxChem::kxmolistream in;
  in.openstring(sd);
  in.SetFormat(KxChem::KxFormat::SDF);
  KxChem::kxmolostream out;
  out.openstring(false);
  out.SetFormat(format);
  for (;;) {
    KxChem::KxGraphMol mol;
    if (!KxChem::KxReadMolecule(in, *mol)) break;
    KxChem::KxWriteMolecule(out, *mol);
  }
  std::string text;
  out.GetString(text);
  return text;
}

// Records per second over the best of three reads; `n` receives the count.
double Rate(const std::string& text, unsigned format, unsigned long& n) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    KxChem::kxmolistream in;
    in.openstring(text);
    in.SetFormat(format);
    n = 0;
    for (;;) {
      KxChem::KxGraphMol mol;
      if (!KxChem::KxReadMolecule(in, *mol)) break;
      ++n;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < best) best = s;
  }
  return n / best;
}

}  // namespace

int main() {
  const std::string sd = kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz");
  const std::string csv = Convert(sd, KxChem::KxFormat::CSV);
  const std::string smi = Convert(sd, KxChem::KxFormat::SMI);
  unsigned long nCsv = 0, nSmi = 0;
  const double csvRate = Rate(csv, KxChem::KxFormat::CSV, nCsv);
  const double smiRate = Rate(smi, KxChem::KxFormat::SMI, nSmi);
  std::printf("CSV    %lu records, %zu bytes, %.0f records/s\n", nCsv, csv.size(), csvRate);
  std::printf("SMILES %lu records, %zu bytes, %.0f records/s\n", nSmi, smi.size(), smiRate);
  std::printf("CSV / SMILES rate: %.3f\n", csvRate / smiRate);
  return 0;
}
