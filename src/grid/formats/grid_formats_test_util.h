#pragma once
// Helpers shared by the grid file tests of this folder.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "grid/formats/grid_file.h"
#include "system/byte_stream.h"

namespace kxgridtest {

// Bytes of a grid written in one format.
inline std::string WriteZarb(const KxSystem::KxZarbGrid& grid, KxSystem::KxGridFileType type, bool* ok = nullptr) {
  KxPlatform::kxosstream out;
  const bool r = KxSystem::KxWriteGridFile(out, grid, type);
  if (ok) *ok = r;
  return out.str();
}

inline std::string WriteScalar(const KxSystem::KxScalarGrid& grid, KxSystem::KxGridFileType type,
                               bool* ok = nullptr) {
  KxPlatform::kxosstream out;
  const bool r = KxSystem::KxWriteScalarGridFile(out, grid, type);
  if (ok) *ok = r;
  return out.str();
}

inline bool ReadZarb(const std::string& bytes, KxSystem::KxZarbGrid& grid, KxSystem::KxGridFileType type) {
  KxPlatform::kxisstream in;
  in.open(bytes);
  return KxSystem::KxReadGridFile(in, grid, type);
}

inline bool ReadScalar(const std::string& bytes, KxSystem::KxScalarGrid& grid, KxSystem::KxGridFileType type) {
  KxPlatform::kxisstream in;
  in.open(bytes);
  return KxSystem::KxReadScalarGridFile(in, grid, type);
}

// A grid whose value at index i is `start` + i * `step`.
inline KxSystem::KxScalarGrid RampGrid(unsigned x, unsigned y, unsigned z, float mx, float my, float mz,
                                       float spacing, float start = 0.0f, float step = 1.0f) {
  std::vector<float> v(static_cast<size_t>(x) * y * z);
  for (size_t i = 0; i < v.size(); ++i) v[i] = start + step * static_cast<float>(i);
  return KxSystem::KxScalarGrid(x, y, z, mx, my, mz, spacing, "ramp", v.data());
}

// Little-endian 32-bit word `n` (1-based) of a byte string, and setting it.
inline int32_t WordAt(const std::string& b, int n) {
  int32_t v;
  std::memcpy(&v, b.data() + 4 * (n - 1), 4);
  return v;
}
inline float FloatAt(const std::string& b, int n) {
  float v;
  std::memcpy(&v, b.data() + 4 * (n - 1), 4);
  return v;
}
template <class T>
void PutAt(std::string& b, int n, T v) {
  static_assert(sizeof(T) == 4);
  std::memcpy(&b[4 * (n - 1)], &v, 4);
}
template <class T>
void Append(std::string& b, T v) {
  b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace kxgridtest
