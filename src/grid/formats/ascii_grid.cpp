#include "grid/formats/ascii_grid.h"

#include <cstdio>
#include <string>
#include <vector>

#include "system/error_handler.h"
#include "system/number_text.h"
#include "system/string_util.h"

namespace KxSystem {

using KxPlatform::kxistream;
using KxPlatform::kxostream;

namespace {

// Partial results of a failed read are kept only up to this many points, so
// that a Dim line promising more than the file holds cannot make the reader
// allocate for it.
constexpr uint32_t kAsciiPartialLimit = 16777216;

[[gnu::cold]] bool AsciiHeaderProblem(const char* keyword) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Problem reading %s line in Ascii grid", keyword);
  return false;
}

// Reads the next header line split at blanks, tabs and line feeds.
void ReadAsciiFields(kxistream& in, std::string& line, std::vector<std::string>& fields) {
  if (!in.getline(line)) line.clear();
  KxSplitAny(fields, line, " \t\n", true);
}

float FloatOrZero(const std::string& text) {
  float v = 0.0f;
  return KxStringToFloat(text, v) ? v : 0.0f;
}

unsigned UIntOrZero(const std::string& text) {
  unsigned v = 0;
  return KxStringToUInt(text, v, 10) ? v : 0;
}

// Gives the Zarb grid the geometry of `source` (spacing, dimensions, mid), as
// KxAdoptGridGeometry does for plain grids.
bool AdoptAsciiGeometry(KxZarbGrid& grid, const KxGridBase& source) {
  if (KxSameGridGeometry(grid.GetFloatGrids(), source)) return true;
  return grid.SetSpacing(source.GetSpacing()) &&
         grid.SetDimensions(source.GetXDim(), source.GetYDim(), source.GetZDim()) &&
         grid.SetMid(source.GetXMid(), source.GetYMid(), source.GetZMid());
}

}  // namespace

bool KxWriteAsciiGrid(kxostream& out, const KxZarbGrid& grid) {
  const KxMultiGrid<float>& floats = grid.GetFloatGrids();
  std::string title = grid.GetTitle();
  const size_t br = title.find_first_of("\r\n");
  if (br != std::string::npos) title.resize(br);
  out << "Title: " << title << '\n';
  char buf[128];
  std::snprintf(buf, sizeof buf, "Mid: %12.6f %12.6f %12.6f\n", static_cast<double>(floats.GetXMid()),
                static_cast<double>(floats.GetYMid()), static_cast<double>(floats.GetZMid()));
  out << buf;
  std::snprintf(buf, sizeof buf, "Dim: %6d %6d %6d\n", static_cast<int>(floats.GetXDim()),
                static_cast<int>(floats.GetYDim()), static_cast<int>(floats.GetZDim()));
  out << buf;
  std::snprintf(buf, sizeof buf, "Spacing: %12.6f\n", static_cast<double>(floats.GetSpacing()));
  out << buf << "Values:\n";
  // Formatted into one block and written in pieces: a flush per value line
  // would cost a system call per grid point.
  const float* values = floats.GetValues();
  const uint32_t n = floats.GetSize();
  std::string block;
  block.reserve(65536 + 64);
  for (uint32_t i = 0; i < n; ++i) {
    const int len = std::snprintf(buf, sizeof buf, "%-12.6e\n", static_cast<double>(values[i]));
    block.append(buf, static_cast<size_t>(len));
    if (block.size() >= 65536) {
      out.write(block);
      block.clear();
    }
  }
  out.write(block);
  out.flush();
  return true;
}

bool KxReadAsciiGrid(kxistream& in, KxZarbGrid& grid) {
  std::string line;
  std::vector<std::string> f;

  ReadAsciiFields(in, line, f);
  if (f.empty() || f[0] != "Title:") return AsciiHeaderProblem("Title:");
  std::string title;
  for (size_t i = 1; i < f.size(); ++i) {
    if (i > 1) title += ' ';
    title += f[i];
  }
  const bool has_title = f.size() > 1;

  // Geometry is collected on a value-less grid, which applies the same checks
  // as a value grid without allocating for counts that may never arrive.
  KxGridBase geometry;
  ReadAsciiFields(in, line, f);
  if (f.size() != 4 || f[0] != "Mid:") return AsciiHeaderProblem("Mid:");
  geometry.SetMid(FloatOrZero(f[1]), FloatOrZero(f[2]), FloatOrZero(f[3]));

  ReadAsciiFields(in, line, f);
  if (f.size() != 4 || f[0] != "Dim:") return AsciiHeaderProblem("Dim:");
  const unsigned dx = UIntOrZero(f[1]), dy = UIntOrZero(f[2]), dz = UIntOrZero(f[3]);
  // A refused count would leave the value loop running over an array of
  // another size: the read stops here instead.
  if (!geometry.SetDimensions(dx, dy, dz)) return AsciiHeaderProblem("Dim:");

  ReadAsciiFields(in, line, f);
  if (f.size() != 2 || f[0] != "Spacing:") return AsciiHeaderProblem("Spacing:");
  geometry.SetSpacing(FloatOrZero(f[1]));

  ReadAsciiFields(in, line, f);
  if (f.size() != 1 || f[0] != "Values:") return AsciiHeaderProblem("Values:");

  const uint32_t count = geometry.GetSize();
  std::vector<float> values;
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    if (!in.getline(line)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Reached early end-of-file.");
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Expected grid size: %d, found: %d", static_cast<int>(count),
                              static_cast<int>(i));
      ok = false;
      break;
    }
    float v = 0.0f;
    if (!KxStringToFloat(line, v)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Could not read floating point value from the text '%s'",
                              line.c_str());
      v = 0.0f;
    }
    values.push_back(v);
  }
  if (!ok && count > kAsciiPartialLimit) return false;

  if (AdoptAsciiGeometry(grid, geometry) && KxSameGridGeometry(grid.GetFloatGrids(), geometry)) {
    values.resize(count, 0.0f);
    grid.GetFloatGrids().SetValues(0, values.data(), static_cast<int>(count));
  }
  // The title read is kept (dropping it would lose it on every round trip).
  if (has_title) grid.SetTitle(title);
  return ok;
}

}  // namespace KxSystem
