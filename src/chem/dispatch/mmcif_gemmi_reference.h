#pragma once
// What gemmi's own structure reader makes of a coordinate file, as plain
// data for the mmCIF tests to compare with. Valid C++17: its source includes
// gemmi and is compiled as C++17.
#include <string>
#include <vector>

namespace kxtest {

struct GemmiAtom {
  std::string chain, residue, name;
  int number = 0;
  char icode = ' ';
  char altloc = '\0';
  int charge = 0;  // the file's formal charge, 0 where none is given
  double x = 0, y = 0, z = 0;
};

// One connection with both partners found in the first model.
struct GemmiConnection {
  int type = 0;  // 0 covalent, 1 disulfide, 2 hydrogen bond, 3 metal, 4 other
  GemmiAtom partner[2];
};

struct GemmiStructure {
  std::vector<std::vector<GemmiAtom>> models;
  std::vector<GemmiConnection> connections;
};

// gemmi::read_structure_gz of `path`; false with `error` when it throws.
bool GemmiReadStructure(const std::string& path, GemmiStructure& out, std::string& error);

}  // namespace kxtest
