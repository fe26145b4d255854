// Damaged copies of SD records read through the read dispatch: how many
// chunks are lost without a warning, how many intact records next to damaged
// ones are lost, and how many accepted molecules change on an SD round trip
// (all three must be 0).
//
//   kx_sd_damage [--data=DIR] [--records=N] [--seed=S]
//       takes N records (default 2,000) spread evenly over each of
//       zinc50k_2d.sdf.gz and rcsb_ligands_14k.sdf.gz in DIR (default
//       $KX_BENCH_DATA or the configured folder), damages about one in three
//       (byte ranges cut, lines deleted or swapped, counts spoiled, stray
//       bytes, files cut short) in files of 20 records, reads them and prints
//       the tallies; exits 1 when a count that must be 0 is not.  --dump=DIR
//       saves the first damaged files behind a nonzero count.
//   kx_sd_damage --replay=FILE
//       reads one SD file so and prints where each record ends and its outcome.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chem/dispatch/sd_damage_check.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "system/file_stream.h"

namespace {

std::string Unpack(const std::string& path) {
  std::string packed, plain;
  KxPlatform::kxifstream f(path.c_str());
  f >> packed;
  if (!KxPlatform::KxDecompressBuffer(plain, packed.data(), packed.size(), "gz")) return {};
  return plain;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("KX_BENCH_DATA");
  std::string dir = env ? env : KX_DEFAULT_BENCH_DATA;
  size_t wanted = 2000;
  uint32_t seed = 20261214;
  std::string dump;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0) dir = argv[i] + 7;
    if (std::strncmp(argv[i], "--records=", 10) == 0) wanted = std::strtoul(argv[i] + 10, nullptr, 10);
    if (std::strncmp(argv[i], "--dump=", 7) == 0) dump = argv[i] + 7;
    if (std::strncmp(argv[i], "--seed=", 7) == 0) seed = static_cast<uint32_t>(std::strtoul(argv[i] + 7, nullptr, 10));
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--replay=", 9) != 0) continue;
    // One SD file read as the check reads it: where each record ends and
    // what it gave (the warnings go to standard error).
    std::string text;
    KxPlatform::kxifstream f(argv[i] + 9);
    f >> text;
    KxChem::sddamage::detail::ReadRecords(
        text, [](uint64_t end, KxChem::KxMolBase& mol) { std::printf("%8llu molecule %s\n", static_cast<unsigned long long>(end), mol.GetTitle()); },
        [](uint64_t end, bool warned) { std::printf("%8llu %s\n", static_cast<unsigned long long>(end), warned ? "warned" : "silent failure"); });
    return 0;
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  bool clean = true;
  for (const char* name : {"zinc50k_2d.sdf.gz", "rcsb_ligands_14k.sdf.gz"}) {
    const std::vector<std::string> all = KxChem::sddamage::SplitRecords(Unpack(dir + "/" + name));
    if (all.empty()) {
      std::fprintf(stderr, "cannot read %s/%s\n", dir.c_str(), name);
      return 2;
    }
    std::vector<std::string> records;
    const size_t n = std::min(wanted, all.size());
    for (size_t k = 0; k < n; ++k) records.push_back(all[k * all.size() / n]);
    const KxChem::sddamage::Tally t = KxChem::sddamage::Check(records, seed);
    std::printf("%s: %zu records in %zu files, %zu chunks damaged\n", name, records.size(), t.files, t.damaged);
    std::printf("  molecules read            %zu (%zu from damaged chunks)\n", t.molecules, t.fromDamaged);
    std::printf("  chunks warned             %zu\n", t.warned);
    std::printf("  chunks lost, no warning   %zu\n", t.lostSilently);
    std::printf("  intact records lost       %zu\n", t.neighboursLost);
    std::printf("  changed on SD round trip  %zu\n", t.roundTripChanged);
    for (const std::string& e : t.examples) std::printf("---- %s", e.c_str());
    for (size_t k = 0; !dump.empty() && k < t.samples.size(); ++k) {
      KxPlatform::kxofstream o((dump + "/" + name + "." + std::to_string(k) + ".sdf").c_str());
      o.write(t.samples[k]);
    }
    clean = clean && t.lostSilently == 0 && t.neighboursLost == 0 && t.roundTripChanged == 0;
  }
  return clean ? 0 : 1;
}
