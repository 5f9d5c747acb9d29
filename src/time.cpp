#include "time.hpp"

#include <cstdlib>
#include <ctime>

namespace epochsentry::time {

namespace {

// Tests set this package name so that messages holding today's date stay fixed.
constexpr std::string_view FIXED_DATE_PACKAGE = "epochsentry-tests";
constexpr Date FIXED_DATE{2025, 2, 25};

// 2016-03-01 00:00:00 UTC: a four-year block starts with the March after a leap day, so
// that the leap day, if any, is the block's last day.
constexpr std::int64_t ORIGIN = 1456790400;
constexpr std::int64_t DAY = 86400;
constexpr std::int64_t BLOCK_DAYS = 1461;
constexpr std::int64_t BLOCK = BLOCK_DAYS * DAY;
// February is counted as 28 days: a leap day comes out as 1 March.
constexpr std::int64_t MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

Date today_at(std::string_view package, std::int64_t seconds) {
  if (package == FIXED_DATE_PACKAGE || seconds < ORIGIN) return FIXED_DATE;
  const std::int64_t s = seconds - ORIGIN;
  std::int64_t year = 2016 + 4 * (s / BLOCK);
  std::int64_t day = (s / DAY) % BLOCK_DAYS;
  int month = 3;
  while (day >= MONTH_DAYS[month - 1]) {
    day -= MONTH_DAYS[month - 1];
    if (month == 12) ++year;
    month = month % 12 + 1;
  }
  return Date{static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
              static_cast<std::uint8_t>(day + 1)};
}

Date today() {
  // A value that is not UTF-8 differs from the ASCII package name byte for byte, so it
  // needs no check of its own.
  const char* package = std::getenv("CARGO_PKG_NAME");
  // Seconds since 1970-01-01 UTC on every system the compiler runs on; -1 without a clock.
  const std::time_t seconds = std::time(nullptr);
  return today_at(package == nullptr ? "" : package, static_cast<std::int64_t>(seconds));
}

}  // namespace epochsentry::time
