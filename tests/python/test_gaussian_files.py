"""Gaussian cube files (read and written) and formatted-checkpoint files
(read only) through the module."""
import gzip
import shutil

import pytest

from conftest import data_path
from quorvel import _kxio, kxchem, kxgrid, kxio

KXCHEM_ENDINGS = [".kxb.gz", ".sdf.gz", ".mol2.gz", ".pdb.gz", ".smi.gz", ".csv.gz", ".xyz.gz", ".ent.gz", ".sdf",
                  ".mol", ".mol2", ".pdb", ".ent", ".kxb", ".kxz", ".smi", ".ism", ".can", ".csv", ".xyz", ".fasta",
                  ".cif", ".mmcif", ".mopac", ".cdx"]

SMALL_CUBE = ("comment one\ncomment two\n"
              "    2    0.0 0.0 0.0\n"
              "    2    0.5 0.0 0.0\n    3    0.0 0.5 0.0\n    4    0.0 0.0 0.5\n"
              "    6    6.0    0.0 0.0 0.0\n    1    1.0    1.0 -2.0 0.5\n"
              + "".join(" %d %d %d %d\n" % tuple(100 * i + 10 * j + k for k in range(4))
                        for i in range(2) for j in range(3)))


def fixture_copy(tmp_path, relative):
    """The fixture as a plain file in tmp_path (decompressed when ".gz")."""
    src = data_path(*relative.split("/"))
    name = src.rsplit("/", 1)[-1]
    if name.endswith(".gz"):
        name = name[:-3]
        dst = tmp_path / name
        with gzip.open(src, "rb") as f, open(dst, "wb") as out:
            shutil.copyfileobj(f, out)
    else:
        dst = tmp_path / name
        shutil.copyfile(src, dst)
    return str(dst)


def format_infos():
    if hasattr(kxio, "formats"):
        return list(kxio.formats())
    if hasattr(_kxio, "FormatRegistry_formats"):
        return list(_kxio.FormatRegistry_formats(_kxio.FormatRegistry_instance()))
    pytest.skip("format descriptions are not exposed to Python in this build")


def test_formats_name_the_three_handlers_in_order():
    infos = format_infos()
    assert [i.name for i in infos] == ["KxChem", "CUBE", "FCHK"]
    assert list(infos[0].extensions) == KXCHEM_ENDINGS
    assert list(infos[1].extensions) == [".cube", ".cub"]
    assert list(infos[2].extensions) == [".fchk", ".fch"]
    assert [i.supports_write for i in infos] == [True, True, False]


def test_cube_grid_values_by_lattice_point_and_byte_identical_rewrite(tmp_path):
    path = tmp_path / "small.cube"
    path.write_text(SMALL_CUBE)
    with kxio.open_reader(str(path)) as reader:
        mol, grids = reader.read_with_grids()
        assert reader.read_with_grids() is None
    assert mol.NumAtoms() == 2
    assert [a.GetAtomicNum() for a in mol.GetAtoms()] == [6, 1]
    (grid,) = grids
    assert (grid.GetXDim(), grid.GetYDim(), grid.GetZDim()) == (2, 3, 4)
    assert all(grid.GetValue(x, y, z) == 100 * x + 10 * y + z
               for x in range(2) for y in range(3) for z in range(4))

    first, second = tmp_path / "first.cube", tmp_path / "second.cub"
    with kxio.open_writer(str(first)) as writer:
        assert writer.append(mol, grid) is True
    with kxio.open_reader(str(first)) as reader:
        mol2, grids2 = reader.read_with_grids()
    assert grids2[0].GetValues() == grid.GetValues()
    with kxio.open_writer(str(second)) as writer:
        writer.append(mol2, *grids2)
    assert first.read_bytes() == second.read_bytes()
    assert first.read_text().splitlines()[:2] == ["CUBE file written by kxio", "KxScalarGrid volumetric data"]


@pytest.mark.parametrize("relative,atoms,ngrids", [
    ("cube/iodata_cubegen_ch4_6points.cube", 5, 1),
    ("cube/iodata_cubegen_h2o_5points.cube", 3, 1),
    ("cube/rdkit_test3.cube", 2, 1),
])
def test_real_cube_files_round_trip(tmp_path, relative, atoms, ngrids):
    src = fixture_copy(tmp_path, relative)
    handle = _kxio._open_reader(src)
    mol = kxchem.KxMolBase()
    grids = _kxio._ReaderHandle_next_grid_tuple(handle, mol)
    assert mol.NumAtoms() == atoms and len(grids) == ngrids
    out = str(tmp_path / "out.cube")
    with kxio.open_writer(out) as writer:
        writer.append(mol, *grids)
    back = kxchem.KxMolBase()
    targets = [kxgrid.KxScalarGrid() for _ in range(ngrids + 1)]
    assert _kxio._ReaderHandle_next_grids(_kxio._open_reader(out), back, targets) == ngrids
    for g, t in zip(grids, targets):
        assert t.GetValues() == g.GetValues()
        assert (t.GetXDim(), t.GetSpacing()) == (g.GetXDim(), g.GetSpacing())
    assert targets[-1].GetSize() == 1  # beyond the file's grids: untouched


def test_cube_messages(tmp_path):
    mol = kxchem.KxMolBase()
    mol.NewAtom(6)
    grid = kxgrid.KxScalarGrid(2, 2, 2, 0, 0, 0, 1.0)
    writer = kxio.open_writer(str(tmp_path / "x.cube"))
    with pytest.raises(kxio.KxioFormatError) as e:
        writer.append(mol)
    assert str(e.value) == "kxio: CUBE requires at least one grid; use append(mol, grid) / writer.append(mol, *grids)"
    assert writer.append(mol, grid) is True
    with pytest.raises(kxio.KxioFormatError) as e:
        writer.append(mol, grid)
    assert str(e.value) == "kxio: CUBE holds a single record; cannot append again"
    writer.close()

    nowhere = kxio.open_writer(str(tmp_path / "missing" / "x.cube"))
    with pytest.raises(kxio.KxioFileError):
        nowhere.append(mol, grid)

    bad = tmp_path / "bad.cube"
    bad.write_text(SMALL_CUBE.replace("    2    0.0 0.0 0.0\n", "    2    0.0 0.0 0.0 24\n"))
    reader = kxio.open_reader(str(bad))
    with pytest.raises(kxio.KxioFormatError) as e:
        reader.read_with_grids()
    assert str(e.value) == "kxio: CUBE: unexpected extra data on origin"
    assert reader.read_with_grids() is None  # a failed read ends the file


def test_fchk_results_as_pairs_in_file_order(tmp_path):
    path = fixture_copy(tmp_path, "fchk/iodata_h2o_sto3g.fchk")
    with kxio.open_reader(path) as reader:
        mol = reader.read()
        assert reader.read() is None
        pairs = reader.generic_data_pairs(mol)
    assert mol.GetTitle() == "H2O Optimization"
    assert [a.GetAtomicNum() for a in mol.GetAtoms()] == [8, 1, 1]
    assert pairs == [("Method", "RHF"), ("Basis", "STO-3G"), ("Charge", 0), ("Multiplicity", 1),
                     ("Number of electrons", 10), ("Total Energy", -74.96590121707993)]

    handle = _kxio._open_reader(path)
    assert _kxio._ReaderHandle_next_grid_tuple(handle, kxchem.KxMolBase()) == ()
    assert _kxio._ReaderHandle_next_grids(_kxio._open_reader(path), kxchem.KxMolBase(), []) == 0


def test_fchk_messages(tmp_path):
    text = open(data_path("fchk", "iodata_h2o_sto3g.fchk")).read()
    bad = tmp_path / "bad.fch"
    bad.write_text(text.replace("Charge                                     I                0",
                                "Charge                                     I              1 2"))
    with pytest.raises(kxio.KxioFormatError) as e:
        kxio.open_reader(str(bad)).read()
    assert str(e.value) == "kxio: malformed FCHK charge"
    with pytest.raises(kxio.KxioFormatError) as e:
        kxio.open_writer(str(tmp_path / "out.fchk"))
    assert str(e.value) == "kxio: FCHK is read-only; writing is not supported"
    with pytest.raises(kxio.KxioFileError) as e:
        kxio.open_reader(str(tmp_path / "missing.fchk")).read()
    assert str(e.value) == "kxio: unable to open '%s' for reading" % (tmp_path / "missing.fchk")
