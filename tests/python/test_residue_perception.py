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


def test_zwitterion_charges_sit_where_the_residue_names_put_them():
    """A carboxylate's charge stands on OXT (OD2 of Asp), never on the O that
    the residue's names make the C=O, whichever oxygen the molecule lists
    first; gemmi reads the charges from the columns."""
    for smiles in ("[NH3+]C(CC([O-])=O)C([O-])=O", "[NH3+]C(CC(=O)[O-])C(=O)[O-]"):
        mol = kxchem.KxMolBase()
        assert kxio.mol_from_string(mol, smiles, "smi")
        st = gemmi.read_pdb_string(kxio.mol_to_string(mol, "pdb"))
        charges = {(res.name, a.name): a.charge
                   for chain in st[0] for res in chain for a in res if a.element.name != "H"}
        assert charges == {("ASP", "N"): 1, ("ASP", "CA"): 0, ("ASP", "C"): 0, ("ASP", "O"): 0, ("ASP", "CB"): 0,
                           ("ASP", "CG"): 0, ("ASP", "OD1"): 0, ("ASP", "OD2"): -1, ("ASP", "OXT"): -1}, smiles
