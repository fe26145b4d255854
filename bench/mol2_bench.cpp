// MOL2 writing and reading throughput beside SD, and the MOL2 round trip of
// every record of a real SD file.
//
//   bench_mol2 [--file=PATH.sdf.gz] [--repeat=N] [--examples=N] [--out=PATH.mol2] [--no-check]
//       reads every SD record of PATH (through the molecule streams, default
//       flavors) and writes it back as SD and as MOL2; then reads the MOL2
//       text back. Prints molecules per second for each pass (thread CPU
//       time, best of N; the read passes drop each molecule once read). Then writes each molecule as MOL2 and reads it
//       back on its own, and counts the records whose canonical stereo
//       SMILES (stereo from the 3D coordinates), formal charges, hydrogen
//       counts or coordinates differ from the SD record's, by class, with up
//       to N examples of each (not with --no-check). The default file is the
//       shared set of 14,000 PDB ligands.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/mol_line_writers.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/element_data.h"
#include "chem/perception/predicates.h"
#include "chem/streams/mol_stream.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "system/file_stream.h"

namespace {

using KxChem::KxFormat::MOL2;
using KxChem::KxFormat::SDF;

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::vector<KxChem::KxMol> ReadAll(const std::string& text, unsigned format) {
  std::vector<KxChem::KxMol> mols;
  KxChem::kxmolistream in;
  in.openstring(text);
  in.SetFormat(format);
  for (;;) {
    KxChem::KxMol mol(1);
    if (!KxChem::KxReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

// A streaming read, as programs read files: each molecule is dropped once
// read. The count of molecules read.
size_t TimeRead(const std::string& text, unsigned format, double& seconds) {
  KxChem::kxmolistream in;
  in.openstring(text);
  in.SetFormat(format);
  size_t n = 0;
  const double t0 = ThreadSeconds();
  KxChem::KxMol mol(1);
  while (KxChem::KxReadMolecule(in, *mol)) ++n;
  seconds = ThreadSeconds() - t0;
  return n;
}

std::string WriteAll(const std::vector<KxChem::KxMol>& mols, unsigned format) {
  KxChem::kxmolostream out;
  out.openstring(false);
  out.SetFormat(format);
  for (const KxChem::KxMol& mol : mols) KxChem::KxWriteConstMolCopy(out, *mol);
  std::string text;
  out.GetString(text);
  return text;
}

// Writes into a byte counter, as into a file without the file system's
// cost (a growing memory stream would time its own reallocations); the
// number of bytes written.
size_t TimeWrite(const std::vector<KxChem::KxMol>& mols, unsigned format, double& seconds) {
  KxChem::kxmolostream out;
  auto* counter = new KxPlatform::kxostream();
  out.SetGzip(false, counter, true);
  out.SetFormat(format);
  const double t0 = ThreadSeconds();
  for (const KxChem::KxMol& mol : mols) KxChem::KxWriteConstMolCopy(out, *mol);
  counter->flush();
  seconds = ThreadSeconds() - t0;
  return counter->tell();
}

std::vector<KxChem::KxAtomBase*> Atoms(const KxChem::KxMolBase& mol) {
  std::vector<KxChem::KxAtomBase*> out;
  std::unique_ptr<KxChem::KxIterBase<KxChem::KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// The first difference class between an SD molecule and its MOL2 copy, or
// "" when they are the same molecule.
std::string Compare(const KxChem::KxMolBase& sd, const KxChem::KxMolBase& m2, std::string& a, std::string& b) {
  const auto x = Atoms(sd);
  const auto y = Atoms(m2);
  // Hydrogens that the SD record held as counts may come back as atoms
  // (when the Tripos types do not imply them); the SMILES compares them as
  // counts again, since a hydrogen atom is no stereo mark's business.
  if (y.size() < x.size()) return "atoms lost";
  for (size_t i = x.size(); i < y.size(); ++i)
    if (!y[i]->IsHydrogen() || y[i]->GetExplicitDegree() != 1) return "atoms gained";
  KxChem::KxMol folded(m2, 1);
  {
    const auto f = Atoms(*folded);
    for (size_t i = x.size(); i < f.size(); ++i) {
      KxChem::KxAtomBase* parent = KxChem::KxGetFirstNbr(*f[i]);
      parent->SetImplicitHCount(parent->GetImplicitHCount() + 1);
      folded->DeleteAtom(f[i]);
    }
    folded->Sweep();
  }
  KxChem::KxMolToCsvSmiles(a, sd, "bench");
  KxChem::KxMolToCsvSmiles(b, *folded, "bench");
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i]->GetAtomicNum() != y[i]->GetAtomicNum()) return "elements";
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i]->GetFormalCharge() != y[i]->GetFormalCharge())
      return "formal charge of " + std::string(KxChem::KxGetAtomicSymbol(x[i]->GetAtomicNum())) + " " +
             std::to_string(x[i]->GetFormalCharge()) + " -> " + std::to_string(y[i]->GetFormalCharge());
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i]->GetTotalHCount() != y[i]->GetTotalHCount()) return "hydrogen counts";
  for (size_t i = 0; i < x.size(); ++i) {
    double p[3], q[3];
    sd.GetCoords(x[i], p);
    m2.GetCoords(y[i], q);
    for (int k = 0; k < 3; ++k)
      if (std::fabs(p[k] - q[k]) > 1e-4) return "coordinates";
  }
  if (a != b) return "SMILES (bond orders or stereo)";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = std::string(KX_DEFAULT_BENCH_DATA) + "/rcsb_ligands_14k.sdf.gz";
  std::string outFile;
  int repeat = 3;
  int examples = 3;
  bool check = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
    if (std::strncmp(argv[i], "--out=", 6) == 0) outFile = argv[i] + 6;
    if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::max(1, std::atoi(argv[i] + 9));
    if (std::strncmp(argv[i], "--examples=", 11) == 0) examples = std::max(0, std::atoi(argv[i] + 11));
    if (std::strcmp(argv[i], "--no-check") == 0) check = false;
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  std::string packed, sd;
  {
    KxPlatform::kxifstream f(file.c_str());
    f >> packed;
  }
  if (!KxPlatform::KxDecompressBuffer(sd, packed.data(), packed.size(), "gz")) {
    std::fprintf(stderr, "cannot unpack %s\n", file.c_str());
    return 1;
  }

  double best[4] = {1e300, 1e300, 1e300, 1e300}, s = 0;
  const std::vector<KxChem::KxMol> mols = ReadAll(sd, SDF);
  const std::string mol2 = WriteAll(mols, MOL2);
  size_t sdRead = 0, mol2Read = 0, sdBytes = 0, mol2Bytes = 0;
  for (int r = 0; r < repeat; ++r) {
    sdRead = TimeRead(sd, SDF, s);
    best[0] = std::min(best[0], s);
    sdBytes = TimeWrite(mols, SDF, s);
    best[1] = std::min(best[1], s);
    mol2Bytes = TimeWrite(mols, MOL2, s);
    best[2] = std::min(best[2], s);
    mol2Read = TimeRead(mol2, MOL2, s);
    best[3] = std::min(best[3], s);
  }
  const double n = static_cast<double>(mols.size());
  std::printf("file            %s\n", file.c_str());
  std::printf("SD records      %zu\n", mols.size());
  std::printf("read SD         %.0f molecules/s (%.3f s thread CPU)\n", sdRead / best[0], best[0]);
  std::printf("write SD        %.0f molecules/s (%.3f s, %zu bytes)\n", n / best[1], best[1], sdBytes);
  std::printf("write MOL2      %.0f molecules/s (%.3f s, %zu bytes)\n", n / best[2], best[2], mol2Bytes);
  std::printf("read MOL2       %.0f molecules/s (%.3f s, %zu records)\n", mol2Read / best[3], best[3], mol2Read);
  if (!outFile.empty()) {
    KxPlatform::kxofstream o(outFile.c_str());
    o.write(mol2);
  }

  if (!check) return 0;
  // Record by record, so that a record the MOL2 reader refuses cannot shift
  // the others.
  std::map<std::string, std::vector<std::string>> classes;
  size_t same = 0;
  for (const KxChem::KxMol& mol : mols) {
    std::vector<KxChem::KxMol> one;
    std::vector<KxChem::KxMol> tmp;
    tmp.push_back(KxChem::KxMol(*mol, 1));
    one = ReadAll(WriteAll(tmp, MOL2), MOL2);
    std::string a, b;
    const std::string cls = one.size() != 1 ? "not read back" : Compare(*mol, *one[0], a, b);
    if (cls.empty()) {
      ++same;
      continue;
    }
    auto& list = classes[cls];
    list.push_back(std::string(mol->GetTitle()) + "  " + a + "  ->  " + b);
  }
  std::printf("same molecule   %zu of %zu (%.2f%%)\n", same, mols.size(), 100.0 * same / std::max(n, 1.0));
  for (const auto& [cls, list] : classes) {
    std::printf("  %-32s %zu\n", cls.c_str(), list.size());
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(examples); ++i)
      std::printf("      %s\n", list[i].c_str());
  }
  return 0;
}
