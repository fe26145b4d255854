"""The main example converts the bundled sample and reports its counts."""
import os
import re
import subprocess
import sys

import pytest

from quorvel import kxio
from conftest import data_path

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "read_write_sdf.py")


def test_example_converts_the_sample(tmp_path):
    if kxio.open_reader(data_path("sdf", "rdkit_NCI_aids_few.sdf")).read() is None:
        pytest.skip("the MDL reader is not merged yet (a stand-in): the example reads nothing")
    proc = subprocess.run([sys.executable, EXAMPLE, data_path("python", "zinc_300.sdf.gz"), str(tmp_path)],
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    counts = dict(re.findall(r"^(records [a-z ]+?)(?: as \w+)?: (\d+)", proc.stdout, re.M))
    assert "records read: 300" in proc.stdout
    from test_reading_writing import smiles_writer_missing
    if smiles_writer_missing():
        # Each record not written says why.
        assert "records written as SMILES: 0" in proc.stdout
        assert proc.stdout.count("not written as SMILES: record") == 300
    else:
        assert "records written as SMILES: 300" in proc.stdout
        assert len((tmp_path / "molecules.smi").read_text().splitlines()) == 300
    assert "records written as SDF: 300" in proc.stdout
    assert "records skipped: 0" in proc.stdout, counts
    assert (tmp_path / "molecules.sdf").read_text().count("$$$$") == 300
