"""Structures through mmCIF and PDB keep what they hold: PDB -> mmCIF -> PDB
and mmCIF -> mmCIF give the same atoms, residue names and numbers, chains,
entities, HETATM flags and models as gemmi's strict reader sees them; and the
review inputs that showed data changed on the way (tests/data/biomolecules)."""
import glob
import os
import re

import gemmi
import pytest

from conftest import data_path, run_python
from quorvel import kxio

BIO = data_path("biomolecules")


def convert(src, dst):
    """Every record of `src` written to `dst`; the number of records."""
    n = 0
    with kxio.open_reader(src) as reader, kxio.open_writer(dst) as writer:
        for mol in reader:
            assert writer.append(mol)
            n += 1
    return n


def read_all(path):
    with kxio.open_reader(path) as reader:
        return list(reader)


def strict_structure(path):
    """The structure gemmi reads, mmCIF strictly (a repeated block name or
    tag, or a bad token, fails here)."""
    if path.endswith((".cif", ".cif.gz")):
        doc = gemmi.cif.read(path)
        assert len(doc) == 1, [b.name for b in doc]
        return gemmi.make_structure_from_block(doc[0])
    return gemmi.read_structure(path)


def hetatm(res):
    """The record kind gemmi's PDB writer gives a residue."""
    if res.het_flag in ("H", "A"):
        return res.het_flag == "H"
    if res.entity_type in (gemmi.EntityType.NonPolymer, gemmi.EntityType.Water,
                           getattr(gemmi.EntityType, "Branched", gemmi.EntityType.NonPolymer)):
        return True
    return not gemmi.find_tabulated_residue(res.name).is_standard()


def view(path, cif_entities):
    """Per model (by name): the sorted atoms with their residue, chain,
    record kind and entity, as gemmi reads `path`. Alternate locations other
    than the first are left out (the readers keep one by default)."""
    st = strict_structure(path)
    if not cif_entities:
        st.setup_entities()
    models = {}
    for model in st:
        rows = []
        for chain in model:
            for res in chain:
                entity = res.entity_id if cif_entities else str(res.entity_type)
                for atom in res:
                    if atom.altloc not in ("\0", "A", "1", "!"):
                        continue
                    p = atom.pos
                    rows.append((chain.name, res.name, res.seqid.num, res.seqid.icode, hetatm(res), entity,
                                 atom.name, atom.element.name, round(p.x * 1000), round(p.y * 1000), round(p.z * 1000)))
        models[model.name] = sorted(rows)
    return models


def without(models, column):
    return {name: sorted(row[:column] + row[column + 1:] for row in rows) for name, rows in models.items()}


def one_residue(models):
    return len({row[:4] for rows in models.values() for row in rows}) == 1


def unpacked(path, tmp_path):
    """gzip files unpacked (the mmCIF readers take no ".cif.gz" name)."""
    if not path.endswith(".cif.gz"):
        return path
    import gzip
    out = str(tmp_path / os.path.basename(path)[:-3])
    with gzip.open(path, "rb") as f, open(out, "wb") as g:
        g.write(f.read())
    return out


def has_atoms(path):
    return any(m.NumAtoms() for m in read_all(path))


STRUCTURE_FILES = sorted(
    glob.glob(data_path("pdb", "*.pdb*")) + glob.glob(data_path("mmcif", "*.cif*")) + glob.glob(os.path.join(BIO, "*")))
CHAIN, NUMBER, ENTITY = 0, 2, 5


def check_round_trip(path, tmp_path):
    """PDB -> mmCIF -> PDB, or mmCIF -> mmCIF, compared as gemmi reads them."""
    path = unpacked(path, tmp_path)
    if path.endswith((".pdb", ".pdb.gz")):
        cif, back = str(tmp_path / "a.cif"), str(tmp_path / "b.pdb")
        convert(path, cif)
        convert(cif, back)
        before, written, after = view(path, False), view(cif, True), view(back, False)
        # Every model goes into the one block, each under its number (a file
        # without MODEL records has model 1), and back into one PDB file.
        block = gemmi.cif.read(cif)[0]
        assert set(block.find_values("_atom_site.label_entity_id")) <= set(block.find_values("_entity.id"))
        # A PDB file holds no entities: gemmi groups residues by the TER
        # records, which the writer places after each fragment, so the
        # entities are compared in the mmCIF round trip.
        before, after = without(before, ENTITY), without(after, ENTITY)
        if one_residue(before):
            # A ligand alone becomes a component block, which has no atom
            # sites: no chain and no residue number; each model a block.
            before, after = without(without(before, CHAIN), NUMBER - 1), without(without(after, CHAIN), NUMBER - 1)
            assert next(iter(after.values())) == next(iter(before.values()))
            return
        assert list(written) == list(before)
        if all(not row[CHAIN] for rows in before.values() for row in rows):
            # Chains without ids that TER records separate take ids of their
            # own: readers of mmCIF know chains by them.
            before, after = without(before, CHAIN), without(after, CHAIN)
        assert list(after) == list(before)
        for name in before:
            assert after[name] == before[name], name
    else:
        out = str(tmp_path / "a.cif")
        convert(path, out)
        before, after = view(path, True), view(out, True)
        assert list(after) == list(before)
        for name in before:
            assert after[name] == before[name], name


@pytest.mark.parametrize("path", STRUCTURE_FILES, ids=os.path.basename)
def test_round_trip_keeps_the_structure(path, tmp_path):
    if not has_atoms(unpacked(path, tmp_path)):
        pytest.skip("no atoms: a header or component file")
    check_round_trip(path, tmp_path)


def test_entities_keep_their_stored_ids(tmp_path):
    out = str(tmp_path / "e.cif")
    convert(os.path.join(BIO, "1A8O_entities_swapped.cif"), out)
    block = gemmi.cif.read(out)[0]
    types = dict(zip(block.find_values("_entity.id"), block.find_values("_entity.type")))
    asym = dict(zip(block.find_values("_struct_asym.id"), block.find_values("_struct_asym.entity_id")))
    sites = set(zip(block.find_values("_atom_site.label_comp_id"), block.find_values("_atom_site.label_asym_id"),
                    block.find_values("_atom_site.label_entity_id")))
    assert types == {"2": "polymer", "1": "water"}
    for comp, sub, entity in sites:
        assert asym[sub] == entity
        assert types[entity] == ("water" if comp == "HOH" else "polymer"), (comp, entity)


def test_large_serials_and_residue_numbers_read_back_from_pdb(tmp_path):
    src = os.path.join(BIO, "big_serials.cif")
    pdb, cif = str(tmp_path / "big.pdb"), str(tmp_path / "big.cif")
    convert(src, pdb)
    assert any(line[6:11] == "A0000" for line in open(pdb))  # 100,000 in hybrid-36
    convert(pdb, cif)
    original, back = gemmi.cif.read(src)[0], gemmi.cif.read(cif)[0]
    for tag in ("_atom_site.id", "_atom_site.auth_seq_id"):
        assert sorted(map(int, back.find_values(tag))) == sorted(map(int, original.find_values(tag))), tag
    # Residues were once folded into one by their numbers read as 0.
    assert sum(len(chain) for chain in strict_structure(cif)[0]) == 158


def test_residue_numbers_beyond_the_pdb_columns_are_warned_of(tmp_path):
    out = str(tmp_path / "neg.pdb")
    code, _, err = run_python(
        "from quorvel import kxio\n"
        f"r = kxio.open_reader({os.path.join(BIO, 'neg_resnum.cif')!r}); w = kxio.open_writer({out!r})\n"
        "for m in r: w.append(m)\nw.close()\n")
    assert code == 0
    assert "do not fit their PDB columns and are written clamped" in err


def test_every_model_gets_the_bonds_of_the_first(capfd):
    cif = [m.NumBonds() for m in read_all(os.path.join(BIO, "multi_1CRN.cif"))]
    pdb = [m.NumBonds() for m in read_all(os.path.join(BIO, "multi_1CRN.pdb"))]
    assert len(cif) == 3 and cif[0] > 300
    assert cif == [cif[0]] * 3 == pdb
    # The END after the last ENDMDL closes the file; it is no failed record.
    assert "Error reading molecule" not in capfd.readouterr().err


@pytest.mark.parametrize("name", ["multi_1CRN.pdb", "multi_1CRN.cif"])
def test_models_are_written_into_one_block(name, tmp_path):
    out = str(tmp_path / "m.cif")
    assert convert(os.path.join(BIO, name), out) == 3
    st = strict_structure(out)
    assert [(m.name, m.count_atom_sites()) for m in st] == [("1", 327), ("2", 327), ("3", 327)]
    ids = gemmi.cif.read(out)[0].find_values("_atom_site.id")
    assert len(set(ids)) == len(ids)
    assert len(read_all(out)) == 3


def test_blocks_of_one_name_are_told_apart(tmp_path):
    # Two ligands of one component and two separate proteins of one title.
    out = str(tmp_path / "two.cif")
    with kxio.open_writer(out) as writer:
        for name in ("ligand_only.pdb", "ligand_only.pdb", "blank_chain.pdb", "blank_chain.pdb"):
            for mol in read_all(os.path.join(BIO, name)):
                assert writer.append(mol)
    names = [b.name for b in gemmi.cif.read(out)]
    assert len(names) == 4 and len(set(names)) == 4, names


@pytest.mark.parametrize("name,residue", [("4i23_1C9.pdb", "1C9"), ("ligand_only.pdb", "AKI")])
def test_a_ligand_block_is_named_after_its_component(name, residue, tmp_path):
    cif, back = str(tmp_path / "lig.cif"), str(tmp_path / "lig.pdb")
    convert(os.path.join(BIO, name), cif)
    assert open(cif).readline().strip() == "data_" + residue
    convert(cif, back)
    records = [line for line in open(back) if line.startswith(("ATOM", "HETATM"))]
    assert records and all(line.startswith("HETATM") and line[17:20].strip() == residue for line in records)
    assert len({line[6:11] for line in records}) == len(records)  # serials numbered, not all 0


def sd_bond_lengths(path):
    lines = open(path).read().splitlines()
    atoms, bonds = int(lines[3][:3]), int(lines[3][3:6])
    xyz = [tuple(float(lines[4 + i][10 * k:10 * k + 10]) for k in range(3)) for i in range(atoms)]
    lengths = []
    for line in lines[4 + atoms:4 + atoms + bonds]:
        a, b = int(line[:3]) - 1, int(line[3:6]) - 1
        lengths.append(sum((xyz[a][k] - xyz[b][k]) ** 2 for k in range(3)) ** 0.5)
    charged = [line for line in lines if line.startswith("M  CHG")]
    return lengths, charged


def test_repeated_atom_names_wire_no_bond_to_the_wrong_atom(tmp_path):
    cif, sdf = str(tmp_path / "beg.cif"), str(tmp_path / "beg.sdf")
    code, _, err = run_python(
        "from quorvel import kxio\n"
        f"r = kxio.open_reader({os.path.join(BIO, 'BEG_test.pdb')!r}); w = kxio.open_writer({cif!r})\n"
        "for m in r: w.append(m)\nw.close()\n")
    assert code == 0 and "Atom name CA3 repeats in residue BEG" in err
    convert(cif, sdf)
    lengths, charged = sd_bond_lengths(sdf)
    assert len(lengths) >= 47 and max(lengths) < 2.0 and not charged


def test_hetatm_records_of_a_block_without_group_pdb(tmp_path):
    src = os.path.join(BIO, "small_6c83.pdb")
    st = gemmi.read_structure(src)
    st.setup_entities()
    written = str(tmp_path / "g.cif")
    st.make_mmcif_document().write_file(written)  # gemmi leaves group_PDB out
    back = str(tmp_path / "g.pdb")
    convert(written, back)
    count = lambda p: sum(line.startswith("HETATM") for line in open(p))
    assert count(back) == count(src) > 0


@pytest.mark.parametrize("chain", ["?", "."])
def test_a_blank_chain_stays_blank(chain, tmp_path):
    cif, back = str(tmp_path / "b.cif"), str(tmp_path / "b.pdb")
    convert(os.path.join(BIO, "blank_chain.pdb"), cif)
    text = open(cif).read()
    assert "'?'" not in text
    if chain == ".":  # another writer's null
        text = re.sub(r" \?( \d+ [A-Z]{3} )", r" .\1", text)
        open(cif, "w").write(text)
    convert(cif, back)
    records = [line for line in open(back) if line.startswith("ATOM")]
    assert records and all(line[21] == " " for line in records)


# ---------------------------------------------------------------------------
# mmCIF side: the molecule read back from the mmCIF we write is the molecule
# we wrote, the label numbers index the written sequence, component blocks
# keep their names, and what we write reads strictly.

CIF_WRITER = data_path("cif_writer")
MMCIF_CHECKED = STRUCTURE_FILES


def chemistry(mol):
    """Canonical stereo SMILES (without the title), atoms and bonds."""
    words = kxio.mol_to_string(mol, "ism").split()
    return (words[0] if words else ""), mol.NumAtoms(), mol.NumBonds()


def mmcif_round_trip(path, tmp_path):
    """The molecules of `path`, and those read back from the mmCIF written
    from them (which gemmi must read strictly)."""
    path = unpacked(path, tmp_path)
    out = str(tmp_path / "rt.cif")
    mols = read_all(path)
    with kxio.open_writer(out) as writer:
        for mol in mols:
            assert writer.append(mol)
    for block in gemmi.cif.read(out):
        if block.find_values("_atom_site.id"):
            gemmi.make_structure_from_block(block)
    return mols, read_all(out), out


def check_mmcif_chemistry(path, tmp_path):
    """Read, written as mmCIF, read again: the same molecules."""
    mols, back, _ = mmcif_round_trip(path, tmp_path)
    assert len(back) == len(mols)
    for i, (a, b) in enumerate(zip(mols, back)):
        assert chemistry(b) == chemistry(a), i


@pytest.mark.parametrize("path", MMCIF_CHECKED, ids=os.path.basename)
def test_mmcif_keeps_the_chemistry(path, tmp_path):
    check_mmcif_chemistry(path, tmp_path)


def seqres(path):
    """Per chain, the residue names of its SEQRES records."""
    import gzip
    out = {}
    for line in (gzip.open(path, "rt") if path.endswith(".gz") else open(path)):
        if line.startswith("SEQRES"):
            out.setdefault(line[11], []).extend(line[19:70].split())
    return out


def check_label_numbers(path, tmp_path):
    """Every atom site's (entity, label_seq_id, label_comp_id) is a row of
    the written _entity_poly_seq, which holds the SEQRES sequences of a PDB
    file that has them. False when there is nothing to check."""
    mols, _, out = mmcif_round_trip(path, tmp_path)
    if not any(m.NumAtoms() for m in mols):
        return False
    block = gemmi.cif.read(out)[0]
    if not block.find_values("_atom_site.id"):
        return False
    rows = set(zip(block.find_values("_entity_poly_seq.entity_id"), block.find_values("_entity_poly_seq.num"),
                   block.find_values("_entity_poly_seq.mon_id")))
    sites = set(zip(block.find_values("_atom_site.label_entity_id"), block.find_values("_atom_site.label_seq_id"),
                    block.find_values("_atom_site.label_comp_id")))
    assert {s for s in sites if s[1] not in (".", "?")} <= rows
    # Where the file has SEQRES records, the written sequences are theirs.
    sequences = {}
    for entity, num, mon in sorted(rows, key=lambda r: (r[0], int(r[1]))):
        sequences.setdefault(entity, []).append(mon)
    chains = set(zip(block.find_values("_atom_site.label_entity_id"), block.find_values("_atom_site.auth_asym_id")))
    for chain, names in seqres(unpacked(path, tmp_path)).items():
        entities = [e for e, c in chains if c == chain and e in sequences]
        assert entities and all(sequences[e] == names for e in entities), chain
    return True


@pytest.mark.parametrize("path", MMCIF_CHECKED, ids=os.path.basename)
def test_label_numbers_index_the_written_sequence(path, tmp_path):
    if not check_label_numbers(path, tmp_path):
        pytest.skip("no atom sites (a component block or no atoms)")


@pytest.mark.parametrize("name,titles,residues", [
    ("named_component.cif", ["ethanol"], ["UNL"]),
    ("two_oldwritten.mmcif", ["ethanol", "benzene"], ["EOH", "UNL"]),
])
def test_component_blocks_are_titled_by_their_block_name(name, titles, residues, tmp_path):
    path = os.path.join(CIF_WRITER, name)
    assert [m.GetTitle() for m in read_all(path)] == titles
    pdb = str(tmp_path / "c.pdb")
    convert(path, pdb)
    names = [line[17:20].strip() for line in open(pdb) if line.startswith(("ATOM", "HETATM"))]
    assert sorted(set(names)) == sorted(set(residues))


def test_titles_reach_the_block_names_and_come_back(tmp_path):
    cif, sdf = str(tmp_path / "t.mmcif"), str(tmp_path / "t.sdf")
    convert(os.path.join(CIF_WRITER, "titled.smi"), cif)
    assert [b.name for b in gemmi.cif.read(cif)] == ["benzene", "toluene", "ethanol"]
    convert(cif, sdf)
    assert [m.GetTitle() for m in read_all(sdf)] == ["benzene", "toluene", "ethanol"]


@pytest.mark.parametrize("name", ["mixed_loop.mmcif"])
def test_a_stored_loop_of_mixed_categories_writes_no_tag_twice(name, tmp_path, capfd):
    out = str(tmp_path / "m.cif")
    assert convert(os.path.join(CIF_WRITER, name), out) == 1
    block = gemmi.cif.read(out)[0]  # strict: a repeated tag fails here
    assert list(block.find_values("_foo.a")) == ["1"]
    assert len(read_all(out)) == 1
    assert "Error reading molecule" not in capfd.readouterr().err
