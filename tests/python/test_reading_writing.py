"""Readers, writers and one-shot conversions over the toolkit's molecule
streams."""
import gzip
import os
import resource

import pytest

from conftest import data_path, without_write_time
from quorvel import _kxio, kxchem, kxgrid, kxio

SAMPLE = data_path("python", "zinc_300.sdf.gz")
NCI = data_path("sdf", "rdkit_NCI_aids_few.sdf")
SDF_ID = 8


def sd_records(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        text = f.read()
    return [r + "$$$$\n" for r in text.split("$$$$\n") if r.strip()]


def mdl_reader_missing():
    """True while the MDL reader is a stand-in that reads nothing."""
    return kxio.open_reader(NCI).read() is None


def smiles_writer_missing():
    mol = kxchem.KxMolBase()
    mol.NewAtom(6)
    return _kxio._mol_to_string(mol, 1, 0) == ""


needs_mdl = pytest.mark.skipif(mdl_reader_missing(), reason="the MDL reader is not merged yet (a stand-in)")


@pytest.fixture
def two_sdf(tmp_path):
    path = tmp_path / "two.sdf"
    path.write_text("".join(sd_records(NCI)[:2]))
    return str(path)


@needs_mdl
def test_next_reads_each_record_then_false(two_sdf):
    h = _kxio._open_reader(two_sdf)
    mol = kxchem.KxMolBase()
    assert [_kxio._ReaderHandle_next(h, mol) for _ in range(4)] == [True, True, False, False]


@needs_mdl
def test_next_grids_and_grid_tuples(two_sdf):
    grids = [kxgrid.KxScalarGrid(2, 1, 1, 0, 0, 0, 1.0, values=[1.5, 2.5]), kxgrid.KxScalarGrid()]
    h = _kxio._open_reader(two_sdf)
    mol = kxchem.KxMolBase()
    for bad, exc, message in (([grids[0], "x"], TypeError, "Expected KxScalarGrid in sequence."),
                              (5, TypeError, "Expected a sequence of KxScalarGrid.")):
        with pytest.raises(exc) as e:
            _kxio._ReaderHandle_next_grids(h, mol, bad)
        assert str(e.value) == message
    gone = kxgrid.KxScalarGrid()
    kxgrid._kxgrid.delete_KxScalarGrid(gone)
    with pytest.raises(RuntimeError) as e:
        _kxio._ReaderHandle_next_grids(h, mol, [gone])
    assert str(e.value) == "failed to extract grid pointer"
    # Nothing was read by the failed calls.
    assert [_kxio._ReaderHandle_next_grids(h, mol, grids) for _ in range(3)] == [0, 0, -1]
    assert grids[0].GetValues() == [1.5, 2.5]
    h = _kxio._open_reader(two_sdf)
    assert [_kxio._ReaderHandle_next_grid_tuple(h, mol) for _ in range(3)] == [(), (), None]


@needs_mdl
def test_iterating_skips_bad_records_with_their_warning(tmp_path, capfd):
    records = sd_records(NCI)[:3]
    bad = ("broken\n  junk\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
           "    0.0000    0.0000    0.0000 C   0  0\nxx\nM  END\n$$$$\n")
    path = tmp_path / "mixed.sdf"
    path.write_text(records[0] + bad + records[1] + records[2])
    titles = [m.GetTitle() for m in kxio.open_reader(str(path))]
    assert len(titles) == 3
    err = capfd.readouterr().err
    assert 'Error reading molecule "broken" in' in err


@needs_mdl
@pytest.mark.parametrize("name, titles", [
    ("m_end_damaged.sdf", ["ZINC03847541", "ZINC02124320"]),
    ("atomline_as_counts.sdf", ["ZINC01628630", "ZINC02124320", "ZINC02386460", "ZINC71404846"]),
    ("short_chunk_swallows_next.sdf", ["ZINC01628630", "ZINC03847541", "ZINC02124320"]),
    ("truncated_at_eof_counts_line.sdf", ["ZINC01628630", "ZINC03847541"]),
])
def test_damaged_sd_chunk_is_reported_and_spares_its_neighbours(name, titles, capfd):
    titles_read = [m.GetTitle() for m in kxio.open_reader(data_path("sdf", "damaged", name))]
    assert titles_read == titles
    assert capfd.readouterr().err.count("Error reading molecule") == 1


@needs_mdl
def test_sample_reads_and_converts(tmp_path):
    smiles = not smiles_writer_missing()
    with kxio.open_reader(SAMPLE) as reader, kxio.open_writer(str(tmp_path / "out.smi")) as smi, \
            kxio.open_writer(str(tmp_path / "out.sdf.gz")) as sdf:
        n = 0
        for mol in reader:
            assert mol.NumAtoms() > 0
            assert sdf.append(mol)
            assert smi.append(mol) == smiles
            n += 1
    assert n == 300
    if smiles:
        assert len((tmp_path / "out.smi").read_text().splitlines()) == 300
    with gzip.open(tmp_path / "out.sdf.gz", "rt") as f:  # a complete gzip member
        assert f.read().count("$$$$") == 300
    back = list(kxio.open_reader(str(tmp_path / "out.sdf.gz")))
    assert [m.NumAtoms() for m in back] == [m.NumAtoms() for m in kxio.open_reader(SAMPLE)]


@needs_mdl
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the address sanitizer keeps freed memory in quarantine")
def test_iteration_does_not_grow_memory():
    def passes(k):
        for _ in range(k):
            for _mol in kxio.open_reader(SAMPLE):
                pass
    passes(3)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    passes(15)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    assert after - before < 20 * 1024, (before, after)  # kilobytes


@needs_mdl
def test_generic_data_of_records():
    reader = kxio.open_reader(SAMPLE)
    mol = reader.read()
    pairs = reader.generic_data_pairs(mol)
    assert all(isinstance(k, str) for k, _ in pairs)


def test_writer_after_close_and_without_close(tmp_path):
    mol = kxchem.KxMolBase()
    mol.NewAtom(6)
    mol.SetTitle("methane")
    path = str(tmp_path / "a.sdf")
    h = _kxio._open_writer(path)
    assert _kxio._WriterHandle_append_mol(h, mol) is True
    assert _kxio._WriterHandle_append_grids(h, mol, []) is True
    assert _kxio._WriterHandle_append_grids(h, mol, [kxgrid.KxScalarGrid()]) is False
    assert _kxio._WriterHandle_close(h) is None
    assert _kxio._WriterHandle_append_mol(h, mol) is False
    assert _kxio._WriterHandle_close(h) is None
    assert open(path).read().count("$$$$") == 2
    # Dropping a writer without closing it still completes the file.
    gz = str(tmp_path / "b.sdf.gz")
    h = _kxio._open_writer(gz)
    _kxio._WriterHandle_append_mol(h, mol)
    del h
    with gzip.open(gz, "rt") as f:
        assert f.read().startswith("methane\n")


def test_open_failures(tmp_path):
    missing = str(tmp_path / "missing.sdf")
    with pytest.raises(kxio.KxioFileError) as e:
        _kxio._open_reader(missing)
    assert str(e.value) == "kxio: unable to open '%s' for reading" % missing
    # A write-only format is refused for reading, not read as SMILES.
    mopac = tmp_path / "x.mopac"
    mopac.write_text("C\n")
    with pytest.raises(kxio.KxioFormatError):
        _kxio._open_reader(str(mopac))
    with pytest.raises(kxio.KxioFileError):
        _kxio._open_writer(str(tmp_path / "no" / "dir.sdf"))


def test_resolve_format():
    assert _kxio._resolve_format(".SDF") == SDF_ID
    assert _kxio._resolve_format("sdf.gz") == SDF_ID
    assert kxio.resolve_format("smi") == 1
    for name in ("mmcif", "", ".nothing"):
        with pytest.raises(kxio.KxioFormatError) as e:
            _kxio._resolve_format(name)
        assert str(e.value) == ("kxio: unknown or unsupported format '%s' (not an KxChem string/bytes format)"
                                % name)


def test_one_shot_argument_errors():
    mol = kxchem.KxMolBase()
    with pytest.raises(OverflowError) as e:
        _kxio._mol_to_string(mol, -1, 0)
    assert str(e.value) == "in method '_mol_to_string', argument 2 of type 'unsigned int'"
    with pytest.raises(OverflowError):
        _kxio._mol_to_string(mol, 2 ** 32, 0)
    with pytest.raises(TypeError) as e:
        _kxio._mol_to_string(mol, 1.0, 0)
    assert str(e.value) == "in method '_mol_to_string', argument 2 of type 'unsigned int'"
    with pytest.raises(TypeError) as e:
        _kxio._mol_to_bytes(mol, 1, 0, 1)
    assert str(e.value) == "in method '_mol_to_bytes', argument 4 of type 'bool'"
    with pytest.raises(TypeError):
        _kxio._mol_from_bytes(mol, "not bytes", 1, 0, False)
    with pytest.raises(TypeError) as e:
        _kxio._mol_to_string(None, 1, 0)
    assert str(e.value) == "Null reference."
    with pytest.raises(TypeError) as e:
        _kxio._mol_to_string("C", 1, 0)
    assert str(e.value) == "Expected KxMolBase-derived object."
    with pytest.raises(kxio.KxioFormatError) as e:
        _kxio._mol_to_string(mol, 19, 0)  # the ISIS sketch format: read only
    assert str(e.value) == "kxio: format is not writeable as a string"
    with pytest.raises(kxio.KxioFormatError) as e:
        _kxio._mol_from_bytes(mol, b"", 13, 0, False)  # MOPAC: write only
    assert str(e.value) == "kxio: format is not readable from bytes"


def test_text_results_keep_bytes_that_are_not_utf8():
    mol = kxchem.KxMolBase()
    mol.NewAtom(6)
    mol.SetTitle(b"caf\xe9")  # not UTF-8: surrogate escapes, not an error
    text = kxio.mol_to_string(mol, "sdf")
    assert text.startswith("caf\udce9\n")
    back = kxchem.KxMolBase()
    mol.SetTitle("caf\u00e9")
    assert kxio.mol_from_string(back, kxio.mol_to_string(mol, ".SDF"), "sdf")
    assert back.GetTitle() == "caf\u00e9"
    assert kxio.mol_from_bytes(back, kxio.mol_to_bytes(mol, "sdf", gzip=True), "sdf", gzip=True)
    assert back.NumAtoms() == 1
    assert kxio.mol_to_bytes(mol, 8).startswith("caf\u00e9\n".encode())


def test_damaged_inchi_is_refused_without_harm(capfd):
    # Bond 11-14 twice with a stereo layer: the InChI library, given this,
    # overwrote its stack and the interpreter died.
    bad = ("InChI=1S/C14H14O/c15-14(11-9-5-2-6-10-13)11-12-7-3-1-4-8-12/"
           "h1-10,14-15H,11H2/t14-/m1/s1")
    mol = kxchem.KxMolBase()
    assert not kxio.mol_from_string(mol, bad, "inchi")
    assert mol.NumAtoms() == 0
    assert f"Warning: KxParseInChI failed on '{bad}'" in capfd.readouterr().err
    assert kxio.mol_from_string(mol, "InChI=1S/C4H10O/c1-3-4(2)5/h4-5H,3H2,1-2H3/t4-/m1/s1", "inchi")
    assert mol.NumAtoms() == 5


@needs_mdl
def test_text_with_surrogate_escapes_goes_back_in_unchanged():
    path = data_path("python", "nonutf8_sd_value.sdf")
    mol = kxio.open_reader(path).read()
    text = kxio.mol_to_string(mol, "sdf")
    raw = text.encode("utf-8", "surrogateescape")
    assert b"value \xe9\xff\n" in raw
    back = kxchem.KxMolBase()
    assert kxio.mol_from_string(back, text, "sdf")
    assert back.NumAtoms() == mol.NumAtoms() and back.GetTitle() == mol.GetTitle()
    assert without_write_time(kxio.mol_to_string(back, "sdf")) == without_write_time(text)
    assert without_write_time(kxio.mol_to_bytes(back, "sdf")) == without_write_time(raw)
    # Only the escapes of the text results stand for bytes; other lone
    # surrogates are still refused.
    with pytest.raises(TypeError) as e:
        _kxio._mol_from_string(back, "\ud800", SDF_ID, 0)
    assert str(e.value) == "in method '_mol_from_string', argument 2 of type 'std::string const &'"


@pytest.mark.parametrize("ext", [".xyz", ".mol2", ".csv", ".cif", ".mopac"])
def test_append_is_true_only_when_the_record_was_written(tmp_path, capfd, ext):
    # Holds for a format's real writer and for its stand-in, which refuses;
    # a real writer that refuses (CIF without crystal data) names the record.
    mol = kxchem.KxMolBase()
    assert kxio.mol_from_string(mol, "CCO ethanol", "smi")
    path = tmp_path / ("out" + ext)
    with kxio.open_writer(str(path)) as w:
        written = w.append(mol)
    assert written == (path.stat().st_size > 0)
    if not written:
        err = capfd.readouterr().err
        assert ("Output molecule format not correctly defined." in err or
                "Unable to write ethanol to a " in err)


@needs_mdl
def test_multi_conformer_molecules_and_unicode_paths(tmp_path, two_sdf):
    h = _kxio._open_reader(two_sdf)
    mc = kxchem.KxMCMol()
    assert _kxio._ReaderHandle_next(h, mc)
    assert mc.NumAtoms() > 0 and mc.NumConfs() >= 1
    path = str(tmp_path / "caf\u00e9.sdf")  # passed to the system as UTF-8
    with kxio.open_writer(path) as w:
        assert w.append(mc)
    assert os.path.exists(path)
    assert [m.NumAtoms() for m in kxio.open_reader(path)] == [mc.NumAtoms()]


def opens(path):
    try:
        kxio.open_reader(path).close()
        return True
    except kxio.KxioError:
        return False


ITERATED_FILES = sorted(
    p for p in [os.path.join(d, f) for sub in ("pdb", "mmcif", "biomolecules", "lost_records")
                for d in [data_path(sub)] for f in os.listdir(d)]
    + [SAMPLE, NCI, data_path("python", "nonutf8_sd_value.sdf")] if opens(p))


def records_into_given_molecules(path):
    """Every record read into a molecule made by the caller, one per read."""
    mols = []
    with kxio.open_reader(path) as reader:
        while True:
            mol = kxchem.KxMolBase()
            if reader.read(mol) is None:
                return mols
            mols.append(mol)


def record_text(mol):
    # Records written at different moments: the SD text without its time.
    return (type(mol), mol.thisown, mol.GetTitle(), mol.NumAtoms(), mol.NumBonds(), mol.NumGroups(),
            without_write_time(kxio.mol_to_string(mol, "sdf")), kxio.mol_to_string(mol, "smi"))


@pytest.mark.parametrize("path", ITERATED_FILES, ids=os.path.basename)
def test_iteration_gives_what_reading_into_a_molecule_gives(path, capfd):
    # Iterating makes each molecule in the module, and none at the end of the
    # input; reading into the caller's molecules is the long way round, and
    # read() and a subclass's iteration (through read()) are ways between.
    # All give the same records, as the same class, with the same warnings.
    iterate_and_read_alike(path, capfd)


PDB_ATOM = b"ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N\n"
PDB_MODEL = b"MODEL        1\n" + PDB_ATOM + b"ENDMDL\n"
# Files whose ends differ: where the module may know the end before reading
# and where it may not.
FILE_ENDS = {
    "one.pdb": PDB_ATOM,
    "blank_tail.pdb": PDB_ATOM + b"END\n\n  \n\n",
    "no_line_feed.pdb": PDB_ATOM[:-1],
    "cut_tail.pdb": PDB_ATOM + b"END\nATOM      2  C   AL",
    "junk_tail.pdb": PDB_ATOM + b"END\n\x01\x02junk\n",
    "models.pdb": PDB_MODEL * 3 + b"END\n",
    "empty.pdb": b"",
    "one.pdb.gz": gzip.compress(PDB_ATOM + b"END\n"),
    "cut_tail.pdb.gz": gzip.compress(PDB_ATOM + b"END\nATOM      2  C   AL"),
    "blank_tail.sdf": b"x\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                      b"    0.0000    0.0000    0.0000 C   0  0\nM  END\n$$$$\n\n\n",
}


@pytest.mark.parametrize("name", sorted(FILE_ENDS))
def test_iteration_at_every_kind_of_end(name, tmp_path, capfd):
    path = str(tmp_path / name)
    with open(path, "wb") as f:
        f.write(FILE_ENDS[name])
    iterate_and_read_alike(path, capfd)


def iterate_and_read_alike(path, capfd):
    given = records_into_given_molecules(path)
    given_err = capfd.readouterr().err
    reader = kxio.open_reader(path)
    made = list(reader)
    assert capfd.readouterr().err == given_err
    assert reader.read() is None and reader.read() is None
    assert [record_text(m) for m in made] == [record_text(m) for m in given]
    capfd.readouterr()  # what writing the records said
    read = []
    with kxio.open_reader(path) as reader:
        while (mol := reader.read()) is not None:
            read.append(mol)
    assert capfd.readouterr().err == given_err
    by_subclass = list(Plain(path))
    assert capfd.readouterr().err == given_err
    for mols in (read, by_subclass):
        assert [record_text(m) for m in mols] == [record_text(m) for m in given]
    for mol in made:
        mol.NewAtom(6)  # an ordinary molecule of the caller's from here on


class Plain(kxio.Reader):
    """A subclass that changes nothing: it iterates through read()."""


def test_reader_is_its_own_iterator_and_shares_its_handle_with_read(two_sdf):
    # Iteration and read() take records from one handle, in turn; a closed
    # reader (even mid-iteration) ends the iteration, and so does the end of
    # the input, every time it is asked again.
    reader = kxio.Reader(path=two_sdf)
    assert reader.path == two_sdf and iter(reader) is reader
    first = next(reader)
    second = reader.read()
    assert [first.GetTitle(), second.GetTitle()] == [m.GetTitle() for m in kxio.open_reader(two_sdf)]
    assert next(reader, None) is None and next(reader, None) is None and list(reader) == []
    reader = kxio.open_reader(two_sdf)
    for mol in reader:
        reader.close()
    assert mol.GetTitle() == first.GetTitle() and next(reader, None) is None and reader.read() is None
    with pytest.raises(TypeError):
        kxio.Reader()
    with pytest.raises(kxio.KxioFileError):
        kxio.Reader(two_sdf + ".missing.sdf")


class Tagging(kxio.Reader):
    """A reader that marks what its read() gives and counts the calls."""

    def __init__(self, path):
        super().__init__(path)
        self.calls = 0

    def read(self, mol=None):
        self.calls += 1
        mol = super().read(mol)
        if mol is not None:
            mol.SetTitle("seen by the subclass")
        return mol


def test_subclass_iterates_through_its_own_read(two_sdf):
    # Only the package's own Reader takes the module's short cut: iterating
    # a subclass calls its read(), once per record and once for the end.
    reader = Tagging(two_sdf)
    assert [m.GetTitle() for m in reader] == ["seen by the subclass"] * 2
    assert reader.calls == 3
    assert next(reader, None) is None and reader.calls == 4
    # A closed subclass reader ends the iteration too.
    reader = Tagging(two_sdf)
    for mol in reader:
        reader.close()
    assert reader.calls == 2 and next(reader, None) is None


@pytest.mark.parametrize("name", ["missing.pdb", "directory.pdb", "directory", "file.unknownext", "", None, 5])
def test_readers_fail_to_open_as_the_module_does(name, tmp_path, capfd):
    # Reader(path), open_reader(path) and a subclass raise what the module's
    # own opener raises: the installed classes, the same messages.
    os.mkdir(tmp_path / "directory.pdb")
    os.mkdir(tmp_path / "directory")
    path = str(tmp_path / name) if isinstance(name, str) and name else name
    with pytest.raises(Exception) as expected:
        _kxio._open_reader(path)
    if name in ("missing.pdb", "directory.pdb"):
        assert type(expected.value) is kxio.KxioFileError
        assert str(expected.value) == "kxio: unable to open '%s' for reading" % path
    for opener in (kxio.Reader, kxio.open_reader, Tagging):
        with pytest.raises(Exception) as e:
            opener(path)
        assert (type(e.value), str(e.value)) == (type(expected.value), str(expected.value))
    capfd.readouterr()
