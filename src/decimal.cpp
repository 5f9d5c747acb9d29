/*
 * Accumulates decimal digits, after one optional `+`, into a number bounded by `max`.
 */
#include "decimal.hpp"

namespace epochsentry::decimal {

std::optional<std::uint64_t> parse(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so nothing wraps: at `max` 255, 25 then 6 fails as 25 > 24.
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace epochsentry::decimal
