#pragma once
// The start of the next record inside the data of an SD record whose "$$$$"
// line is missing. Without this the next record would be read as lines of a
// data value (or skipped as damaged data) and vanish without a word.
//
// A record is recognised where a title line and two more header lines are
// followed by a counts line announcing V2000 or V3000 (for V2000 with plain
// atom and bond counts), and then, after at least as many lines as the
// counts announce, by the table's "M  END". It may begin after any line:
// writers that drop the "$$$$" line often drop the empty line that ends the
// last item too, and put the next title straight after a value line. Only a
// whole table marks a record, so a value that merely holds a line that looks
// like a counts line stays data.

#include <cstddef>
#include <cstdint>
#include <string>

namespace KxChem {

class KxSDRecordStartWatch {
 public:
  // `afterBoundary`: the first line fed may begin a record (it follows the
  // end of the data before it, an item that ended); else only later ones.
  explicit KxSDRecordStartWatch(bool afterBoundary);

  // One more line of the data, as read (empty lines included); `at` is the
  // offset where it began (-1: no record starts there) and `kept` what the
  // caller keeps of the data before it (a value's length).
  // True on the "M  END" of a record that began at Start().
  bool Feed(const std::string& line, int64_t at, size_t kept);

  int64_t Start() const { return start_; }
  size_t Kept() const { return startKept_; }
  const std::string& Title() const { return title_; }

 private:
  struct Line {
    int64_t at = -1;
    size_t kept = 0;
    std::string text;
  };
  Line last_[4];        // the last four lines, by count % 4
  uint64_t count_ = 0;  // lines fed, and one for a boundary before them
  bool open_ = false;   // a header and counts line were met
  int64_t start_ = -1;
  size_t startKept_ = 0;
  long need_ = 0;       // table lines the counts line announced
  long seen_ = 0;       // lines since the counts line
  std::string title_;
};

}  // namespace KxChem
