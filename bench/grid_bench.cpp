// Regularising skew grids and interpolating regular ones: points per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "grid/skew_grid.h"

namespace {

using namespace KxSystem;

// Builds an n×n×n grid with spacing 0.5, mid set to (0, 0, 0) and an upper-triangular cell matrix
// with off-diagonal terms, so the cells are sheared rather than axis-aligned. Each value is
// sin(0.001·i) of its flat index, for example sin(1.0) ≈ 0.84 at i = 1000.
KxZarbGrid ShearedLattice(unsigned n, bool periodic) {
  KxZarbGrid z;
  z.SetSpacing(0.5f);
  z.SetDimensions(n, n, n);
  z.SetMid(0, 0, 0);
  const float m[9] = {1, 0.3f, 0.1f, 0, 0.95f, 0.2f, 0, 0, 0.9f};
  z.SetCellMatrix(m);
  z.SetPeriodic(periodic);
  float* v = z.GetFloatGrids().GetValues();
  for (size_t i = 0; i < z.GetSize(); ++i) v[i] = std::sin(0.001f * static_cast<float>(i));
  return z;
}

void BM_RegularizeSkew(benchmark::State& state) {
  // The source is built once, outside the timed loop, and `out` is reused by every iteration;
  // range(1) picks the periodic or the bounded case.
  const KxZarbGrid src = ShearedLattice(static_cast<unsigned>(state.range(0)), state.range(1) != 0);
  KxZarbGrid out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KxRegularizeZarbGrid(out, src, 0.0f));
  }
  // The item count is output points, taken from `out` as the last iteration left it.
  state.SetItemsProcessed(state.iterations() * out.GetSize());
  state.SetLabel(state.range(1) ? "periodic" : "bounded");
}
BENCHMARK(BM_RegularizeSkew)->Args({96, 0})->Args({96, 1})->Unit(benchmark::kMillisecond);

void BM_InterpolateRegular(benchmark::State& state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  KxScalarGrid s(n, n, n, 0, 0, 0, 0.5f, "", nullptr);
  const KxZarbGrid src(s);
  // The target has twice the points per side at half the spacing, so it spans the same extent as
  // the source, moved by 0.1. For n = 64 that is 128³ = 2,097,152 points per iteration.
  KxScalarGrid t(2 * n, 2 * n, 2 * n, 0.1f, 0.1f, 0.1f, 0.25f, "", nullptr);
  KxZarbGrid dst(t);
  for (auto _ : state) benchmark::DoNotOptimize(KxInterpolateZarbGrid(dst, src));
  state.SetItemsProcessed(state.iterations() * dst.GetSize());
}
BENCHMARK(BM_InterpolateRegular)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
