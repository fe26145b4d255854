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

// The formal charges that the first block of an mmCIF file (`text`, else
// the file at `path`) states, read with gemmi's CIF parser: for each atom
// site of the first model (first alternate location) with a value of
// _atom_site.pdbx_formal_charge, that value; for one with "?", "." or no
// column, the _chem_comp_atom.charge of its component atom where that has a
// value, but 0 for atom names that some atom site of the component states a
// charge for (a writer that gives charges site by site leaves the uncharged
// sites null). A block without atom sites states the
// charges of its component atoms (of ids that name one atom), given with
// number kComponentAtom. Zeros are statements too.
constexpr int kComponentAtom = -2147483647 - 1;
bool GemmiStatedCharges(const std::string& path, const std::string* text, std::vector<GemmiAtom>& out,
                        std::string& error);

}  // namespace kxtest
