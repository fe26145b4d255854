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
#include "chem/molecule/mc_mol.h"
#include "chem/perception/chirality.h"
#include "chem/perception/stereo_3d.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace {

using namespace KxChem;

constexpr unsigned kPlain = KxSmilesFlavor::Isotopes | KxSmilesFlavor::Canonical;
constexpr unsigned kStereo = kPlain | KxSmilesFlavor::AtomStereo | KxSmilesFlavor::BondStereo;

struct Record {
  std::string plain, stereo;
  bool flat = false;  // a 3D centre too flat to read (warned and left unassigned)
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
    bool flat = false;
    if (mol.GetDimension() == 3) {
      KxPerceiveChirality(mol, false);
      Kx3DToBondStereo(mol, nullptr);
      flat = !Kx3DToAtomStereo(mol);
    }
    out[mol.GetTitle()] = {KxGenerateSmiles(mol, kPlain), KxGenerateSmiles(mol, kStereo), flat};
  }
  return out;
}

// Nitrogen centres written plain: "[N@@H+]" as "[NH+]", "[N@]" as "N".
std::string PlainNitrogen(const std::string& t) {
  std::string o;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t.compare(i, 2, "[N") == 0 && i + 2 < t.size() && t[i + 2] == '@') {
      size_t j = i + 2;
      while (j < t.size() && t[j] == '@') ++j;
      if (t[j] == ']') {
        o += 'N';
        i = j;
      } else {
        o += "[N";
        i = j - 1;
      }
      continue;
    }
    o += t[i];
  }
  return o;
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
  // [--list] [DATA_DIR]: --list prints every pair that differs
  bool list = false;
  std::string data = KX_DEFAULT_BENCH_DATA;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) list = true;
    else data = argv[i];
  }
  const auto threeD = ReadAll(data + "/rcsb_ligands_14k.sdf.gz");
  const auto twoD = ReadAll(data + "/rcsb_ligands_2d.sdf.gz");
  size_t paired = 0, graphDiffers = 0, withStereo = 0, differ = 0, atomOnly = 0, bondOnly = 0, shown = 0;
  size_t nitrogenOnly = 0, flat = 0, ezOnly = 0, other = 0;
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
    const char* why = "other";
    if (PlainNitrogen(a.stereo) == PlainNitrogen(b.stereo)) ++nitrogenOnly, why = "nitrogen";
    else if (a.flat) ++flat, why = "flat";
    else if (Strip(a.stereo, "/\\") == Strip(b.stereo, "/\\")) ++ezOnly, why = "E/Z";
    else ++other;
    if (list || shown++ < 20)
      std::printf("  %s  %s  3D %s  2D %s\n", why, title.c_str(), a.stereo.c_str(), b.stereo.c_str());
  }
  std::printf("%zu 3D records, %zu 2D records, %zu paired by title, %zu differ without stereo; of the rest %zu "
              "with stereo, %zu differ in stereo (%zu in tetrahedral marks only, %zu in double-bond marks only)\n",
              threeD.size(), twoD.size(), paired, graphDiffers, withStereo, differ, atomOnly, bondOnly);
  // Why, first reason that applies: nitrogen centres the 3D pyramid gives
  // and the drawing does not mark; a 3D centre too flat to read; E/Z only
  // (crystal torsions between the cis and trans limits, or a drawing of the
  // other isomer); anything else.
  std::printf("of those: %zu differ only in nitrogen centres, %zu have a 3D centre too flat to read, %zu differ "
              "only in E/Z, %zu other\n",
              nitrogenOnly, flat, ezOnly, other);
  return differ == 0 ? 0 : 1;
}
