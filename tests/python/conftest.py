import os
import subprocess
import sys

import pytest

DATA = os.environ.get("KX_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "data"))


def data_path(*parts):
    return os.path.join(DATA, *parts)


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
