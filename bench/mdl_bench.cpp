// Molfile (SD file) reading and writing throughput over a real file.
//
//   bench_mdl [--file=PATH.sdf.gz] [--repeat=N] [--out=PATH]
//       unpacks PATH to a temporary file, then reads every record (plain, then
//       through gzip) with the default perception and writes each molecule
//       back as an SD record; prints records, refusals, molecules per second
//       for each pass (thread CPU time; the read passes also by wall clock and
//       by the CPU time of all threads) and the peak resident memory.  The default file is the
//       shared 50,000-record ZINC set.  --warnings shows the readers' warnings
//       (why records were refused); --graph reads into graph molecules instead
//       of multi-conformer ones; --out saves the SD text written.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "chem/dispatch/sd_data_write.h"
#include "chem/formats/mdl/mdl_read.h"
#include "chem/formats/mdl/mdl_write.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace {

// Thread CPU time: the figures stay comparable on a busy machine. A gzip
// stream inflates on a second thread once it is long, so the gzip pass is
// also timed by the wall clock and by the CPU time of all threads.
double Seconds(clockid_t id) {
  timespec ts {};
  clock_gettime(id, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Clock {
  using time_point = std::chrono::duration<double>;
  static time_point now() { return time_point(Seconds(CLOCK_THREAD_CPUTIME_ID)); }
};

struct Pass {
  size_t read = 0;
  size_t refused = 0;
  double readSeconds = 0;
  double readWall = 0;
  double readAllCpu = 0;
  double writeSeconds = 0;
  size_t bytesWritten = 0;
};

// The read dispatch's default SDF input perception after the reader.
void DefaultPerception(KxChem::KxMolBase& mol) {
  KxChem::KxAssignAromaticFlags(mol, KxChem::KxAroModel::Quorvel, true, 0, false);
}

bool g_graph = false;
std::string* g_saved = nullptr;  // --out: the written text of the first write pass

Pass Run(KxPlatform::kxistream& in, bool write) {
  Pass p;
  KxChem::KxMDLInput input{in, 8, 0x4};
  KxPlatform::kxosstream out;
  // A read-only pass is timed as a whole loop (molecules made and destroyed
  // included, no clock read per record); a write pass times only the writes.
  const auto loopStart = Clock::now();
  const double wallStart = Seconds(CLOCK_MONOTONIC), allStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  while (in.peek() >= 0) {
    KxChem::KxMol mcmol(1);
    KxChem::KxGraphMol graph;
    KxChem::KxMolBase* mol = g_graph ? &*graph : static_cast<KxChem::KxMolBase*>(&*mcmol);
    const bool ok = KxChem::KxMDLReadMolfile(input, *mol);
    if (ok) DefaultPerception(*mol);
    if (!ok) {
      ++p.refused;
      continue;
    }
    ++p.read;
    if (!write) continue;
    const auto t2 = Clock::now();
    KxChem::KxMol copy(*mol, 1);
    KxChem::KxMDLWriteMolecule(KxChem::KxMDLOutput{out, 0x4117}, *copy, 0x4117);
    KxChem::KxWriteSDDataItems(out, *mol);
    p.bytesWritten += out.str().size();
    if (g_saved) g_saved->append(out.str());
    out.clear();
    p.writeSeconds += (Clock::now() - t2).count();
  }
  if (!write) {
    p.readSeconds = (Clock::now() - loopStart).count();
    p.readWall = Seconds(CLOCK_MONOTONIC) - wallStart;
    p.readAllCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - allStart;
  }
  return p;
}

long PeakKiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = std::string(KX_DEFAULT_BENCH_DATA) + "/zinc50k_2d.sdf.gz";
  int repeat = 1;
  std::string outFile;
  bool warnings = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--warnings") == 0) warnings = true;
    if (std::strcmp(argv[i], "--graph") == 0) g_graph = true;
    if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
    if (std::strncmp(argv[i], "--out=", 6) == 0) outFile = argv[i] + 6;
    if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::max(1, std::atoi(argv[i] + 9));
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler,
                                    warnings ? KxSystem::KxErrorLevel::Warning : KxSystem::KxErrorLevel::Error);
  std::string packed;
  {
    KxPlatform::kxifstream f(file.c_str());
    f >> packed;
  }
  std::string plain;
  if (!KxPlatform::KxDecompressBuffer(plain, packed.data(), packed.size(), "gz")) {
    std::fprintf(stderr, "cannot unpack %s\n", file.c_str());
    return 1;
  }
  char tmp[] = "/tmp/bench_mdl_XXXXXX";
  const int fd = mkstemp(tmp);
  if (fd < 0 || write(fd, plain.data(), plain.size()) != static_cast<ssize_t>(plain.size())) return 1;
  close(fd);
  Pass bestPlain, bestGzip;
  bestPlain.readSeconds = bestPlain.readWall = bestPlain.readAllCpu = 1e300;
  bestGzip = bestPlain;
  double bestWrite = 1e300;
  auto keepBest = [](Pass& best, const Pass& p) {
    best.readSeconds = std::min(best.readSeconds, p.readSeconds);
    best.readWall = std::min(best.readWall, p.readWall);
    best.readAllCpu = std::min(best.readAllCpu, p.readAllCpu);
  };
  Pass last;
  for (int r = 0; r < repeat; ++r) {
    {
      KxPlatform::kxifstream in(tmp);
      last = Run(in, false);
      keepBest(bestPlain, last);
    }
    {
      KxPlatform::kxigzstream gz(new KxPlatform::kxifstream(file.c_str()), true);
      keepBest(bestGzip, Run(gz, false));
    }
    {
      KxPlatform::kxifstream in(tmp);
      std::string saved;
      g_saved = r == 0 && !outFile.empty() ? &saved : nullptr;
      last = Run(in, true);
      if (g_saved) {
        KxPlatform::kxofstream o(outFile.c_str());
        o.write(saved);
      }
      g_saved = nullptr;
      bestWrite = std::min(bestWrite, last.writeSeconds);
    }
  }
  unlink(tmp);
  auto more = [](double a, double b) { return 100.0 * (a - b) / b; };
  std::printf("file            %s\n", file.c_str());
  std::printf("records read    %zu\n", last.read);
  std::printf("records refused %zu\n", last.refused);
  std::printf("read plain      %.0f molecules/s (%.3f s thread CPU; wall %.3f s)\n", last.read / bestPlain.readSeconds,
              bestPlain.readSeconds, bestPlain.readWall);
  std::printf("read gzip       %.0f molecules/s (%.3f s thread CPU, %+.1f%%; wall %.3f s, %+.1f%%; "
              "CPU of all threads %.3f s, %+.1f%%)\n",
              last.read / bestGzip.readSeconds, bestGzip.readSeconds, more(bestGzip.readSeconds, bestPlain.readSeconds),
              bestGzip.readWall, more(bestGzip.readWall, bestPlain.readWall), bestGzip.readAllCpu,
              more(bestGzip.readAllCpu, bestPlain.readAllCpu));
  std::printf("write SDF       %.0f molecules/s (%.3f s thread CPU, %zu bytes)\n", last.read / bestWrite, bestWrite,
              last.bytesWritten);
  std::printf("peak memory     %ld KiB\n", PeakKiB());
  return 0;
}
