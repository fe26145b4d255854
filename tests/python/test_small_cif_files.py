"""Small-molecule CIF files read through kxio: one molecule per block holding
the asymmetric unit's sites (the symmetry operators are kept as data, never
applied), the same sites gemmi reads, less those of occupancy 0.55 or below
that the default flavor drops; hydrogens each bonded once."""
import glob
import os

import gemmi
import pytest

from conftest import data_path
from quorvel import kxio

SMALL_FILES = sorted(glob.glob(data_path("cif", "gemmi_1011031.cif")) + glob.glob(data_path("cif", "obabel_*.cif")))


@pytest.mark.parametrize("path", SMALL_FILES, ids=os.path.basename)
def test_sites_agree_with_gemmi(path):
    with kxio.open_reader(path) as reader:
        mols = list(reader)
    assert len(mols) == 1
    small = gemmi.read_small_structure(path)
    kept = [s for s in small.sites if s.occ > 0.55]
    mol = mols[0]
    assert sorted(a.GetAtomicNum() for a in mol.GetAtoms()) == sorted(s.element.atomic_number for s in kept)
    bonds = [0] * mol.NumAtoms()
    for b in mol.GetBonds():
        bonds[b.GetBgnIdx()] += 1
        bonds[b.GetEndIdx()] += 1
    assert all(bonds[a.GetIdx()] == 1 for a in mol.GetAtoms() if a.GetAtomicNum() == 1)


def test_hydrogen_sites_assemble_into_the_formula():
    # COD 1519159: one whole molecule, C9 H7 N7 O2 S, bonded as one piece.
    with kxio.open_reader(data_path("cif", "obabel_1519159.cif")) as reader:
        mol = next(iter(reader))
    counts = {}
    for a in mol.GetAtoms():
        counts[a.GetAtomicNum()] = counts.get(a.GetAtomicNum(), 0) + 1
    assert counts == {6: 9, 1: 7, 7: 7, 8: 2, 16: 1}
    assert mol.NumBonds() == mol.NumAtoms() + 2  # three rings
