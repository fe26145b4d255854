#pragma once
// Shared body of the grid file fuzz targets: read the bytes as one format
// into a regular grid (skew read plus conversion) and, when that succeeds,
// write the grid back in the same format and read it again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/formats/grid_file.h"
#include "system/byte_stream.h"
#include "system/error_handler.h"

namespace kxgridfuzz {

inline int FuzzGridFile(const uint8_t* data, size_t size, KxSystem::KxGridFileType type) {
  // Warnings are the expected outcome of most inputs; keep them off stderr.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  KxPlatform::kxisstream in;
  if (size > 0) in.open(data, size, false);
  KxSystem::KxScalarGrid grid;
  if (!KxSystem::KxReadScalarGridFile(in, grid, type)) return 0;
  if (type == KxSystem::KxGridFileType::XPLOR) type = KxSystem::KxGridFileType::GRD;
  KxPlatform::kxosstream out;
  if (!KxSystem::KxWriteScalarGridFile(out, grid, type)) return 0;
  KxPlatform::kxisstream again;
  const std::string bytes = out.str();
  again.open(bytes);
  KxSystem::KxScalarGrid back;
  KxSystem::KxReadScalarGridFile(again, back, type);
  return 0;
}

}  // namespace kxgridfuzz
