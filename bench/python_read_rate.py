"""Prints "<records> <seconds>" for iterating quorvel.kxio.open_reader over a file."""
import sys
import time

from quorvel import kxio

start = time.perf_counter()
n = 0
for _mol in kxio.open_reader(sys.argv[1]):
    n += 1
print(n, time.perf_counter() - start)
