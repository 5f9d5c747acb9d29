#include "date.hpp"

#include <array>
#include <cstdio>
#include <limits>
#include <string_view>

#include "decimal.hpp"
#include "time.hpp"
#include "token.hpp"

namespace epochsentry {

std::string Date::to_string() const {
  char text[16];  // the widest fields, 65535-255-255, take 13 characters
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{year}, unsigned{month},
                unsigned{day});
  return text;
}

namespace date {

namespace {

constexpr std::uint64_t YEAR_LIMIT = 3000;
constexpr std::uint64_t MONTH_LIMIT = 13;
constexpr std::uint64_t DAY_LIMIT = 32;

// The three literals of `year-month-day`, taken before any of them is read as a number.
std::optional<std::array<proc_macro::Literal, 3>> take_fields(Cursor& cursor) {
  Result<proc_macro::Literal> year = token::parse_literal(cursor);
  if (!year || !token::parse_punct(cursor, '-')) return std::nullopt;
  Result<proc_macro::Literal> month = token::parse_literal(cursor);
  if (!month || !token::parse_punct(cursor, '-')) return std::nullopt;
  Result<proc_macro::Literal> day = token::parse_literal(cursor);
  if (!day) return std::nullopt;
  return std::array<proc_macro::Literal, 3>{*year, *month, *day};
}

std::optional<std::uint64_t> field(const proc_macro::Literal& literal, std::uint64_t limit) {
  std::optional<std::uint64_t> value =
      decimal::parse(literal.text(), std::numeric_limits<std::uint64_t>::max());
  if (!value || *value >= limit) return std::nullopt;
  return value;
}

std::optional<Date> read(Cursor& cursor) {
  std::optional<std::array<proc_macro::Literal, 3>> fields = take_fields(cursor);
  if (!fields) return std::nullopt;
  std::optional<std::uint64_t> year = field((*fields)[0], YEAR_LIMIT);
  std::optional<std::uint64_t> month = field((*fields)[1], MONTH_LIMIT);
  std::optional<std::uint64_t> day = field((*fields)[2], DAY_LIMIT);
  if (!year || !month || !day) return std::nullopt;
  return Date{static_cast<std::uint16_t>(*year), static_cast<std::uint8_t>(*month),
              static_cast<std::uint8_t>(*day)};
}

}  // namespace

Result<Date> parse(proc_macro::Group group, Cursor& cursor) {
  std::optional<Date> date = read(cursor);
  if (!date) {
    return Error::group(std::move(group),
                        "expected nightly date, like " + time::today().to_string());
  }
  return *date;
}

}  // namespace date
}  // namespace epochsentry
