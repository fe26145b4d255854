// Stereo through an SD write and read: every record of the given files (by
// default the 2D and 3D PDB ligand sets and the first 5,000 ZINC records)
// is read, written and read again, with its marks as read and with marks
// drawn afresh from its atom stereo; records whose stereo changes are
// counted and the first ones named.
#include <cstdio>
#include <string>

#include "chem/formats/mdl/mdl_stereo_roundtrip.h"
#include "system/error_handler.h"

int main(int argc, char** argv) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const std::string data = KX_DEFAULT_BENCH_DATA;
  std::vector<std::pair<std::string, size_t>> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i], SIZE_MAX);
  if (files.empty())
    files = {{data + "/rcsb_ligands_2d.sdf.gz", SIZE_MAX},
             {data + "/zinc50k_2d.sdf.gz", 5000},
             {data + "/rcsb_ligands_14k.sdf.gz", SIZE_MAX}};
  int status = 0;
  for (const auto& [path, limit] : files) {
    const KxChem::mdltest::StereoRoundTrip r = KxChem::mdltest::CheckStereoRoundTrip(path, limit);
    std::printf("%s: %zu records, %zu with stereo (%zu centres, %zu stereo bonds); changed: %zu as read, %zu redrawn\n",
                path.c_str(), r.records, r.withStereo, r.centres, r.bondStereo, r.differAsRead, r.differRedrawn);
    for (const std::string& title : r.examples) std::printf("  %s\n", title.c_str());
    if (r.differAsRead || r.differRedrawn) status = 1;
  }
  return status;
}
