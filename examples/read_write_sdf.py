#!/usr/bin/python3
"""Reads a (gzipped) SD file with quorvel.kxio and writes every molecule out
again as SMILES and as SDF, then reports how many records were read, written
and skipped, and why.

    PYTHONPATH=build/python /usr/bin/python3 examples/read_write_sdf.py [IN.sdf.gz] [OUT_DIR]

Without arguments it reads the bundled sample (300 molecules of the ZINC
database) and writes into a new temporary directory.
"""
import os
import sys
import tempfile

from quorvel import kxio

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "tests", "data", "python", "zinc_300.sdf.gz")


class StderrLog:
    """Collects what the toolkit writes to standard error (its warnings say
    why a record was skipped or not written), a piece at a time."""

    def __enter__(self):
        sys.stderr.flush()
        self._file = tempfile.TemporaryFile(mode="w+b")
        self._saved = os.dup(2)
        os.dup2(self._file.fileno(), 2)
        self._pos = 0
        return self

    def take(self):
        """The lines written since the last call."""
        self._file.seek(self._pos)
        data = self._file.read()
        self._pos += len(data)
        return [line for line in data.decode("utf-8", "replace").splitlines() if line.strip()]

    def __exit__(self, *exc):
        sys.stderr.flush()
        os.dup2(self._saved, 2)
        os.close(self._saved)
        self._file.close()
        return False


def convert(path, out_dir):
    outputs = {"SMILES": os.path.join(out_dir, "molecules.smi"), "SDF": os.path.join(out_dir, "molecules.sdf")}
    read = 0
    written = {name: 0 for name in outputs}
    skipped = []      # reader warnings: records that could not be parsed
    not_written = []  # (format, record number, warnings)
    with StderrLog() as log, kxio.open_reader(path) as reader:
        writers = {name: kxio.open_writer(target) for name, target in outputs.items()}
        try:
            while True:
                mol = reader.read()
                skipped.extend(line for line in log.take() if "Error reading molecule" in line)
                if mol is None:
                    break
                read += 1
                for name, writer in writers.items():
                    if writer.append(mol):
                        written[name] += 1
                    else:
                        not_written.append((name, read, log.take()))
                log.take()  # other notes of the writers (none expected)
        finally:
            for writer in writers.values():
                writer.close()
        # Warnings of the last read (a record cut short at the end).
        skipped.extend(line for line in log.take() if "Error reading molecule" in line)
    return read, written, outputs, skipped, not_written


def main(argv):
    path = argv[1] if len(argv) > 1 else SAMPLE
    out_dir = argv[2] if len(argv) > 2 else tempfile.mkdtemp(prefix="kxio-example-")
    os.makedirs(out_dir, exist_ok=True)
    read, written, outputs, skipped, not_written = convert(path, out_dir)
    print("input: %s" % path)
    print("records read: %d" % read)
    for name, count in written.items():
        print("records written as %s: %d (%s)" % (name, count, outputs[name]))
    print("records skipped: %d" % len(skipped))
    for reason in skipped:
        print("  skipped: %s" % reason)
    # Records that one writer refused, grouped by the writer's reason.
    groups = {}
    for name, number, reasons in not_written:
        groups.setdefault((name, "; ".join(reasons) or "no reason given"), []).append(number)
    for (name, reason), numbers in groups.items():
        shown = ", ".join(str(n) for n in numbers[:5]) + (", ..." if len(numbers) > 5 else "")
        print("  not written as %s: %d records (%s): %s" % (name, len(numbers), shown, reason))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
