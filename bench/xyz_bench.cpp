// XYZ reading against SD reading of the same records.
//
//   bench_xyz [--file=PATH.sdf.gz] [--repeat=N]
//       reads every record of PATH (default: the shared 14k RCSB ligand set)
//       with the molfile reader, writes each as an XYZ record in the default
//       flavor, then times reading all records back from memory, once as SD
//       text with the molfile reader and once as XYZ text with the XYZ
//       reader, a new molecule per record and no perception on either side.
//       Prints records and molecules per second (thread CPU time, best of N).
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chem/formats/mdl/mdl_read.h"
#include "chem/formats/xyz/xyz.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "system/file_stream.h"

namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Pass {
  size_t records = 0;
  size_t atoms = 0;
  double seconds = 0;
};

Pass ReadSD(const std::string& text) {
  Pass p;
  KxPlatform::kxisstream in;
  in.open(text.data(), text.size(), false);
  KxChem::KxMDLInput input{in, 8, 0x4};
  const double start = ThreadSeconds();
  while (in.peek() >= 0) {
    KxChem::KxMol mol(1);
    if (!KxChem::KxMDLReadMolfile(input, *mol)) continue;
    ++p.records;
    p.atoms += mol->NumAtoms();
  }
  p.seconds = ThreadSeconds() - start;
  return p;
}

Pass ReadXYZ(const std::string& text) {
  Pass p;
  KxChem::kxmolistream in;
  in.SetFormat(KxChem::KxFormat::XYZ);
  in.openstring(text.data(), text.size());
  const double start = ThreadSeconds();
  while (in.HasBytes()) {
    KxChem::KxMol mol(1);
    if (!KxChem::KxReadXYZFile(in, *mol)) continue;
    ++p.records;
    p.atoms += mol->NumAtoms();
  }
  p.seconds = ThreadSeconds() - start;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = std::string(KX_DEFAULT_BENCH_DATA) + "/rcsb_ligands_14k.sdf.gz";
  int repeat = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--file=", 7) == 0) {
      file = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--repeat=", 9) == 0) {
      repeat = std::atoi(argv[i] + 9);
    } else {
      std::fprintf(stderr, "usage: bench_xyz [--file=PATH.sdf.gz] [--repeat=N]\n");
      return 2;
    }
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  std::string packed;
  {
    KxPlatform::kxifstream f(file.c_str());
    f >> packed;
  }
  std::string sd;
  if (packed.empty()) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  if (!KxPlatform::KxDecompressBuffer(sd, packed.data(), packed.size(), "gz")) sd = packed;

  // Only the records the molfile reader takes go into both texts.
  std::string sdKept;
  std::string xyz;
  {
    KxPlatform::kxisstream in;
    in.open(sd.data(), sd.size(), false);
    KxChem::KxMDLInput input{in, 8, 0x4};
    while (in.peek() >= 0) {
      const uint64_t begin = in.tell();
      KxChem::KxMol mol(1);
      if (!KxChem::KxMDLReadMolfile(input, *mol)) continue;
      sdKept.append(sd, begin, in.tell() - begin);
      KxChem::KxAppendXYZRecord(xyz, *mol, true, true, false);
    }
  }

  Pass bestSD, bestXYZ;
  for (int r = 0; r < repeat; ++r) {
    const Pass s = ReadSD(sdKept);
    const Pass x = ReadXYZ(xyz);
    if (r == 0 || s.seconds < bestSD.seconds) bestSD = s;
    if (r == 0 || x.seconds < bestXYZ.seconds) bestXYZ = x;
  }
  std::printf("records         %zu SD, %zu XYZ (%zu and %zu atoms)\n", bestSD.records, bestXYZ.records, bestSD.atoms,
              bestXYZ.atoms);
  std::printf("read SD         %.0f molecules/s (%.3f s thread CPU, %.1f MB)\n", bestSD.records / bestSD.seconds,
              bestSD.seconds, sdKept.size() / 1e6);
  std::printf("read XYZ        %.0f molecules/s (%.3f s thread CPU, %.1f MB)\n", bestXYZ.records / bestXYZ.seconds,
              bestXYZ.seconds, xyz.size() / 1e6);
  return 0;
}
