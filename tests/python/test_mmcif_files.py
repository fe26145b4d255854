"""mmCIF files read through kxio: the same molecules, atoms and elements as
gemmi reads from the same files. The module's fixed list of file endings has
no gzip CIF ending; the C++ tests read those."""
import glob
import os

import gemmi
import pytest

from conftest import data_path
from quorvel import kxio

MMCIF_FILES = sorted(p for p in glob.glob(data_path("mmcif", "*.cif")) if "HEM" not in os.path.basename(p))


def gemmi_models(path):
    """Atomic numbers of every model's atoms that the reader keeps by default
    (no alternate location, "A" or "!")."""
    st = gemmi.read_structure(path, merge_chain_parts=False)
    return [[atom.element.atomic_number for chain in model for res in chain for atom in res
             if atom.altloc in ("\0", "A", "!")] for model in st]


@pytest.mark.parametrize("path", MMCIF_FILES, ids=os.path.basename)
def test_models_and_atoms_agree_with_gemmi(path):
    with kxio.open_reader(path) as reader:
        mols = list(reader)
    expected = gemmi_models(path)
    assert len(mols) == len(expected)
    for mol, atoms in zip(mols, expected):
        assert [a.GetAtomicNum() for a in mol.GetAtoms()] == atoms
        assert mol.NumBonds() > 0
