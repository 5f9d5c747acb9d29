// A stable release number as written in a selector, and its reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "iter.hpp"
#include "result.hpp"

namespace epochsentry {

struct Release {
  std::uint16_t minor = 0;
  std::optional<std::uint16_t> patch;

  bool operator==(const Release& o) const { return minor == o.minor && patch == o.patch; }
};

namespace release {

// The message of every fault in a release argument.
constexpr std::string_view MESSAGE = "expected rustc release number, like 1.31";

// Reads `1.minor` or `1.minor.patch` from the group's contents; one message for every failure.
Result<Release> parse(const proc_macro::Group& group, Cursor& cursor);

}  // namespace release
}  // namespace epochsentry
