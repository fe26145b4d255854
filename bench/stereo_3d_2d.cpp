// Stereo from 3D coordinates against stereo from wedges: the PDB ligands of
// rcsb_ligands_14k.sdf.gz (3D, read without parity) and of
// rcsb_ligands_2d.sdf.gz (2D drawings with wedges), paired by title, each
// compared by canonical stereo SMILES. Pairs whose graphs already differ
// without stereo are set apart; the rest that differ in stereo are counted
// by kind (tetrahedral or double-bond marks) and the first ones printed.
// Exits 1 when a pair of the same graph differs in stereo.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/molecule/mc_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace {

using namespace KxChem;

constexpr unsigned kPlain = KxSmilesFlavor::Isotopes | KxSmilesFlavor::Canonical;
constexpr unsigned kStereo = kPlain | KxSmilesFlavor::AtomStereo | KxSmilesFlavor::BondStereo;

struct Record {
  std::string plain, stereo;
};

std::map<std::string, Record> ReadAll(const std::string& path) {
  std::map<std::string, Record> out;
  kxmolistream in;
  if (!in.open(path.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return out;
  }
  KxMol holder(1);
  KxMolBase& mol = *holder;
  while (KxReadMolecule(in, mol)) {
    // as the SMILES writer does for a 3D molecule
    KxPerceiveStereoFrom3D(mol, false, "stereo_3d_2d");
    out[mol.GetTitle()] = {KxGenerateSmiles(mol, kPlain), KxGenerateSmiles(mol, kStereo)};
  }
  return out;
}

std::string Strip(const std::string& t, const char* drop) {
  std::string o;
  for (char c : t)
    if (!std::strchr(drop, c)) o += c;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const std::string data = argc > 1 ? argv[1] : KX_DEFAULT_BENCH_DATA;
  const auto threeD = ReadAll(data + "/rcsb_ligands_14k.sdf.gz");
  const auto twoD = ReadAll(data + "/rcsb_ligands_2d.sdf.gz");
  size_t paired = 0, graphDiffers = 0, withStereo = 0, differ = 0, atomOnly = 0, bondOnly = 0, shown = 0;
  for (const auto& [title, a] : threeD) {
    const auto it = twoD.find(title);
    if (it == twoD.end()) continue;
    ++paired;
    const Record& b = it->second;
    if (a.plain != b.plain) {
      ++graphDiffers;
      continue;
    }
    if (a.stereo.find_first_of("@/\\") != std::string::npos || b.stereo.find_first_of("@/\\") != std::string::npos)
      ++withStereo;
    if (a.stereo == b.stereo) continue;
    ++differ;
    if (Strip(a.stereo, "/\\") == Strip(b.stereo, "/\\")) ++bondOnly;
    else if (Strip(a.stereo, "@") == Strip(b.stereo, "@")) ++atomOnly;
    if (shown++ < 20) std::printf("  %s  3D %s  2D %s\n", title.c_str(), a.stereo.c_str(), b.stereo.c_str());
  }
  std::printf("%zu 3D records, %zu 2D records, %zu paired by title, %zu differ without stereo; of the rest %zu "
              "with stereo, %zu differ in stereo (%zu in tetrahedral marks only, %zu in double-bond marks only)\n",
              threeD.size(), twoD.size(), paired, graphDiffers, withStereo, differ, atomOnly, bondOnly);
  return differ == 0 ? 0 : 1;
}
