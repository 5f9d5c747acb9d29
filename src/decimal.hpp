// The one rule by which the core reads a number: the release numbers and date fields of
// selectors, and the numbers in a compiler's report.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace epochsentry::decimal {

// Whether the text is one or more ASCII digits.
constexpr bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The text, one or more ASCII digits (leading zeros too), as a number of at most `max`;
// nothing for any other text, or a larger value.
constexpr std::optional<std::uint16_t> parse_digits(std::string_view text, std::uint16_t max) {
  if (!is_digits(text)) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// A number as the literal of a selector holds it: one leading `+` is allowed, then the
// digits of `parse_digits`.
constexpr std::optional<std::uint16_t> parse(std::string_view text, std::uint16_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return parse_digits(text, max);
}

}  // namespace epochsentry::decimal
