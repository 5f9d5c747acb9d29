// Today's date, for the example in two messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "date.hpp"

namespace epochsentry::time {

// The calendar walk from whole seconds since 1970-01-01 UTC; the fixed date before
// 2016-03-01. `package` is the value of CARGO_PKG_NAME, empty when it is not set.
Date today_at(std::string_view package, std::int64_t seconds);

// Reads CARGO_PKG_NAME and the system clock.
Date today();

}  // namespace epochsentry::time
