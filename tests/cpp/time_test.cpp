// Today's date, from the clock or fixed for the UI tests by the package name.
#include "time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "scoped_env.hpp"
#include "selector_print.hpp"

namespace epochsentry {
namespace {

constexpr Date FIXED{2025, 2, 25};

TEST(Today, WalksTheCalendarFromTheClock) {
  struct Row {
    std::int64_t seconds;
    Date date;
  };
  const Row rows[] = {
      {1456790400, {2016, 3, 1}},  // the origin
      {1456790399, FIXED},         // one second before it
      {0, FIXED},
      {-1, FIXED},  // before 1970, or a clock that cannot be read
      {1582848000, {2020, 2, 28}},
      {1582934399, {2020, 2, 28}},  // the day's last second
      {1582934400, {2020, 3, 1}},   // 2020-02-29 comes out as 1 March
      {1583020800, {2020, 3, 1}},
      {1709208000, {2024, 3, 1}},    // 2024-02-29 at noon
      {1735689599, {2024, 12, 31}},  // 23:59:59
      {1735689600, {2025, 1, 1}},
      {1740441600, {2025, 2, 25}},
      {4107542400, {2100, 3, 1}},  // the last exact day
      {4107628800, {2100, 3, 1}},  // 2100 has no leap day: one day early from here on
  };
  for (const Row& row : rows) {
    EXPECT_EQ(time::today_at("", row.seconds), row.date) << row.seconds;
  }
}

// The package name and its near misses, which leave the date to the clock.
const char* const NEAR_MISSES[] = {
    "Epochsentry-tests",     "EPOCHSENTRY-TESTS",  "epochsentry-test",
    "epochsentry-testss",    "epochsentry-tests ", " epochsentry-tests",
    "epochsentry_tests",     "epochsentry",        "",
    "epochsentry-tests\xff",
};

TEST(Today, OnlyTheExactPackageNameFixesTheDate) {
  constexpr std::int64_t NEW_YEAR_2025 = 1735689600;
  EXPECT_EQ(time::today_at("epochsentry-tests", NEW_YEAR_2025), FIXED);
  for (const char* name : NEAR_MISSES) {
    EXPECT_EQ(time::today_at(name, NEW_YEAR_2025), (Date{2025, 1, 1})) << '"' << name << '"';
  }
}

std::int64_t clock_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

// Today's date by the clock, computed around the call so that a midnight in between
// cannot make the test fail.
void expect_clock_date(const char* what) {
  const Date before = time::today_at("", clock_seconds());
  const Date date = time::today();
  const Date after = time::today_at("", clock_seconds());
  EXPECT_TRUE(date == before || date == after) << what << ": " << date.to_string().view();
}

TEST(Today, ReadsThePackageNameFromTheEnvironment) {
  {
    ScopedEnv package("CARGO_PKG_NAME", "epochsentry-tests");
    EXPECT_EQ(time::today(), FIXED);
  }
  {
    ScopedEnv package("CARGO_PKG_NAME", std::nullopt);
    expect_clock_date("unset");
  }
  for (const char* name : NEAR_MISSES) {
    ScopedEnv package("CARGO_PKG_NAME", std::string(name));
    expect_clock_date(name);
  }
}

}  // namespace
}  // namespace epochsentry
