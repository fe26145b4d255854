// Prints, for CIF files of 50 to 400 blocks, the seconds to read every
// block plain and through gzip. Each block repeats a tag ahead of a 100 KB
// value ("repeat"), so that the block cutter ends it there and the next read
// starts behind the cut; "control" gives the second tag another name. The
// time must grow linearly with the blocks for both shapes and both
// encodings: a cut that sends a gzip stream back to its start makes it grow
// quadratically.
//
//   kx_cif_block_cut [DIR] [BLOCKS...]   (DIR defaults to /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace {

std::string Blocks(int blocks, const char* second) {
  const std::string value(100000, 'a');
  std::string text;
  for (int k = 0; k < blocks; ++k)
    text += "data_b" + std::to_string(k) + "\n_x 1\n" + second + " '" + value + "'\n";
  return text;
}

bool Write(const std::string& path, const std::string& text) {
  KxChem::kxmolostream out;
  if (!out.open(path.c_str())) return false;
  out.GetStream().write(text.data(), text.size());
  out.close();
  return true;
}

// Best of three reads of every record: seconds, and the records that gave a
// molecule.
double Read(const std::string& path, unsigned long& read) {
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    const auto start = std::chrono::steady_clock::now();
    KxChem::kxmolistream in;
    if (!in.open(path.c_str())) return -1;
    read = 0;
    for (int guard = 0; guard < 1000000 && KxChem::KxMolIStreamHasData(in); ++guard) {
      KxChem::KxGraphMol mol;
      if (KxChem::KxReadMolecule(in, *mol)) ++read;
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {50, 100, 200, 400};
  // Every failed block warns: the figures are about time.
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  std::printf("%-8s %7s %10s %10s %8s\n", "shape", "blocks", "plain s", "gzip s", "records");
  for (const char* shape : {"repeat", "control"}) {
    for (const int blocks : sizes) {
      const std::string text = Blocks(blocks, shape[0] == 'r' ? "_x" : "_y");
      const std::string plain = dir + "/kx_cif_block_cut_" + shape + std::to_string(blocks) + ".cif";
      if (!Write(plain, text) || !Write(plain + ".gz", text)) return 1;
      unsigned long plainRead = 0, gzipRead = 0;
      const double plainSeconds = Read(plain, plainRead);
      const double gzipSeconds = Read(plain + ".gz", gzipRead);
      std::printf("%-8s %7d %10.3f %10.3f %8lu%s\n", shape, blocks, plainSeconds, gzipSeconds, gzipRead,
                  plainRead == gzipRead ? "" : " (plain differs)");
      std::remove(plain.c_str());
      std::remove((plain + ".gz").c_str());
    }
  }
  return 0;
}
