// The decimal numbers of selectors and of compiler reports.
#include "decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace epochsentry {
namespace {

// The numbers of a selector's literals may carry one `+`; those of a compiler's report not.
TEST(Decimal, ReadsOnlyDigitsAfterOneOptionalPlus) {
  constexpr std::uint16_t U16 = std::numeric_limits<std::uint16_t>::max();
  struct Row {
    const char* text;
    std::uint16_t max;
    std::optional<std::uint16_t> value;
  };
  const Row rows[] = {
      {"31", U16, 31},
      {"031", U16, 31},
      {"0", U16, 0},
      {"+7", U16, 7},
      {"65535", U16, 65535},
      {"65536", U16, {}},
      {"0000000000000000000000065535", U16, 65535},
      {"99999999999999999999", U16, {}},
      {"2999", 2999, 2999},
      {"3000", 2999, {}},
      {"+12", 12, 12},
      {"13", 12, {}},
      {"", U16, {}},
      {"+", U16, {}},
      {"-", U16, {}},
      {"-1", U16, {}},
      {"++1", U16, {}},
      {"1_0", U16, {}},
      {"1.0", U16, {}},
      {"31u16", U16, {}},
      {"1e3", U16, {}},
      {" 1", U16, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decimal::parse(row.text, row.max), row.value) << row.text;
    const bool signed_text = row.text[0] == '+';
    EXPECT_EQ(decimal::parse_digits(row.text, row.max), signed_text ? std::nullopt : row.value)
        << row.text;
  }
}

}  // namespace
}  // namespace epochsentry
