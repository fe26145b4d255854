"""PDB files written by the toolkit read with gemmi: the same atoms as gemmi
reads from the original file."""
import glob
import os

import gemmi
import pytest

from conftest import data_path
from quorvel import kxio

PDB_FILES = sorted(p for p in glob.glob(data_path("pdb", "*.pdb*")) if "header" not in os.path.basename(p))


def gemmi_atoms(path, keep_all_altlocs):
    """(chain, residue, number, insertion, atom, altloc, x, y, z) of every
    atom of the first model; without `keep_all_altlocs` only the atoms the
    toolkit keeps by default (no alternate location, or the first one)."""
    st = gemmi.read_structure(path)
    out = []
    for chain in st[0]:
        for res in chain:
            for atom in res:
                if not keep_all_altlocs and atom.altloc not in ("\0", "A", "1"):
                    continue
                p = atom.pos
                out.append((chain.name, res.name, res.seqid.num, res.seqid.icode, atom.name, atom.altloc,
                            round(p.x, 3), round(p.y, 3), round(p.z, 3)))
    return sorted(out)


@pytest.mark.parametrize("path", PDB_FILES, ids=os.path.basename)
def test_gemmi_reads_what_we_write(path, tmp_path):
    out = str(tmp_path / "written.pdb")
    with kxio.open_reader(path) as reader, kxio.open_writer(out) as writer:
        mols = list(reader)
        assert len(mols) == 1
        assert writer.append(mols[0])
    ours = gemmi_atoms(out, True)
    assert ours == gemmi_atoms(path, False)
    assert len(ours) == mols[0].NumAtoms()
