import os
import re
import subprocess
import sys

import pytest

DATA = os.environ.get("KX_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "data"))


def data_path(*parts):
    return os.path.join(DATA, *parts)


# The program line of an MDL record holds the minute it was written in:
# "  -KxChem-" and MMDDYYHHmm before the dimension.
_WRITTEN_AT = re.compile(r"(?m)^(  -KxChem-)[0-9]{10}(?=[23]D\r?$)")
_WRITTEN_AT_BYTES = re.compile(_WRITTEN_AT.pattern.encode())


def without_write_time(text):
    """MDL text (str or bytes) with the time on every program line blanked,
    so that two writes of the same molecules compare equal whenever they
    were made."""
    if isinstance(text, bytes):
        return _WRITTEN_AT_BYTES.sub(b"\\1" + b" " * 10, text)
    return _WRITTEN_AT.sub("\\1" + " " * 10, text)


def run_python(code, env=None, cwd=None):
    """Runs ``code`` in a fresh interpreter with this one's environment;
    returns (returncode, stdout, stderr)."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=full_env, cwd=cwd,
                          timeout=300)
    return proc.returncode, proc.stdout, proc.stderr


@pytest.fixture
def fresh_python():
    return run_python
