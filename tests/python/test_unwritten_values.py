"""What MOL2, mmCIF and PDB records cannot carry (isotopes, radicals) is not
written without a word: one warning per molecule names it. A MOL2 record
states the formal charges its types do not give back, and no more."""
import re

import pytest

from conftest import data_path
from quorvel import kxchem, kxio

MMCIF = 26

# SMILES, what MOL2 and mmCIF (and PDB, as mmCIF) lose of it ("" for nothing).
CASES = [
    ("[CH2]C ethyl", "1 radical", "1 radical"),
    ("C[CH]C propyl", "1 radical", "1 radical"),
    ("[15NH3] ammonia", "1 isotope", "1 isotope"),
    ("[3H]C tritiomethane", "1 isotope", "1 isotope"),
    # Charges of ions the types give otherwise, stated.
    ("[Cu+2] copper", "", ""),
    ("[Fe+3] iron", "", ""),
    ("[Zn] zinc", "", ""),
    ("[2H][CH]([13CH3])[CH2] mixed", "2 isotopes and 1 radical", "2 isotopes and 1 radical"),
    ("[13CH3][O] methoxyl", "1 isotope and 1 radical", "1 isotope and 1 radical"),
    # What both carry, charges of ions and charged groups among them.
    ("C[N+](C)(C)C tetramethylammonium", "", ""),
    ("O=[N+]([O-])c1ccccc1 nitrobenzene", "", ""),
    ("[Na+].[Cl-] salt", "", ""),
    ("CC(=O)[O-] acetate", "", ""),
    ("c1cc[nH]c1 pyrrole", "", ""),
]


def warnings(err, fmt):
    return re.findall(r"Warning: %s cannot carry (.*) of (.*): not written" % fmt, err)


@pytest.mark.parametrize("smiles, mol2, mmcif", CASES, ids=[c[0].split()[1] for c in CASES])
def test_what_cannot_be_written_is_named_once(smiles, mol2, mmcif, capfd):
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, smiles, "smi")
    capfd.readouterr()
    title = smiles.split()[1]
    for fmt, name, lost in (("mol2", "MOL2", mol2), (MMCIF, "mmCIF", mmcif), ("pdb", "PDB", mmcif)):
        kxio.mol_to_string(mol, fmt)
        assert warnings(capfd.readouterr().err, name) == ([(lost, title)] if lost else []), name


def test_review_records_warn_and_state_only_the_charges_types_lose(capfd):
    # Five 3D records of the review: deuterated anisole, 13C acetic acid,
    # copper sulfate, a zinc atom and sodium benzoate.
    mols = list(kxio.open_reader(data_path("mol2", "mol2_loss_3d.sdf")))
    capfd.readouterr()
    texts = [kxio.mol_to_string(m, "mol2") for m in mols]
    assert warnings(capfd.readouterr().err, "MOL2") == [("3 isotopes", "d3-anisole"), ("1 isotope", "13C-acetic")]
    # Copper and zinc read back as the ions of other charges without a
    # statement; the other records state nothing.
    assert ["UNITY_ATOM_ATTR" in t for t in texts] == [False, False, True, True, False]
    for m, t in zip(mols[2:4], texts[2:4]):
        back = kxchem.KxMolBase()
        assert kxio.mol_from_string(back, t, "mol2")
        assert kxio.mol_to_string(back, "can") == kxio.mol_to_string(m, "can")
    for m in mols:
        kxio.mol_to_string(m, MMCIF)
    assert warnings(capfd.readouterr().err, "mmCIF") == [("3 isotopes", "d3-anisole"), ("1 isotope", "13C-acetic")]
