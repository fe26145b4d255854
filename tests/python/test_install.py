"""The package installed into a prefix imports with no build tree on the path."""
import os
import shutil
import subprocess
import sys

import pytest

BUILD = os.environ.get("KX_BUILD_DIR")


@pytest.mark.skipif(not BUILD or not shutil.which("cmake"), reason="needs the build tree and cmake")
def test_installed_package_imports(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix)], check=True, capture_output=True)
    site = prefix / "lib" / "python3" / "dist-packages"
    assert (site / "quorvel" / "kxio.py").exists()
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "KX_BUILD_DIR")}
    env["PYTHONPATH"] = str(site)
    code = ("import quorvel.kxio as k, quorvel.kxchem as c, sys\n"
            "assert k.__file__.startswith(%r)\n"
            "assert not any(%r in p for p in sys.path)\n"
            "try:\n"
            "    k.open_reader('DATA.SDF')\n"
            "except k.KxioFormatError as e:\n"
            "    print(e)\n"
            "print(c.KxMolBase().NumAtoms())\n") % (str(site), BUILD)
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd=str(tmp_path))
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout == "kxio: unrecognized file extension for 'DATA.SDF'\n0\n"
