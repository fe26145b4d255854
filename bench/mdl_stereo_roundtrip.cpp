// Stereo through an SD write and read: every record of the given files (by
// default the 2D and 3D PDB ligand sets and the first 5,000 ZINC records)
// is read, written and read again, with its marks as read and with marks
// drawn afresh from its atom stereo; records whose stereo changes are
// counted and the first ones named.
#include <cstdio>
#include <cstring>
#include <string>

#include "chem/dispatch/mdl_stereo_roundtrip.h"
#include "chem/molecule/sd_data.h"
#include "chem/smiles/smiles_writer.h"
#include "system/error_handler.h"

namespace {

// The stereo read from the wedges of each record against the record's
// ISOMERIC_SMILES field (written by the toolkit that drew the wedges), both
// compared as our canonical SMILES: once without stereo, to set apart records
// whose graphs already differ, and once with it.
void CompareWithIsomericSmiles(const std::string& path) {
  using namespace KxChem;
  kxmolistream in;
  if (!in.open(path.c_str())) return;
  const unsigned plain = KxSmilesFlavor::Isotopes | KxSmilesFlavor::Canonical;
  const unsigned stereo = plain | KxSmilesFlavor::AtomStereo | KxSmilesFlavor::BondStereo;
  size_t records = 0, withField = 0, unparsed = 0, graphDiffers = 0, compared = 0, withStereo = 0, differ = 0;
  size_t bondOnly = 0, atomOnly = 0;
  std::vector<std::string> examples;
  KxMol holder(1), ref(1);
  KxMolBase& mol = *holder;  // one molecule per record, its SD data on the molecule
  while (KxReadMolecule(in, mol)) {
    ++records;
    std::string field;
    const std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(mol));
    for (; it && it->IsValid(); it->Next())
      if (it->CurrentPtr()->tag == "ISOMERIC_SMILES") field = it->CurrentPtr()->value;
    if (field.empty()) continue;
    ++withField;
    if (!KxSmilesToMol(*ref, field)) {
      ++unparsed;
      continue;
    }
    if (KxGenerateSmiles(mol, plain) != KxGenerateSmiles(*ref, plain)) {
      ++graphDiffers;
      continue;
    }
    ++compared;
    const std::string ours = KxGenerateSmiles(mol, stereo), theirs = KxGenerateSmiles(*ref, stereo);
    if (ours.find_first_of("@/\\") != std::string::npos || theirs.find_first_of("@/\\") != std::string::npos)
      ++withStereo;
    if (ours == theirs) continue;
    ++differ;
    auto strip = [](std::string t, const char* drop) {
      std::string o;
      for (char c : t)
        if (!std::strchr(drop, c)) o += c;
      return o;
    };
    // Bond marks only, or tetrahedral marks only: which kind of stereo differs.
    if (strip(ours, "/\\") == strip(theirs, "/\\")) ++bondOnly;
    else if (strip(ours, "@") == strip(theirs, "@")) ++atomOnly;
    if (examples.size() < 15) examples.push_back(std::string(mol.GetTitle()) + "  " + ours + "  " + theirs);
  }
  std::printf("%s: %zu records, %zu with ISOMERIC_SMILES, %zu not parsed, %zu differ without stereo; "
              "%zu compared (%zu with stereo), %zu differ in stereo (%zu in double-bond marks only, %zu in "
              "tetrahedral marks only)\n",
              path.c_str(), records, withField, unparsed, graphDiffers, compared, withStereo, differ, bondOnly, atomOnly);
  for (const std::string& e : examples) std::printf("  %s\n", e.c_str());
}

}  // namespace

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
  if (argc == 1) CompareWithIsomericSmiles(data + "/rcsb_ligands_2d.sdf.gz");
  return status;
}
