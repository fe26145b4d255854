"""SMILES written to a 2D format: the writer draws the molecule."""
import math

from quorvel import kxchem, kxio


def _atom_lines(sdf):
    lines = sdf.split("\n")
    counts = lines[3]
    n = int(counts[:3])
    return [line.split()[:4] for line in lines[4:4 + n]]


def test_smiles_to_sdf_gets_a_drawing_and_keeps_its_stereo():
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, "C[C@H](N)C(=O)O alanine", "smi")
    sdf = kxio.mol_to_string(mol, "sdf")
    assert sdf.split("\n")[1][20:22] == "2D"
    atoms = _atom_lines(sdf)
    xy = [(float(x), float(y)) for x, y, z, _ in atoms]
    assert all(float(z) == 0.0 for _, _, z, _ in atoms)
    # Distinct places, bonded atoms one bond length apart.
    assert len(set(xy)) == len(xy)
    assert math.isclose(math.dist(xy[0], xy[1]), 1.0, abs_tol=1e-3)
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, sdf, "sdf")
    assert kxio.mol_to_string(back, "can") == kxio.mol_to_string(mol, "can")
