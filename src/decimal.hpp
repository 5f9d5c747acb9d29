// The one rule by which release numbers and date fields are read from literal text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace epochsentry::decimal {

// The whole text as a base-10 number of at most `max`: one leading `+` is allowed, then
// only ASCII digits (leading zeros too). Nothing for any other text, or a larger value.
std::optional<std::uint64_t> parse(std::string_view text, std::uint64_t max);

}  // namespace epochsentry::decimal
