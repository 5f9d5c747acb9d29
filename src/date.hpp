// The date of a nightly compiler, its text form, and its reading from a selector.
#pragma once

#include <cstdint>

#include "iter.hpp"
#include "owned.hpp"
#include "result.hpp"

namespace epochsentry {

// No calendar validation: 2025-02-31 and 2025-00-00 exist and compare by their numbers.
struct Date {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;

  constexpr bool operator==(const Date& o) const {
    return year == o.year && month == o.month && day == o.day;
  }
  constexpr bool operator!=(const Date& o) const { return !(*this == o); }
  constexpr bool operator<(const Date& o) const {
    if (year != o.year) return year < o.year;
    if (month != o.month) return month < o.month;
    return day < o.day;
  }
  constexpr bool operator>=(const Date& o) const { return !(*this < o); }

  // `YYYY-MM-DD`, each field zero-padded to that width and wider numbers in full.
  String to_string() const;
};

namespace date {

// The message of every fault in a date argument, with today's date as its example.
String message();

// Reads `year-month-day` from the group's contents; one message for every failure.
Result<Date> parse(const proc_macro::Group& group, Cursor& cursor);

}  // namespace date
}  // namespace epochsentry
