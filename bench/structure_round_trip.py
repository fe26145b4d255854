"""PDB -> mmCIF -> PDB and mmCIF -> mmCIF over every structure file of some
folders (by default the pdb and mmcif folders of ../shared/testdata): the
same atoms, residue names and numbers, chains, entities, HETATM flags and
models as gemmi's strict reader sees them, by the check of
tests/python/test_structure_round_trip.py; then read, written as mmCIF and
read again, the same molecules (canonical stereo SMILES, atoms, bonds),
with label numbers that index the written sequences; read, written as PDB
and read again, the same chemistry; and blank chain ids
and several models through our writers (the review inputs of those beside
the default folders), with gemmi and RDKit reading what we wrote; and SD
and MOL2 files among the folders (by default those of the shared test
data), their flat records through our PDB and mmCIF with their bonds.
Prints one line a file and the counts; exits 1 on any difference.

    PYTHONPATH=build/python /usr/bin/python3 bench/structure_round_trip.py [FOLDER ...]
"""
import glob
import os
import pathlib
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "python"))
import test_structure_round_trip as check  # noqa: E402

folders = sys.argv[1:] or [os.path.join(here, "..", "..", "shared", "testdata", d) for d in ("pdb", "mmcif")]
files = sorted(p for d in folders for p in glob.glob(os.path.join(d, "*"))
               if p.endswith((".pdb", ".pdb.gz", ".ent", ".cif", ".cif.gz")))
counts = {"same": 0, "different": 0, "no atoms": 0, "source refused by gemmi": 0}
for path in files:
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        try:
            source = check.unpacked(path, tmp)
            try:
                check.strict_structure(source)
                readable = True
            except Exception as e:  # nothing to compare with
                readable = False
                print(f"{os.path.basename(path)}: gemmi: {e}")
            if not check.has_atoms(source):
                outcome = "no atoms"
            elif not readable:
                outcome = "source refused by gemmi"
            else:
                check.check_round_trip(path, tmp)
                outcome = "same"
        except Exception as e:  # an assertion or a file gemmi refuses
            outcome = "different"
            print(f"{os.path.basename(path)}: {type(e).__name__}: {str(e)[:300]}")
    counts[outcome] += 1
    print(f"{outcome:10s} {os.path.relpath(path)}")
print(f"{len(files)} files: " + ", ".join(f"{v} {k}" for k, v in counts.items()))


def differences(files, label, check, summary):
    """`check(path, tmp)` over the files, one line a file; the number that
    raised."""
    different = 0
    for path in files:
        with tempfile.TemporaryDirectory() as tmp:
            try:
                check(path, pathlib.Path(tmp))
                outcome = "same"
            except Exception as e:
                outcome = "different"
                print(f"{os.path.basename(path)}: {type(e).__name__}: {str(e)[:300]}")
                different += 1
        print(f"{label} {outcome:10s} {os.path.relpath(path)}")
    print(f"{len(files)} files {summary}: {different} different")
    return different


def mmcif_chemistry(files):
    """Read, written as mmCIF, read again: the same canonical stereo SMILES,
    atoms and bonds (check_mmcif_chemistry). The number of differences."""
    def both(path, tmp):
        check.check_mmcif_chemistry(path, tmp)
        check.check_label_numbers(path, tmp)
    return differences(files, "chemistry", both, "through mmCIF")


def chains_and_models(files):
    """Blank chain ids and several models (test_pdb_round_trip.py): each PDB
    file as it is and with its chain column blank, PDB -> mmCIF -> read ->
    PDB -> read keeps atoms, bonds and residue order, keeps the chains that
    TER records separate apart and makes each polymer chain one polymer
    entity; the molecules of each file written to one PDB file are every
    model in gemmi and in RDKit (when installed) and read back as each
    written alone. The number of differences."""
    import test_pdb_round_trip as pdb_check
    try:
        from rdkit import Chem, RDLogger
        RDLogger.DisableLog("rdApp.*")
    except ImportError:
        Chem = None

    def both(path, tmp):
        if path.endswith((".pdb", ".pdb.gz", ".ent")):
            pdb_check.check_blank_chains(path, str(tmp))
        models = pdb_check.check_models(path, str(tmp))
        if Chem is not None and models > 1:
            mol = Chem.MolFromPDBFile(os.path.join(tmp, "models.pdb"), sanitize=False, removeHs=False)
            assert mol is not None and mol.GetNumConformers() == models, "RDKit reads fewer models"
    return differences(files, "chains/models", both, "through blank chains and models")


def pdb_chemistry(files):
    """Read, written as PDB, read again: the same atoms and written records,
    and from PDB sources the same bonds and canonical stereo SMILES
    (check_file of tests/python/test_pdb_round_trip.py). The number of
    differences."""
    import test_pdb_round_trip as pdb_check
    return differences(files, "pdb", lambda path, tmp: pdb_check.check_file(path, str(tmp)), "through PDB")


chemistry_different = mmcif_chemistry(files) + pdb_chemistry(files)
# The review inputs of blank chains and several models beside the folders.
reviewed = os.path.join(here, "..", "..", "shared", "review-inputs")
extra = sorted(glob.glob(os.path.join(reviewed, "w6-structures", "*.pdb"))) + \
    glob.glob(os.path.join(reviewed, "w5-formats", "aurka_protein_2c6e.pdb"))
chains_different = chains_and_models(files + ([] if sys.argv[1:] else extra))


def drawing_round_trips(folders):
    """SD and MOL2 files among the folders (or named themselves): each record drawn
    flat through our PDB and our mmCIF keeps its bonds (check_drawings of
    tests/python/test_pdb_round_trip.py). The number of files that do not."""
    import test_pdb_round_trip as pdb_check
    different = 0
    for path in pdb_check.drawing_files(folders):
        with tempfile.TemporaryDirectory() as tmp:
            try:
                outcome = f"same ({pdb_check.check_drawings(path, tmp)} drawings)"
            except AssertionError as e:
                outcome = f"different: {str(e)[:300]}"
                different += 1
        print(f"drawing {outcome:10s} {os.path.relpath(path)}")
    return different


# The SD and MOL2 files of the shared test data beside the default folders.
drawings_different = drawing_round_trips(folders if sys.argv[1:] else
                                         [os.path.join(here, "..", "..", "shared", "testdata", d)
                                          for d in ("sdf", "mol2")])
sys.exit(1 if counts["different"] or chemistry_different or chains_different or drawings_different else 0)
