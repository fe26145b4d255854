"""The main example converts the bundled sample and reports its counts."""
import os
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

    assert "records read: 300" in proc.stdout
    from test_reading_writing import smiles_writer_missing
    if smiles_writer_missing():
        # Each record not written says why.
        assert "records written as SMILES: 0" in proc.stdout
        assert "not written as SMILES: 300 records (1, 2, 3, 4, 5, ...): Warning: " in proc.stdout
    else:
        assert "records written as SMILES: 300" in proc.stdout
        assert len((tmp_path / "molecules.smi").read_text().splitlines()) == 300
    assert "records written as SDF: 300" in proc.stdout
    assert "records skipped: 0" in proc.stdout
    assert (tmp_path / "molecules.sdf").read_text().count("$$$$") == 300


def test_example_reports_skipped_records_with_their_reason(tmp_path):
    from test_reading_writing import sd_records, NCI
    if kxio.open_reader(NCI).read() is None:
        pytest.skip("the MDL reader is not merged yet (a stand-in): the example reads nothing")
    bad = ("broken\n  junk\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
           "    0.0000    0.0000    0.0000 C   0  0\nxx\nM  END\n$$$$\n")
    src = tmp_path / "in.sdf"
    src.write_text(sd_records(NCI)[0] + bad + sd_records(NCI)[1])
    proc = subprocess.run([sys.executable, EXAMPLE, str(src), str(tmp_path / "out")], capture_output=True, text=True,
                          timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert "records read: 2" in proc.stdout
    assert "records written as SDF: 2" in proc.stdout
    assert "records skipped: 1\n" in proc.stdout
    assert 'skipped: Warning: Error reading molecule "broken" in MDL SDF format.' in proc.stdout
