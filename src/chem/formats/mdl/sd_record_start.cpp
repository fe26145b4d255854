#include "chem/formats/mdl/sd_record_start.h"

#include <cstring>

#include "chem/formats/mdl/mdl_internal.h"

namespace KxChem {

namespace {

// A counts line of either table: "V2000" or "V3000" in columns 35-39; a
// V2000 one with plain atom and bond counts, whose sum it gives in `lines`.
bool IsCountsLine(const std::string& line, long& lines) {
  if (line.size() < 39 || line[34] != 'V' || line.compare(35, 4, "2000") != 0) {
    lines = 0;
    return line.size() >= 39 && line.compare(34, 5, "V3000") == 0;
  }
  const int atoms = mdl_internal::PlainField3(line.c_str());
  const int bonds = mdl_internal::PlainField3(line.c_str() + 3);
  if (atoms < 0 || bonds < 0) return false;
  lines = atoms + bonds;
  return true;
}

}  // namespace

KxSDRecordStartWatch::KxSDRecordStartWatch(bool afterBoundary) : count_(afterBoundary ? 1 : 0) {}

bool KxSDRecordStartWatch::Feed(const std::string& line, int64_t at, size_t kept) {
  // A later header begins a new candidate: one that never reached its
  // "M  END" (a counts-like line in damaged data) hides no record after it.
  long lines = 0;
  if (count_ >= 4 && last_[(count_ - 3) % 4].at >= 0 && IsCountsLine(line, lines)) {
    const Line& title = last_[(count_ - 3) % 4];
    need_ = lines;
    open_ = true;
    start_ = title.at;
    startKept_ = title.kept;
    title_ = title.text;
    seen_ = 0;
  } else if (open_ && ++seen_ > need_ && line.compare(0, 6, "M  END") == 0) {
    return true;
  }
  Line& slot = last_[count_ % 4];
  slot.at = at;
  slot.kept = kept;
  slot.text = line;
  ++count_;
  return false;
}

}  // namespace KxChem
