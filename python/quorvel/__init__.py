"""Quorvel: chemistry file input and output for Python.

Submodules: ``quorvel.kxio`` (readers, writers and conversions),
``quorvel.kxchem`` (molecules) and ``quorvel.kxgrid`` (scalar grids).
"""
