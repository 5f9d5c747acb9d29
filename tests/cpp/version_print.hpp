// Readable versions in test failures: `1.86.0 nightly 2025-01-01` instead of bytes.
#pragma once

#include <optional>
#include <ostream>

#include "version.hpp"

namespace epochsentry {

inline void PrintTo(const Version& version, std::ostream* out) {
  *out << version.to_string().view();
}

}  // namespace epochsentry
