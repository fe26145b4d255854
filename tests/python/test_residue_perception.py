"""Residue perception seen from outside: a molecule without residues written
as PDB carries perceived residues, atom names and chains that gemmi reads."""
import gemmi
from quorvel import kxchem, kxio


def residues_as_gemmi_reads_them(text):
    st = gemmi.read_pdb_string(text)
    return [(chain.name, res.name, res.seqid.num, [a.name for a in res])
            for chain in st[0] for res in chain]


def test_capped_peptide_written_as_pdb():
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, "CC(=O)NC(C)C(=O)NC(CO)C(=O)NC.O", "smi")
    residues = residues_as_gemmi_reads_them(kxio.mol_to_string(mol, "pdb"))
    assert [(c, n, i) for c, n, i, _ in residues] == [
        ("A", "ACE", 0), ("A", "ALA", 1), ("A", "SER", 2), ("A", "NME", 3), ("", "HOH", 1)]
    assert residues[2][3] == ["N", "CA", "C", "O", "CB", "OG"]
