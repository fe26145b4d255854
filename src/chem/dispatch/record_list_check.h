#pragma once
// The committed lists of records that a check over the shared record sets
// finds otherwise than their record (tests/data/bond_orders/open_records.txt,
// tests/data/round_trip/round_trip_records.txt): strict, so that a record
// entering or leaving a list, or changing class, fails; written afresh
// where the environment variable the check names is set.
//
//   std::map<std::string, ListedRecord> now;  // "ROUTE\tFILE#INDEX"
//   ...
//   CheckRecordList(now, kxtest::DataPath("round_trip/round_trip_records.txt"), kHeader, "KX_WRITE_...");
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "chem/dispatch/bond_order_routes_test_util.h"
#include "test_support.h"

namespace KxChem::bond_order_routes {

// The shared data beside the repository; tests that need it skip without it.
inline std::filesystem::path SharedData() { return std::filesystem::path(kxtest::DataPath("")) / "../../../shared"; }

// A record found otherwise: its class, title, and the keys of read and record.
struct ListedRecord {
  std::string why, title, read, expected;
};

// With `writeVariable` set in the environment, writes `header` and `now` to
// the path it names; else expects `now` to be the list at `listPath`.
inline void CheckRecordList(const std::map<std::string, ListedRecord>& now, const std::string& listPath,
                            const char* header, const char* writeVariable) {
  if (const char* path = std::getenv(writeVariable)) {
    std::ofstream out(path);
    out << header;
    for (const auto& [where, m] : now) out << where << '\t' << m.why << '\n';
    return;
  }
  const std::map<std::string, std::string> listed = LoadRecordList(listPath);
  for (const auto& [where, m] : now) {
    const auto it = listed.find(where);
    EXPECT_TRUE(it != listed.end() && it->second == m.why)
        << where << " \"" << m.title << "\" (" << m.why << ")"
        << (it == listed.end() ? " not listed" : " listed as " + it->second) << "\n  read     " << m.read
        << "\n  expected " << m.expected;
  }
  for (const auto& [where, why] : listed)
    EXPECT_TRUE(now.count(where)) << where << " listed as " << why << " now reads as its record";
}

}  // namespace KxChem::bond_order_routes
