// CDX writing and reading throughput, and the CDX round trip of every record
// of a 2D SD file.
//
//   bench_cdx [--file=PATH.sdf.gz] [--repeat=N] [--examples=N]
//       reads every SD record of PATH (default: the 50,000 2D ZINC records),
//       writes them all as CDX documents into one stream and reads that
//       stream back through the molecule streams. Prints molecules per second
//       for each pass (thread CPU time, best of N) and the bytes per
//       molecule. Then counts the records whose canonical stereo SMILES or 2D
//       coordinates change on the way, with up to N examples.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "chem/dispatch/mol_line_writers.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace {

using KxChem::KxFormat::CDX;
using KxChem::KxFormat::SDF;

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::vector<KxChem::KxMol> ReadAll(const std::string& bytes, unsigned format, double& seconds) {
  std::vector<KxChem::KxMol> mols;
  KxChem::kxmolistream in;
  in.openstring(bytes);
  in.SetFormat(format);
  const double t0 = ThreadSeconds();
  for (;;) {
    KxChem::KxMol mol(1);
    if (!KxChem::KxReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  seconds = ThreadSeconds() - t0;
  return mols;
}

std::string WriteAll(const std::vector<KxChem::KxMol>& mols, double& seconds) {
  KxChem::kxmolostream out;
  out.openstring(false);
  out.SetFormat(CDX);
  const double t0 = ThreadSeconds();
  for (const KxChem::KxMol& mol : mols) KxChem::KxWriteConstMolCopy(out, *mol);
  seconds = ThreadSeconds() - t0;
  std::string bytes;
  out.GetString(bytes);
  return bytes;
}

std::string ReadFile(const std::string& path) {
  KxPlatform::kxistream* file = new KxPlatform::kxifstream(path.c_str());
  KxPlatform::kxigzstream in(file, true);
  std::string text;
  char buf[1 << 16];
  for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) text.append(buf, n);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  int repeat = 3, examples = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
    if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::max(1, std::atoi(argv[i] + 9));
    if (std::strncmp(argv[i], "--examples=", 11) == 0) examples = std::max(0, std::atoi(argv[i] + 11));
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const std::string sd = file.empty() ? kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz") : ReadFile(file);
  double seconds = 0;
  const std::vector<KxChem::KxMol> mols = ReadAll(sd, SDF, seconds);
  std::printf("SD read:   %zu molecules, %.0f molecules/s\n", mols.size(), mols.size() / seconds);

  double best = 1e30;
  std::string cdx;
  for (int r = 0; r < repeat; ++r) {
    cdx = WriteAll(mols, seconds);
    best = std::min(best, seconds);
  }
  std::printf("CDX write: %.0f molecules/s, %.0f bytes per molecule\n", mols.size() / best,
              static_cast<double>(cdx.size()) / std::max<size_t>(1, mols.size()));
  best = 1e30;
  std::vector<KxChem::KxMol> back;
  for (int r = 0; r < repeat; ++r) {
    back = ReadAll(cdx, CDX, seconds);
    best = std::min(best, seconds);
  }
  std::printf("CDX read:  %zu molecules, %.0f molecules/s\n", back.size(), back.size() / best);
  if (back.size() != mols.size()) {
    std::printf("record count differs: %zu written, %zu read\n", mols.size(), back.size());
    return 1;
  }

  size_t smilesDiffer = 0, coordsDiffer = 0;
  for (size_t i = 0; i < mols.size(); ++i) {
    std::string a, b;
    KxChem::KxMolToCsvSmiles(a, *mols[i], "bench");
    KxChem::KxMolToCsvSmiles(b, *back[i], "bench");
    if (a != b && smilesDiffer++ < static_cast<size_t>(examples))
      std::printf("  record %zu: %s -> %s\n", i + 1, a.c_str(), b.c_str());
    std::vector<double> p(3 * mols[i]->GetMaxAtomIdx()), q(3 * back[i]->GetMaxAtomIdx());
    mols[i]->GetCoords(p.data());
    back[i]->GetCoords(q.data());
    bool same = p.size() == q.size();
    for (size_t k = 0; same && k < p.size(); ++k) same = std::fabs(p[k] - q[k]) < 1e-4;
    if (!same) ++coordsDiffer;
  }
  std::printf("round trip: %zu of %zu records change their canonical stereo SMILES, %zu their coordinates\n",
              smilesDiffer, mols.size(), coordsDiffer);
  return 0;
}
