#pragma once
// Gaussian formatted-checkpoint files, read only: one molecule per file
// (title, atoms with 3D coordinates in Angstrom) and a few scalar results
// stored as generic data on it: "Method" and "Basis" (strings, from the
// calculation line), "Charge", "Multiplicity", "Number of electrons" (int)
// and "Total Energy" (double), in the order their records stand in the
// file. Every other record is read over; no grids are produced.
//
// A record is a header line (label in columns 1-40, type code I, R, C, L or
// H at index 43, then a single value or "N=" and an array count), and for
// arrays a fixed number of payload lines (6, 5, 5, 9 or 72 values per line
// by type code). Blank lines may only follow the last record.
//
// Every failure is a thrown kxio::FormatError (kxio::FileError when the file
// cannot be opened) whose text begins "kxio: "; the title and the generic
// data read before a failure stay on the molecule, without atoms.
#include <any>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "python/format_registry.h"

namespace kxio::builtin {

inline constexpr int kFchkMaxArrayCount = 1000000000;
// Values of the two stored arrays (atomic numbers, coordinates) kept at most:
// three coordinates for the largest atom count. Larger arrays can never match
// the atom count and are refused before anything is stored.
inline constexpr int64_t kFchkMaxStoredValues = 300000000;

struct FchkRecordHeader {
  std::string label;
  char type = 0;
  bool is_array = false;
  int count = 0;  // 0 for a single value
};

// ---- Text routines (the blank set is blank, TAB, CR, LF) ---------------------

bool is_blank(const std::string& text);
std::string rtrim(const std::string& text);
std::string trim(const std::string& text);
// trim of at most `length` characters from `start`; "" past the end.
std::string trimmed_field(const std::string& line, size_t start, size_t length);
// One integer token and nothing else: "kxio: missing " + what, "kxio:
// malformed " + what, "kxio: " + what + " out of range".
int parse_int_text(const std::string& text, const std::string& what);
// strtod on the whole text: "kxio: malformed " + what when nothing is
// converted, something is left over or the result is not finite; "kxio: " +
// what + " out of range" on a range error of the conversion.
double parse_double_text(const std::string& text, const std::string& what);
// The first `count` whitespace-separated tokens of the lines; fewer:
// "kxio: FCHK: too few values for '" + label + "'".
std::vector<std::string> collect_array_tokens(const std::vector<std::string>& lines, int count,
                                              const std::string& label);

// The header line of a record (without its line end).
FchkRecordHeader parse_fchk_record_header(const std::string& line);

// Reads the text of one file into `mol` (cleared first).
void parse_fchk(std::istream& in, KxChem::KxMolBase& mol);

// ---- Handler ----------------------------------------------------------------

class FchkMolSource : public MolSource {
 public:
  explicit FchkMolSource(std::string path) : path_(std::move(path)) {}
  // A file is one record: the first read call reads it (or fails) and ends
  // the source; later calls clear the molecule and answer false.
  bool next_with_grids(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid>& grids) override;
  bool next_grids(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid*>& grids, uint32_t* count) override;
  bool next(KxChem::KxMolBase& mol) override;
  bool next_graph_mol(KxChem::KxGraphMol& graph) override;

  // False only when the source was already used.
  bool read_fchk(KxChem::KxMolBase& mol);

 private:
  std::string path_;
  bool exhausted_ = false;
};

class FchkHandler : public FormatHandler {
 public:
  FormatInfo info() const override;
  // Does not touch the file; options are ignored.
  std::unique_ptr<MolSource> open_reader(const std::string& path, const std::any& options) override;
  // Always throws FormatError "kxio: FCHK is read-only; writing is not supported".
  std::unique_ptr<MolSink> open_writer(const std::string& path, const std::any& options) override;
};

}  // namespace kxio::builtin
