"""Scalar grids: regular 3D grids of float values, x varying fastest."""
from . import _kxgrid
from ._proxy import Proxy


class KxScalarGrid(Proxy):
    """A grid of xdim x ydim x zdim float values.

    ``KxScalarGrid()`` is a 1 x 1 x 1 grid; ``KxScalarGrid(xdim, ydim, zdim,
    xmid, ymid, zmid, spacing, title="", values=None)`` sets the geometry and,
    when given, one value per point. ValueError for a spacing that is not a
    finite number above 0 or a mid-point that is not finite.
    """

    __swig_destroy__ = _kxgrid.delete_KxScalarGrid

    def __init__(self, *args, title="", values=None):
        if args:
            if len(args) == 7:
                args = args + (title, values)
            self.this = _kxgrid.new_KxScalarGrid(*args)
        else:
            self.this = _kxgrid.new_KxScalarGrid()

    def GetXDim(self): return _kxgrid.KxScalarGrid_GetXDim(self)
    def GetYDim(self): return _kxgrid.KxScalarGrid_GetYDim(self)
    def GetZDim(self): return _kxgrid.KxScalarGrid_GetZDim(self)
    def GetXMid(self): return _kxgrid.KxScalarGrid_GetXMid(self)
    def GetYMid(self): return _kxgrid.KxScalarGrid_GetYMid(self)
    def GetZMid(self): return _kxgrid.KxScalarGrid_GetZMid(self)
    def GetSpacing(self): return _kxgrid.KxScalarGrid_GetSpacing(self)
    def GetTitle(self): return _kxgrid.KxScalarGrid_GetTitle(self)
    def GetSize(self): return _kxgrid.KxScalarGrid_GetSize(self)
    def GetValues(self): return _kxgrid.KxScalarGrid_GetValues(self)
    def SetValues(self, values): return _kxgrid.KxScalarGrid_SetValues(self, values)

    def GetValue(self, x, y, z):
        """The value of point (x, y, z); IndexError outside the grid."""
        return _kxgrid.KxScalarGrid_GetValue(self, x, y, z)


_kxgrid.KxScalarGrid_swigregister(KxScalarGrid)
