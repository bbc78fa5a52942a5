// What the records view's model must give over the fixture record
// (support/RecordsViewFixture.h), whichever store holds it: run by the
// SQLite and the PostgreSQL tests alike.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RecordsView.h"
#include "support/RecordsViewFixture.h"

namespace zvtest {

// The rows shown, by name, in their order.
inline std::vector<std::string> Shown(const zv::RecordsView& view) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < view.Rows(); ++i) names.push_back(ViewRowName(view.RecordAt(i).id));
  return names;
}

inline void CheckFiltersNarrowToTheirRows(zv::RecordsView& view) {
  const struct {
    const char* what;
    zv::RecordsCriteria c;
    std::vector<std::string> rows;  // newest first
  } cases[] = {
      {"nothing", {}, {"r7", "r6", "r5", "r4", "r3", "r2", "r1"}},
      {"one day, whole", {.from = "2027-01-04", .to = "2027-01-04"}, {"r5", "r4", "r3", "r2"}},
      {"a row is of the day it began", {.from = "2027-01-05"}, {"r7", "r6"}},
      {"from the 6th: nothing began then", {.from = "2027-01-06"}, {}},
      {"up to a day", {.to = "2027-01-03"}, {"r1"}},
      {"failed only", {.failedOnly = true}, {"r5", "r3"}},
      {"model", {.model = "ZV2002"}, {"r7", "r6", "r5"}},
      {"part of a serial number", {.serial = "0000002"}, {"r4", "r3", "r2"}},
      {"port", {.port = "/dev/ttyUSB1"}, {"r7", "r6", "r4"}},
      {"a port is the whole name", {.port = "ttyUSB1"}, {}},
      {"station", {.station = "st-2"}, {"r7", "r6", "r5"}},
      {"failed at one station on one day",
       {.from = "2027-01-04", .to = "2027-01-04", .failedOnly = true, .station = "st-1"},
       {"r3"}},
      {"typed with blanks around", {.serial = " 0000003 ", .station = " st-2"}, {"r5"}},
      {"text that means SQL is a number like any other", {.serial = "' OR 1=1 --"}, {}},
  };
  for (const auto& k : cases) {
    EXPECT_TRUE(view.Load(k.c)) << k.what << ": " << view.Status();
    EXPECT_EQ(Shown(view), k.rows) << k.what;
  }
}

}  // namespace zvtest
