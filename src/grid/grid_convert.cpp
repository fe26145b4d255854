#include "grid/grid_convert.h"

#include <string>

namespace KxSystem {

bool KxSkewGridToScalarGrid(KxScalarGrid& out, const KxSkewGrid& in, float spacing) {
  const KxZarbGrid& zarb = in.GetZarbGrid();
  const unsigned type = zarb.GetGridType();
  bool ok = true;
  if (in.IsRegular()) {
    out = zarb.GetFloatGrids().GetGrid(0);
    out.SetTitle(zarb.GetTitle());
  } else {
    KxZarbGrid regular;
    ok = KxRegularizeZarbGrid(regular, zarb, spacing);
    out = regular.GetFloatGrids().GetGrid(0);
    out.SetTitle(regular.GetTitle());
  }
  // The views carry the title of their last rebuild, which a title set
  // afterwards has not reached: it is taken from the grid itself above.
  out.UpdateData(in);
  out.SetGridType(type);
  return ok;
}

bool KxInterpolateScalarGrid(KxScalarGrid& target, const KxScalarGrid& source) {
  const unsigned type = source.GetGridType();
  const std::string title = target.GetTitle();
  const KxZarbGrid from(source);
  KxZarbGrid onto(target);
  KxInterpolateZarbGrid(onto, from);
  target = onto.GetFloatGrids().GetGrid(0);
  target.SetTitle(title);
  target.SetGridType(type);
  target.UpdateData(source);
  return true;
}

}  // namespace KxSystem
