#pragma once
// Gaussian cube files: one molecule and one or more scalar grids on one
// axis-aligned lattice with cubic voxels, read and written by the module
// itself (not through the molecule streams).
//
//   Line 1-2   comments (dropped on reading)
//   Line 3     N  origin x y z          (abs(N) atoms; N < 0: orbital file)
//   Line 4-6   count  step vector       (a negative count: Angstrom, else Bohr)
//   atoms      Z  charge  x y z
//   N < 0      M  id1 .. idM            (M grids)
//   values     G values per lattice point, third axis fastest
//
// Grids index x fastest while the file runs its third axis fastest: values
// are transposed on reading and on writing, so grid (x, y, z) is the file's
// value at lattice point (x, y, z) and a file written by the sink reads back
// and writes again byte for byte.
//
// Every failure is a thrown kxio::FormatError (kxio::FileError when a file
// cannot be opened or created) whose text begins "kxio: "; nothing is
// printed and no record is skipped.
#include <any>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "python/format_registry.h"

namespace kxio::builtin {

// Limits shared by the reader and the writer; they bound the memory one
// file can make either use.
inline constexpr int kCubeMaxAtoms = 100000000;
inline constexpr int kCubeMaxVoxelsPerAxis = 8192;
inline constexpr int kCubeMaxOrbitals = 1024;
inline constexpr int64_t kCubeMaxValues = 134217728;
inline constexpr int kMaxAtomicNumber = 118;
inline constexpr double kBohrToAngstrom = 0.52917721067;
inline constexpr double kAngstromToBohr = 1.8897261254578281;

// ---- Field readers (shared with the formatted-checkpoint reader) ----------

// The next line (up to a line feed) as a stream over it; an empty line is a
// line. At the end of input: "kxio: CUBE: truncated file, expected " + what.
std::istringstream read_cube_line(std::istream& in, const std::string& what);

// The next whitespace-delimited token as a signed 32-bit integer: an
// optional sign and one or more decimal digits, nothing else. "kxio: missing
// " + what when there is no token, "kxio: malformed " + what for any other
// text, "kxio: " + what + " out of range" beyond 32 bits.
int parse_int_token(std::istream& in, const std::string& what);

// abs(value); -2147483648 throws "kxio: " + what + " out of range".
int safe_abs(int value, const std::string& what);

// `count` decimal reals one after another (a sign may follow the previous
// number without a blank, as fixed-width output writes them), then nothing
// else on the line. "kxio: CUBE: malformed " + what for a missing, unreadable
// or out-of-range number; "kxio: CUBE: unexpected extra data on " + what when
// a further token follows.
std::vector<double> read_cube_reals(std::istream& in, int count, const std::string& what);

// The value as a float; infinite, NaN or beyond the float range throws
// "kxio: " + what + " is non-finite or out of range".
float to_finite_float(double value, const std::string& what);

// ---- Reading and writing ---------------------------------------------------

// Reads one cube file's text into `mol` (cleared first) and `grids` (emptied
// first); on a failure `mol` may hold the atoms read so far and `grids` is
// empty. Values are gathered as the input delivers them: nothing is sized
// from a count before the data for it has been read.
void parse_cube(std::istream& in, KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid>& grids);

// The writer's tests of the grid list: not empty, no null grid, and every
// grid with the first one's dimensions, spacing and minimum extents (within
// 0.0001).
void check_cube_grids(const std::vector<KxSystem::KxScalarGrid*>& grids);

// The writer's limits, in order: grid count, atom count, a multi-grid file
// without atoms, dimensions.
void check_cube_write(unsigned atoms, int grids, int xdim, int ydim, int zdim);

// The writer's tests of the content (after check_cube_grids): limits,
// spacing, mid-point, atoms, values.
void check_cube_content(const KxChem::KxMolBase& mol, const std::vector<KxSystem::KxScalarGrid*>& grids);

// Writes the checked molecule and grids as cube text (in Bohr, reals as
// %.9g). False when the stream fails.
bool write_cube(std::ostream& out, const KxChem::KxMolBase& mol, const std::vector<KxSystem::KxScalarGrid*>& grids);

// ---- Handler ----------------------------------------------------------------

class CubeMolSource : public MolSource {
 public:
  explicit CubeMolSource(std::string path) : path_(std::move(path)) {}
  // A file is one record: the first read call of any kind reads it (or
  // fails) and ends the source; later calls clear the molecule and answer
  // false.
  bool next_with_grids(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid>& grids) override;
  bool next_grids(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid*>& grids, uint32_t* count) override;
  // Reads into a graph molecule and copies it into `mol`, which stays
  // unchanged at the end of the data.
  bool next(KxChem::KxMolBase& mol) override;
  bool next_graph_mol(KxChem::KxGraphMol& graph) override;

  // False only when the source was already used.
  bool read_cube(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid>& grids);

 private:
  std::string path_;
  bool exhausted_ = false;
};

class CubeMolSink : public MolSink {
 public:
  explicit CubeMolSink(std::string path) : path_(std::move(path)) {}
  // Checks everything, then creates the file and writes it. True when the
  // file was written and closed without error; a file is one record, so a
  // second successful call is refused.
  bool append_grids(const KxChem::KxMolBase& mol, const std::vector<KxSystem::KxScalarGrid*>& grids) override;
  // Always throws: a cube needs a grid.
  bool append(const KxChem::KxMolBase& mol) override;
  void close() override {}

 private:
  std::string path_;
  bool written_ = false;
};

class CubeHandler : public FormatHandler {
 public:
  FormatInfo info() const override;
  // Neither touches the file; options are ignored.
  std::unique_ptr<MolSource> open_reader(const std::string& path, const std::any& options) override;
  std::unique_ptr<MolSink> open_writer(const std::string& path, const std::any& options) override;
};

}  // namespace kxio::builtin
