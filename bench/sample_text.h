#pragma once
// Molecule-file-like text for the stream benchmarks: fixed-width atom lines
// with varying coordinates and, when `bond_lines` is set, short bond lines
// now and then. Deterministic for a given seed.
#include <cstdio>
#include <random>
#include <string>

inline std::string KxBenchSampleText(size_t n, unsigned seed, bool bond_lines) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n + 128);
  char line[128];
  while (s.size() < n) {
    std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f C   0  0  0  0  0  0  0  0  0  0  0  0\n",
                  (rng() % 200000) / 10000.0 - 10, (rng() % 200000) / 10000.0 - 10, 0.0);
    s += line;
    if (bond_lines && rng() % 8 == 0) s += "  1  2  1  0\n";
  }
  s.resize(n);
  return s;
}
