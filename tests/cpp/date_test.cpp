// Nightly dates as `nightly(..)` and a bound read them, and their display form.
#include "date.hpp"

#include <gtest/gtest.h>

#include "argument_cases.hpp"
#include "selector_print.hpp"

namespace epochsentry {
namespace {

// Feeds date::parse a table of argument texts through the fixture's check, then compares to_string
// of hand-built dates with written-out text. A row of the first table gives either the numbers
// expected, with any tokens left over after them, or an error with the tokens where it begins and
// ends.
TEST_F(Arguments, Date) {
  using D = Date;
  // Limits have to be checked before a number is narrowed: 67561 - 65536 is 2025 and 257 - 256 is
  // 1, so a late check would accept both. Month 0 and 31 February pass, since no calendar is
  // consulted.
  const Case<Date> cases[] = {
      {"2025-01-01", D{2025, 1, 1}, {}},
      {"2025-1-1", D{2025, 1, 1}, {}},
      {"2025-001-031", D{2025, 1, 31}, {}},
      {"2999-12-31", D{2999, 12, 31}, {}},
      {"2025-00-00", D{2025, 0, 0}, {}},
      {"0-0-0", D{0, 0, 0}, {}},
      {"2025-02-31", D{2025, 2, 31}, {}},
      {"«2025-01»-«01»", D{2025, 1, 1}, {}},
      {"2025-01-01-01", D{2025, 1, 1}, {}, "- 01"},
      {"2025-01-01, x", D{2025, 1, 1}, {}, ", x"},
      {"3000-01-01", {}, date_error("3000", "01")},
      {"67561-01-01", {}, date_error("67561", "01")},  // 2025 in 16 bits
      {"18446744073709551616-01-01", {}, date_error("18446744073709551616", "01")},
      {"2025-13-01", {}, date_error("2025", "01")},
      {"2025-01-32", {}, date_error("2025", "32")},
      {"2025-257-01", {}, date_error("2025", "01")},  // 1 in 8 bits
      {"2025-01-257", {}, date_error("2025", "257")},
      {"2025/01/01", {}, date_error("2025", "01")},
      {"2025", {}, date_error("2025", "2025")},
      {"2025-01", {}, date_error("2025", "01")},
      {"2025-01-", {}, date_error("2025", "-")},
      {"2025-01-x", {}, date_error("2025", "x")},
      {"x-01-01", {}, date_error("x", "01")},
      {"2025-01-01u8", {}, date_error("2025", "01u8")},
      {"2025-0x1-01", {}, date_error("2025", "01")},
      {"1.5-01-01", {}, date_error("1.5", "01")},
      {"", {}, date_error("()", "()")},
  };
  check(date::parse, cases);
}

TEST(DateDisplay, PadsEachFieldAndWritesWiderNumbersInFull) {
  struct Row {
    Date date;
    const char* text;
  };
  // The widths 4, 2 and 2 are minimums: 999 gains a zero, while 12345 and 100 keep their digits.
  const Row rows[] = {
      {{2025, 2, 25}, "2025-02-25"},     {{999, 1, 1}, "0999-01-01"},
      {{0, 0, 0}, "0000-00-00"},         {{2025, 12, 31}, "2025-12-31"},
      {{12345, 100, 7}, "12345-100-07"}, {{65535, 255, 255}, "65535-255-255"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.date.to_string().view(), row.text);
}

}  // namespace
}  // namespace epochsentry
