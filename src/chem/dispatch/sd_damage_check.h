#pragma once
// Damaged copies of SD records read through the read dispatch (the record
// damage check with the SD rule: "$$$$"-terminated chunks, the counts line
// spoiled, accepted molecules the same after an SD round trip). Shared by a
// unit test and the kx_record_damage driver.
#include <string>
#include <vector>

#include "chem/dispatch/record_damage_check.h"

namespace KxChem::sddamage {

using recorddamage::Tally;

inline const recorddamage::Rule& Rule() {
  static const recorddamage::Rule rule{KxFormat::SDF, recorddamage::Framing::Terminator, "$$$$", 3, 3, "", true};
  return rule;
}

// The records of SD text, each with its "$$$$" line; text after the last
// "$$$$" is dropped.
inline std::vector<std::string> SplitRecords(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(pos, 4, "$$$$") == 0) {
      out.push_back(text.substr(start, end - start));
      if (out.back().back() != '\n') out.back() += '\n';
      start = end;
    }
    pos = end;
  }
  return out;
}

// Damages about one record in `rate` of `records` (in files of `perFile`
// records), reads the damaged files and tallies the outcome.
inline Tally Check(const std::vector<std::string>& records, uint32_t seed, size_t perFile = 20, unsigned rate = 3) {
  return recorddamage::Check(Rule(), records, seed, perFile, rate);
}

}  // namespace KxChem::sddamage
