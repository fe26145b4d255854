"""PDB files read by the toolkit and written as mmCIF: gemmi reads the
written block strictly to the same atoms, residues, chains and entities as
it reads from the original file."""
import glob
import os

import gemmi
import pytest

from conftest import data_path
from quorvel import kxio

PDB_FILES = sorted(p for p in glob.glob(data_path("pdb", "*.pdb*")) if "header" not in os.path.basename(p))


def atoms(st):
    """(chain, residue, number, insertion, atom, x, y, z) of every atom of the
    first model, alternate locations other than the first left out (the
    toolkit keeps one)."""
    out = []
    for chain in st[0]:
        for res in chain:
            for atom in res:
                if atom.altloc not in ("\0", "A", "1"):
                    continue
                p = atom.pos
                out.append((chain.name, res.name, res.seqid.num, res.seqid.icode, atom.name,
                            round(p.x, 3), round(p.y, 3), round(p.z, 3)))
    return sorted(out)


# Files whose TER record ends the chain's polymer early for gemmi's PDB
# reader: the written block keeps the whole amino-acid run as polymer.
EARLY_TER = {"obabel_1ubq.pdb.gz"}


def polymer_sequences(st):
    return sorted(tuple(r.name for r in ch.get_polymer()) for ch in st[0] if len(ch.get_polymer()) > 1)


@pytest.mark.parametrize("path", PDB_FILES, ids=os.path.basename)
def test_gemmi_reads_the_mmcif_we_write(path, tmp_path):
    out = str(tmp_path / "written.cif")
    with kxio.open_reader(path) as reader, kxio.open_writer(out) as writer:
        mol = next(iter(reader))
        assert writer.append(mol)
    doc = gemmi.cif.read(out)  # strict: a repeated tag or a bad token fails here
    assert len(doc) == 1
    written = gemmi.make_structure_from_block(doc[0])
    written.setup_entities()
    original = gemmi.read_structure(path)
    original.setup_entities()
    assert atoms(written) == atoms(original)
    assert len(atoms(written)) == mol.NumAtoms()
    assert [ch.name for ch in written[0]] == [ch.name for ch in original[0]]
    ours, theirs = polymer_sequences(written), polymer_sequences(original)
    if os.path.basename(path) in EARLY_TER:
        assert len(ours) == len(theirs) and all(a[:len(b)] == b and len(a) > len(b) for a, b in zip(ours, theirs))
    else:
        assert ours == theirs
    # Every atom site names an entity of the block.
    entity_ids = set(doc[0].find_values("_entity.id"))
    assert set(doc[0].find_values("_atom_site.label_entity_id")) <= entity_ids


MMCIF_FILES = sorted(p for p in glob.glob(data_path("mmcif", "*.cif")) if "HEM" not in os.path.basename(p))


def first_model_atoms(path):
    st = gemmi.read_structure(path)
    return sorted((ch.name, r.name, r.seqid.num, a.name, a.element.atomic_number,
                   round(a.pos.x, 3), round(a.pos.y, 3), round(a.pos.z, 3))
                  for ch in st[0] for r in ch for a in r if a.altloc in ("\0", "A", "!"))


@pytest.mark.parametrize("path", MMCIF_FILES, ids=os.path.basename)
def test_mmcif_read_write_read(path, tmp_path):
    """An mmCIF file read, written and read again: gemmi and our reader find
    the first model's atoms, and the stored experimental categories stay."""
    out = str(tmp_path / "written.cif")
    with kxio.open_reader(path) as reader, kxio.open_writer(out) as writer:
        mol = next(iter(reader))
        assert writer.append(mol)
    doc = gemmi.cif.read(out)
    assert len(doc) == 1
    assert first_model_atoms(out) == first_model_atoms(path)
    with kxio.open_reader(out) as reader:
        again = list(reader)
    assert len(again) == 1
    assert [a.GetAtomicNum() for a in again[0].GetAtoms()] == [a.GetAtomicNum() for a in mol.GetAtoms()]
    assert again[0].NumBonds() == mol.NumBonds()
    original = gemmi.cif.read(path)[0]
    for tag in ("_exptl.method", "_software.name", "_entity.pdbx_description"):
        assert list(doc[0].find_values(tag)) == list(original.find_values(tag)), tag
