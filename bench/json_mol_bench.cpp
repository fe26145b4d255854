// JSON molecule documents against SD files, and the JSON round trip over the
// shared data.
//
//   bench_json_mol [--check-only] [--rate-only]
//
// Rates: the 50,000 ZINC records of zinc50k_2d.sdf.gz are read once; each
// molecule is written through the write dispatch as an SD record and as a
// JSON document (thread CPU time of the writes only); then both texts are
// read back through the read dispatch from memory (thread CPU time of the
// whole loop, best of three). Prints molecules per second of each and the
// JSON / SD ratios.
//
// Round trip: every record of the ZINC set, of the 14k PDB ligands and every
// structure of ../shared/testdata/pdb (through the PDB reader) is written as
// JSON (with styles) and read back; the molecule read back must agree with
// the source on canonical stereo SMILES, coordinates to the written
// precision, residues, ANISOU, groups, SD data and styles. Prints the count
// of records and of differences per set, with the first few differences.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_data.h"
#include "chem/dispatch/json_round_trip.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace {

using namespace KxChem;

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

constexpr unsigned kWithStyles = 0x4397 | KxOFlavor::JSON::Styles;

struct Written {
  std::string sd, json;
  double sdSeconds = 0, jsonSeconds = 0;
  size_t records = 0;
};

Written WriteBoth(const std::string& sdText) {
  Written w;
  kxmolistream in;
  in.openstring(sdText);
  in.SetFormat(KxFormat::SDF);
  kxmolostream sd, json;
  sd.openstring(false);
  sd.SetFormat(KxFormat::SDF);
  json.openstring(false);
  json.SetFormat(KxFormat::JSON);
  for (;;) {
    KxGraphMol mol;
    if (!KxReadMolecule(in, *mol)) break;
    ++w.records;
    double t = ThreadSeconds();
    KxWriteConstMolCopy(sd, *mol);
    w.sdSeconds += ThreadSeconds() - t;
    t = ThreadSeconds();
    KxWriteConstMolCopy(json, *mol);
    w.jsonSeconds += ThreadSeconds() - t;
  }
  sd.GetString(w.sd);
  json.GetString(w.json);
  return w;
}

// Best-of-three thread CPU seconds to read every record of `text`.
double ReadSeconds(const std::string& text, unsigned format, size_t& n) {
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    const double t = ThreadSeconds();
    kxmolistream in;
    in.openstring(text);
    in.SetFormat(format);
    n = 0;
    for (;;) {
      KxGraphMol mol;
      if (!KxReadMolecule(in, *mol)) break;
      ++n;
    }
    best = std::min(best, ThreadSeconds() - t);
  }
  return best;
}

struct Check {
  size_t records = 0;
  size_t differ = 0;
  size_t lost = 0;
};

// Source records one at a time, each written as JSON and read back.
void CheckStream(kxmolistream& in, const std::string& name, Check& c) {
  for (;;) {
    KxGraphMol mol;
    if (!KxReadMolecule(in, *mol)) break;
    ++c.records;
    const std::vector<KxGraphMol> one{mol};
    const auto back = jsontest::ReadText(jsontest::WriteJSON(one, kWithStyles), KxFormat::JSON);
    if (back.size() != 1) {
      if (++c.lost <= 3) std::printf("  %s record %zu (%s): not read back\n", name.c_str(), c.records, mol->GetTitle());
      continue;
    }
    const std::string d = jsontest::Difference(*mol, *back[0]);
    if (!d.empty() && ++c.differ <= 5)
      std::printf("  %s record %zu (%s): %s\n", name.c_str(), c.records, mol->GetTitle(), d.c_str());
  }
}

void Report(const char* set, const Check& c) {
  std::printf("round trip %-16s %7zu records, %zu differ, %zu not read back\n", set, c.records, c.differ, c.lost);
}

}  // namespace

int main(int argc, char** argv) {
  bool checks = true, rates = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check-only") == 0) rates = false;
    if (std::strcmp(argv[i], "--rate-only") == 0) checks = false;
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const std::string zinc = kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz");
  if (rates) {
    const Written w = WriteBoth(zinc);
    size_t nSd = 0, nJson = 0;
    const double sdRead = ReadSeconds(w.sd, KxFormat::SDF, nSd);
    const double jsonRead = ReadSeconds(w.json, KxFormat::JSON, nJson);
    std::printf("records         %zu (SD text %zu bytes, JSON text %zu bytes)\n", w.records, w.sd.size(),
                w.json.size());
    std::printf("write SD        %.0f molecules/s\n", w.records / w.sdSeconds);
    std::printf("write JSON      %.0f molecules/s (%.2f of SD)\n", w.records / w.jsonSeconds,
                w.sdSeconds / w.jsonSeconds);
    std::printf("read SD         %.0f molecules/s (%zu read)\n", nSd / sdRead, nSd);
    std::printf("read JSON       %.0f molecules/s (%zu read, %.2f of SD)\n", nJson / jsonRead, nJson,
                (nJson / jsonRead) / (nSd / sdRead));
  }
  if (!checks) return 0;

  Check z, l, p;
  {
    kxmolistream in;
    in.openstring(zinc);
    in.SetFormat(KxFormat::SDF);
    CheckStream(in, "zinc50k", z);
  }
  Report("zinc50k_2d", z);
  {
    const std::string ligands = kxbench::ReadBenchDataGz("rcsb_ligands_14k.sdf.gz");
    kxmolistream in;
    in.openstring(ligands);
    in.SetFormat(KxFormat::SDF);
    CheckStream(in, "ligands14k", l);
  }
  Report("ligands_14k", l);
  const char* data = std::getenv("KX_BENCH_DATA");
  const std::string pdbDir = std::string(data ? data : KX_DEFAULT_BENCH_DATA) + "/../testdata/pdb";
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(pdbDir)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) {
    kxmolistream in;
    if (!in.open(f.c_str())) continue;
    CheckStream(in, std::filesystem::path(f).filename().string(), p);
  }
  Report("testdata/pdb", p);
  return z.differ + l.differ + p.differ + z.lost + l.lost + p.lost == 0 ? 0 : 1;
}
