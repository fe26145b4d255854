"""Molecules: the objects that ``quorvel.kxio`` fills when reading and reads
when writing.

Atoms and bonds returned by a molecule are views into it: they keep the
molecule alive and own nothing. Clearing the molecule, or filling it anew
(``Reader.read(mol)``, ``kxio.mol_from_string`` and the like), destroys its
atoms and bonds: every view taken before then raises ValueError ("the view
has been detached"); take new ones from the molecule.

The builders take only what the writers can write back: element numbers 0 to
118, bonds of order 1 to 4 between two different atoms not bonded yet, and
finite coordinates; anything else raises ValueError.
"""
from . import _kxchem
from ._proxy import Proxy as _Proxy


class KxAtomBase(_Proxy):
    __swig_destroy__ = _kxchem.delete_KxAtomBase

    def __init__(self):
        raise AttributeError("atoms are made by their molecule")

    def GetIdx(self): return _kxchem.KxAtomBase_GetIdx(self)
    def GetAtomicNum(self): return _kxchem.KxAtomBase_GetAtomicNum(self)
    def GetIsotope(self): return _kxchem.KxAtomBase_GetIsotope(self)
    def GetFormalCharge(self): return _kxchem.KxAtomBase_GetFormalCharge(self)
    def GetImplicitHCount(self): return _kxchem.KxAtomBase_GetImplicitHCount(self)
    def IsAromatic(self): return _kxchem.KxAtomBase_IsAromatic(self)
    def SetFormalCharge(self, charge): return _kxchem.KxAtomBase_SetFormalCharge(self, charge)
    def SetImplicitHCount(self, count): return _kxchem.KxAtomBase_SetImplicitHCount(self, count)


class KxBondBase(_Proxy):
    __swig_destroy__ = _kxchem.delete_KxBondBase

    def __init__(self):
        raise AttributeError("bonds are made by their molecule")

    def GetIdx(self): return _kxchem.KxBondBase_GetIdx(self)
    def GetBgnIdx(self): return _kxchem.KxBondBase_GetBgnIdx(self)
    def GetEndIdx(self): return _kxchem.KxBondBase_GetEndIdx(self)
    def GetOrder(self): return _kxchem.KxBondBase_GetOrder(self)
    def IsAromatic(self): return _kxchem.KxBondBase_IsAromatic(self)


class KxMolBase(_Proxy):
    """A molecule; ``KxMolBase()`` makes an empty graph molecule."""

    __swig_destroy__ = _kxchem.delete_KxMolBase

    def __init__(self):
        self.this = _kxchem.new_KxGraphMol()

    def NumAtoms(self): return _kxchem.KxMolBase_NumAtoms(self)
    def NumBonds(self): return _kxchem.KxMolBase_NumBonds(self)
    def NumGroups(self): return _kxchem.KxMolBase_NumGroups(self)
    def NumConfs(self): return _kxchem.KxMolBase_NumConfs(self)
    def GetTitle(self): return _kxchem.KxMolBase_GetTitle(self)
    def SetTitle(self, title): return _kxchem.KxMolBase_SetTitle(self, title)
    def IsRxn(self): return _kxchem.KxMolBase_IsRxn(self)
    def GetDimension(self): return _kxchem.KxMolBase_GetDimension(self)
    def Clear(self): return _kxchem.KxMolBase_Clear(self)
    def NewAtom(self, atomic_num):
        """A new atom of element ``atomic_num`` (0 to 118)."""
        return _kxchem.KxMolBase_NewAtom(self, atomic_num)

    def NewBond(self, begin, end, order):
        """A new bond of ``order`` 1 to 4 between two atoms (atoms or their
        indices) that differ and are not bonded yet."""
        if isinstance(begin, KxAtomBase):
            begin = begin.GetIdx()
        if isinstance(end, KxAtomBase):
            end = end.GetIdx()
        return _kxchem.KxMolBase_NewBond(self, begin, end, order)

    def GetAtoms(self): return _kxchem.KxMolBase_GetAtoms(self)
    def GetBonds(self): return _kxchem.KxMolBase_GetBonds(self)

    def SetData(self, name, value):
        """Sets the first item of tag ``name`` (int, float as double, bool,
        str, or bytes kept as a raw string)."""
        return _kxchem.KxMolBase_SetData(self, name, value)

    def AddData(self, name, value):
        """Adds an item, even when one of that tag exists."""
        return _kxchem.KxMolBase_AddData(self, name, value)

    def SetFloatData(self, name, value):
        return _kxchem.KxMolBase_SetFloatData(self, name, value)


class KxGraphMol(KxMolBase):
    """A single-conformer graph molecule."""


class KxMCMol(KxMolBase):
    """A multi-conformer molecule (coord_type 1 float, 2 double, 3 long
    double, 4 half, 5 float held compressed as a database molecule)."""

    def __init__(self, coord_type=1):
        self.this = _kxchem.new_KxMCMol(coord_type)

    def NewConf(self, coords):
        """Adds a conformer from x, y, z of each atom in atom order (three
        finite numbers per atom)."""
        return _kxchem.KxMCMol_NewConf(self, coords)


class KxQMol(KxMolBase):
    """A query molecule."""

    def __init__(self):
        self.this = _kxchem.new_KxQMol()


_kxchem.KxMolBase_swigregister(KxGraphMol)
_kxchem.KxMCMol_swigregister(KxMCMol)
_kxchem.KxQMol_swigregister(KxQMol)
_kxchem.KxAtomBase_swigregister(KxAtomBase)
_kxchem.KxBondBase_swigregister(KxBondBase)
