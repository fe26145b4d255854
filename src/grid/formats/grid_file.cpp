#include "grid/formats/grid_file.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "grid/formats/ascii_grid.h"
#include "grid/formats/ccp4_map.h"
#include "grid/formats/grasp_phimap.h"
#include "grid/formats/grd_grid.h"
#include "grid/formats/xplor_map.h"
#include "grid/grid_convert.h"
#include "system/error_handler.h"

namespace KxSystem {

const char* KxGridFileTypeName(KxGridFileType type) {
  switch (type) {
    case KxGridFileType::GRASP: return "GRASP Grid";
    case KxGridFileType::GRD: return "Quorvel Grid";
    case KxGridFileType::CCP4: return "CCP4 Map";
    case KxGridFileType::XPLOR: return "XPLOR Map";
    case KxGridFileType::ASCII: return "Ascii Grid";
    default: return "UNDEFINED";
  }
}

namespace {

[[gnu::cold]] bool ReadProblem(const char* text) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", text);
  return false;
}

bool ReadGraspGrid(kxistream& in, KxZarbGrid& grid) {
  grid.Clear();
  if (!grid.SetDimensions(65, 65, 65)) return ReadProblem("Problem reading Grasp grid file");
  float scale = 0.0f, mid[3] = {0.0f, 0.0f, 0.0f};
  // A scale that gives no usable spacing fails the read like a short file.
  if (!KxReadGraspPhimap(in, grid.GetFloatGrids().GetValues(), scale, mid) || !grid.SetSpacing(1.0f / scale) ||
      !grid.SetMid(mid[0], mid[1], mid[2]))
    return ReadProblem("Problem reading Grasp grid file");
  return true;
}

bool WriteGraspGrid(kxostream& out, const KxZarbGrid& grid) {
  KxZarbGrid target;
  if (!target.SetMid(grid.GetXMid(), grid.GetYMid(), grid.GetZMid()) || !target.SetDimensions(65, 65, 65))
    return false;
  float s = grid.GetSpacing();
  const unsigned m = std::max(grid.GetXDim(), std::max(grid.GetYDim(), grid.GetZDim()));
  if (m > 65) s = (static_cast<float>(m) * s) * 0.015384615f;
  target.SetSpacing(s);
  KxInterpolateZarbGrid(target, grid);
  const float* values = target.GetFloatValues();
  if (!values) return false;
  const float mid[3] = {grid.GetXMid(), grid.GetYMid(), grid.GetZMid()};
  return KxWriteGraspPhimap(out, values, 1.0f / target.GetSpacing(), mid);
}

// A cell far from orthogonal (one edge step much longer than another, or
// nearly flat angles) regularises onto a box of many more points than the
// map has; past this bound the file is refused as if memory had run out.
bool RegularisedSizeAcceptable(const KxSkewGrid& skew) {
  if (skew.IsRegular()) return true;
  const KxZarbGrid& zarb = skew.GetZarbGrid();
  float mid[3], extent[3];
  if (!KxGetZarbGridBox(zarb, mid, extent)) return true;  // the regularisation fails on its own
  // The dimensions the regularisation itself will take: with a tiny spacing
  // even a zero extent gives hundreds of points per axis.
  double points = 1.0;
  for (float e : extent) {
    unsigned dim = 0;
    if (!KxDimensionFromExtent(dim, e, zarb.GetSpacing())) return true;  // refused there
    points *= dim;
  }
  return points <= 27.0 * zarb.GetSize() + 1048576.0;
}

}  // namespace

bool KxReadGridFile(kxistream& in, KxZarbGrid& grid, KxGridFileType type) {
  switch (type) {
    case KxGridFileType::GRASP: return ReadGraspGrid(in, grid);
    case KxGridFileType::GRD:
      return KxReadGRDGrid(in, grid) || ReadProblem("Problem reading GRD grid file");
    case KxGridFileType::CCP4:
      return KxReadCCP4Map(in, grid) || ReadProblem("Problem reading CCP4 grid file");
    case KxGridFileType::XPLOR:
      return KxReadXPLORMap(in, grid) || ReadProblem("Problem reading XPLOR grid file");
    case KxGridFileType::ASCII:
      return KxReadAsciiGrid(in, grid) || ReadProblem("Problem reading Ascii grid file");
    default:
      // The type may come from stored data: a warning, never the end of the process.
      return ReadProblem("File does not contain a readable grid file");
  }
}

bool KxWriteGridFile(kxostream& out, const KxZarbGrid& grid, KxGridFileType type) {
  switch (type) {
    case KxGridFileType::GRASP: return WriteGraspGrid(out, grid);
    case KxGridFileType::GRD: return KxWriteGRDGrid(out, grid);
    case KxGridFileType::CCP4: return KxWriteCCP4FromZarbGrid(out, grid);
    case KxGridFileType::ASCII: return KxWriteAsciiGrid(out, grid);
    default:
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Error: %s is not a writeable grid file format",
                              KxGridFileTypeName(type));
      return false;
  }
}

bool KxReadSkewGridFile(kxistream& in, KxSkewGrid& grid, KxGridFileType type) {
  try {
    return KxReadGridFile(in, grid.GetZarbGrid(), type);
  } catch (const std::bad_alloc&) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to allocate enough memory to read KxSkewGrid.");
    return false;
  }
}

bool KxReadScalarGridFile(kxistream& in, KxScalarGrid& grid, KxGridFileType type) {
  try {
    KxSkewGrid skew;
    if (!KxReadSkewGridFile(in, skew, type)) return false;
    if (!RegularisedSizeAcceptable(skew)) throw std::bad_alloc();
    const bool ok = KxSkewGridToScalarGrid(grid, skew, 0.0f);
    // The reader keeps what it found in the file (CCP4 statistics) on the
    // Zarb grid, whose items the conversion does not reach.
    grid.AppendData(skew.GetZarbGrid());
    return ok;
  } catch (const std::bad_alloc&) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to allocate enough memory to read KxScalarGrid.");
    return false;
  }
}

bool KxWriteSkewGridFile(kxostream& out, const KxSkewGrid& grid, KxGridFileType type) {
  return KxWriteGridFile(out, grid.GetZarbGrid(), type);
}

bool KxWriteScalarGridFile(kxostream& out, const KxScalarGrid& grid, KxGridFileType type) {
  if (type == KxGridFileType::CCP4) return KxWriteCCP4FromScalarGrid(out, grid);
  const KxSkewGrid skew(grid);
  return KxWriteGridFile(out, skew.GetZarbGrid(), type);
}

}  // namespace KxSystem
