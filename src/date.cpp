#include "date.hpp"

#include <cstdio>
#include <utility>

#include "argument.hpp"
#include "time.hpp"

namespace epochsentry {

String Date::to_string() const {
  char text[16];  // the widest fields, 65535-255-255, take 13 characters
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{year}, unsigned{month},
                unsigned{day});
  return text;
}

namespace date {

namespace {

constexpr std::uint16_t YEAR_MAX = 2999;
constexpr std::uint16_t MONTH_MAX = 12;
constexpr std::uint16_t DAY_MAX = 31;

}  // namespace

String message() { return "expected nightly date, like " + time::today().to_string(); }

Result<Date> parse(const proc_macro::Group& group, Cursor& cursor) {
  // The five tokens of `year-month-day` are taken before any of them is read as a number.
  argument::Reader in(cursor);
  const std::string_view year = in.literal();
  in.punct('-');
  const std::string_view month = in.literal();
  in.punct('-');
  const std::string_view day = in.literal();
  const Date date{in.number(year, YEAR_MAX), static_cast<std::uint8_t>(in.number(month, MONTH_MAX)),
                  static_cast<std::uint8_t>(in.number(day, DAY_MAX))};
  if (in.failed()) return Error::group(group, message());
  return date;
}

}  // namespace date
}  // namespace epochsentry
