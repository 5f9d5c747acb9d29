// The one rule by which release numbers and date fields are read from literal text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace epochsentry::decimal {

// The whole text as a base-10 number of at most `max`: one leading `+` is allowed, then
// only ASCII digits (leading zeros too). Nothing for any other text, or a larger value.
constexpr std::optional<std::uint64_t> parse(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace epochsentry::decimal
