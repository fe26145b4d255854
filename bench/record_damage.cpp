// Damaged copies of records of every multi-record format read through the
// read dispatch: how many records are lost without a warning, how many
// intact records next to damaged ones are lost, and (SD) how many accepted
// molecules change on an SD round trip.
//
//   kx_record_damage [--data=DIR] [--records=N] [--seed=S] [--format=NAME]...
//       takes N molecules (default 1,000) spread evenly over each of
//       zinc50k_2d.sdf.gz and rcsb_ligands_14k.sdf.gz in DIR (default
//       $KX_BENCH_DATA or the configured folder), writes them as records of
//       each format (FASTA records are made-up peptides), damages about one
//       in three (byte ranges cut, lines deleted, swapped or duplicated,
//       counts spoiled, stray bytes, files cut short) in files of 20 records
//       (small-molecule CIF records are the blocks of the shared test files),
//       reads them and prints the tallies per format; exits 1 when a count
//       that must be 0 is not (the binary formats framed by length alone,
//       .kxb and .kxz, are reported only). --format picks formats by name
//       (sdf, smi, csv, pdb, mol2, xyz, fasta, mmcif, cif, cdx, mmod, kxb,
//       kxz); --dump=DIR saves the first damaged files behind a nonzero count.
//   kx_record_damage --replay=FILE --format=NAME
//       reads one file so and prints where each record ends and its outcome.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/record_damage_check.h"
#include "chem/dispatch/sd_damage_check.h"
#include "chem/streams/format_table.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "system/file_stream.h"

namespace {

using namespace KxChem;
using recorddamage::Framing;
using recorddamage::Rule;

struct Format {
  const char* name;
  Rule rule;
  bool mustHold;  // the counts must be 0
};

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"sdf", sddamage::Rule(), true},
      {"smi", {KxFormat::SMI, Framing::OneLine}, true},
      {"csv", {KxFormat::CSV, Framing::OneLine, "", -1, 0, "SMILES,TITLE\n"}, true},
      {"pdb", {KxFormat::PDB, Framing::Terminator, "END"}, true},
      {"mol2", {KxFormat::MOL2, Framing::StartLine, "@<TRIPOS>MOLECULE", 2, 0}, true},
      {"xyz", {KxFormat::XYZ, Framing::CountLine, "", 0, 0, "", false, true}, true},
      {"fasta", {KxFormat::FASTA, Framing::StartLine, ">"}, true},
      {"mmcif", {KxFormat::MMCIF, Framing::StartLine, "data_", -1, 0, "", false, true}, true},
      {"cif", {KxFormat::CIF, Framing::StartLine, "data_", -1, 0, "", false, true}, true},
      {"cdx", {KxFormat::CDX, Framing::Binary, "VjCD"}, true},
      {"mmod", {KxFormat::MMOD, Framing::HeaderLine, "", 0, 6, "", false, true}, true},
      {"kxb", {KxFormat::KXB, Framing::Binary}, false},
      {"kxz", {KxFormat::KXZ, Framing::Binary}, false},
  };
  return formats;
}

std::string Unpack(const std::string& path) {
  std::string packed, plain;
  KxPlatform::kxifstream f(path.c_str());
  f >> packed;
  if (!KxPlatform::KxDecompressBuffer(plain, packed.data(), packed.size(), "gz")) return {};
  return plain;
}

// Peptide records: the format has no writer of molecules from other files.
std::vector<std::string> Peptides(size_t n, uint32_t seed) {
  static const char kLetters[] = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string rec = ">pep" + std::to_string(i) + " made up\n";
    const size_t length = std::uniform_int_distribution<size_t>(4, 90)(rng);
    for (size_t k = 0; k < length; ++k) {
      rec += kLetters[std::uniform_int_distribution<int>(0, 19)(rng)];
      if (k % 60 == 59 || k + 1 == length) rec += '\n';
    }
    out.push_back(rec);
  }
  return out;
}

// Small-molecule CIF blocks: the writer needs crystal data, so the blocks of
// the shared test files (`dir`/../testdata/cif), taken in turn, make `n`
// records.
std::vector<std::string> CIFBlocks(const std::string& dir, size_t n) {
  std::vector<std::string> blocks;
  std::error_code ec;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/../testdata/cif", ec))
    if (e.path().extension() == ".cif") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::string text;
    KxPlatform::kxifstream f(path.string().c_str());
    f >> text;
    for (size_t at = text.find("data_"); at != std::string::npos;) {
      if (at != 0 && text[at - 1] != '\n') {
        at = text.find("data_", at + 5);
        continue;
      }
      size_t next = text.find("\ndata_", at);
      const size_t end = next == std::string::npos ? text.size() : next + 1;
      std::string block = text.substr(at, end - at);
      if (!block.empty() && block.back() != '\n') block += '\n';
      blocks.push_back(block);
      at = next == std::string::npos ? next : next + 1;
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; !blocks.empty() && i < n; ++i) out.push_back(blocks[i % blocks.size()]);
  return out;
}

// The records of `format` written from the SD records (those the writer
// refuses are left out).
std::vector<std::string> RecordsOf(const Format& f, const std::vector<std::string>& sd, uint32_t seed,
                                   const std::string& dir) {
  if (f.rule.format == KxFormat::SDF) return sd;
  if (f.rule.format == KxFormat::CIF) return CIFBlocks(dir, sd.size());
  if (f.rule.format == KxFormat::FASTA) return Peptides(sd.size(), seed);
  const unsigned int flavor = KxDefaultOFlavor(f.rule.format);
  std::vector<std::string> out;
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  for (const std::string& text : sd) {
    recorddamage::detail::ReadRecords(
        KxFormat::SDF, text,
        [&](uint64_t, KxMolBase& mol) {
          std::string rec = KxWriteMolToBuffer(f.rule.format, flavor, false, mol);
          // A CSV record is its row: the files share one header line.
          if (f.rule.format == KxFormat::CSV) rec.erase(0, rec.find('\n') + 1);
          if (rec.empty()) return;
          if (f.rule.framing != Framing::Binary && rec.back() != '\n') rec += '\n';
          out.push_back(std::move(rec));
        },
        [](uint64_t, bool) {});
  }
  return out;
}

const Format* Find(const char* name) {
  for (const Format& f : Formats())
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("KX_BENCH_DATA");
  std::string dir = env ? env : KX_DEFAULT_BENCH_DATA;
  size_t wanted = 1000;
  uint32_t seed = 20261214;
  std::string dump, replay;
  std::vector<const Format*> chosen;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0) dir = argv[i] + 7;
    if (std::strncmp(argv[i], "--records=", 10) == 0) wanted = std::strtoul(argv[i] + 10, nullptr, 10);
    if (std::strncmp(argv[i], "--dump=", 7) == 0) dump = argv[i] + 7;
    if (std::strncmp(argv[i], "--replay=", 9) == 0) replay = argv[i] + 9;
    if (std::strncmp(argv[i], "--seed=", 7) == 0) seed = static_cast<uint32_t>(std::strtoul(argv[i] + 7, nullptr, 10));
    if (std::strncmp(argv[i], "--format=", 9) == 0) {
      const Format* f = Find(argv[i] + 9);
      if (!f) {
        std::fprintf(stderr, "unknown format %s\n", argv[i] + 9);
        return 2;
      }
      chosen.push_back(f);
    }
  }
  if (chosen.empty())
    for (const Format& f : Formats()) chosen.push_back(&f);
  if (!replay.empty()) {
    // One file read as the check reads it: where each record ends and what
    // it gave (the warnings go to standard error).
    std::string text;
    KxPlatform::kxifstream f(replay.c_str());
    f >> text;
    recorddamage::detail::ReadRecords(
        chosen.front()->rule.format, text,
        [](uint64_t end, KxMolBase& mol) { std::printf("%8llu molecule %s\n", static_cast<unsigned long long>(end), mol.GetTitle()); },
        [](uint64_t end, bool warned) { std::printf("%8llu %s\n", static_cast<unsigned long long>(end), warned ? "warned" : "silent failure"); });
    return 0;
  }
  std::vector<std::string> sd;
  for (const char* name : {"zinc50k_2d.sdf.gz", "rcsb_ligands_14k.sdf.gz"}) {
    const std::vector<std::string> all = sddamage::SplitRecords(Unpack(dir + "/" + name));
    if (all.empty()) {
      std::fprintf(stderr, "cannot read %s/%s\n", dir.c_str(), name);
      return 2;
    }
    const size_t n = std::min(wanted, all.size());
    for (size_t k = 0; k < n; ++k) sd.push_back(all[k * all.size() / n]);
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  bool clean = true;
  std::printf("%-6s %8s %8s %9s %8s %11s %9s %10s\n", "format", "records", "damaged", "molecules", "warned",
              "lost silent", "intact lost", "round trip");
  for (const Format* f : chosen) {
    const std::vector<std::string> records = RecordsOf(*f, sd, seed, dir);
    const recorddamage::Tally t = recorddamage::Check(f->rule, records, seed);
    std::printf("%-6s %8zu %8zu %9zu %8zu %11zu %9zu %10zu%s\n", f->name, t.chunks, t.damaged, t.molecules, t.warned,
                t.lostSilently, t.neighboursLost, t.roundTripChanged, f->mustHold ? "" : "  (reported only)");
    for (const std::string& e : t.examples) std::fprintf(stderr, "---- %s: %s", f->name, e.c_str());
    for (size_t k = 0; !dump.empty() && k < t.samples.size(); ++k) {
      KxPlatform::kxofstream o((dump + "/" + f->name + "." + std::to_string(k) + "." + f->name).c_str());
      o.write(t.samples[k]);
    }
    if (f->mustHold) clean = clean && t.lostSilently == 0 && t.neighboursLost == 0 && t.roundTripChanged == 0;
  }
  return clean ? 0 : 1;
}
