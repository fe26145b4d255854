#pragma once
// The start of the next record inside the data of an SD record whose "$$$$"
// line is missing. Without this the next record would be read as lines of a
// data value (or skipped as damaged data) and vanish without a word.
//
// A record is recognised only where it can be no data: an empty line or a
// table's "M  END" (or the end of the data before it), a title line and two
// more header lines, a counts line announcing V2000 or V3000 (for V2000
// with plain atom and bond counts), and then, after at least as many lines
// as the counts announce, the table's "M  END". A value that merely holds a
// line that looks like a counts line never has all of these.
#include <cstddef>
#include <cstdint>
#include <string>

namespace KxChem {

class KxSDRecordStartWatch {
 public:
  // `afterBoundary`: the lines fed start right after the end of the data
  // before them (an item that ended), as after an empty line.
  explicit KxSDRecordStartWatch(bool afterBoundary);

  // One more line of the data, as read (empty lines included); `at` is the
  // offset where it began (-1 when unknown: no record starts there) and
  // `kept` what the caller keeps of the data before it (a value's length).
  // True on the "M  END" of a record that began at Start().
  bool Feed(const std::string& line, int64_t at, size_t kept);

  int64_t Start() const { return start_; }
  size_t Kept() const { return startKept_; }
  const std::string& Title() const { return title_; }

 private:
  struct Line {
    int64_t at = -1;
    size_t kept = 0;
    bool boundary = false;  // an empty line or "M  END"
    std::string text;
  };
  Line last_[4];        // the last four lines, by count % 4
  uint64_t count_ = 0;  // lines fed, the boundary included
  bool open_ = false;   // a header and counts line were met
  int64_t start_ = -1;
  size_t startKept_ = 0;
  long need_ = 0;       // table lines the counts line announced
  long seen_ = 0;       // lines since the counts line
  std::string title_;
};

}  // namespace KxChem
