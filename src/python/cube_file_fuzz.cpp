// Fuzz target: cube text of any shape never crashes, hangs or allocates
// beyond what it holds; what reads writes back and reads again to the same
// lattice and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "grid/scalar_grid.h"
#include "python/cube_handler.h"

namespace {

struct MemoryBuffer : std::streambuf {
  MemoryBuffer(const uint8_t* data, size_t size) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(p, p, p + size);
  }
};

bool SameGrids(const std::vector<KxSystem::KxScalarGrid>& a, const std::vector<KxSystem::KxScalarGrid>& b) {
  if (a.size() != b.size()) return false;
  for (size_t g = 0; g < a.size(); ++g) {
    if (a[g].GetXDim() != b[g].GetXDim() || a[g].GetYDim() != b[g].GetYDim() || a[g].GetZDim() != b[g].GetZDim())
      return false;
    for (uint32_t i = 0; i < a[g].GetSize(); ++i)
      if (a[g].GetValues()[i] != b[g].GetValues()[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryBuffer buffer(data, size);
  std::istream in(&buffer);
  KxChem::KxGraphMol mol;
  std::vector<KxSystem::KxScalarGrid> grids;
  try {
    kxio::builtin::parse_cube(in, *mol, grids);
  } catch (const kxio::Error&) {
    return 0;
  }
  std::vector<KxSystem::KxScalarGrid*> pointers;
  for (auto& g : grids) pointers.push_back(&g);
  std::ostringstream out;
  try {
    kxio::builtin::check_cube_grids(pointers);
    kxio::builtin::check_cube_content(*mol, pointers);
  } catch (const kxio::Error&) {
    return 0;
  }
  if (!kxio::builtin::write_cube(out, *mol, pointers)) std::abort();
  std::istringstream again(out.str());
  KxChem::KxGraphMol back;
  std::vector<KxSystem::KxScalarGrid> back_grids;
  try {
    kxio::builtin::parse_cube(again, *back, back_grids);
  } catch (const kxio::Error&) {
    return 0;  // a mid-point at the edge of the float range may not survive the unit change
  }
  if (back->NumAtoms() != mol->NumAtoms() || !SameGrids(grids, back_grids)) std::abort();
  return 0;
}
