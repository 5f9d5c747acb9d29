// Readable versions in test failures: `1.86.0 nightly 2025-01-01` instead of bytes.
#pragma once

#include <optional>
#include <ostream>

#include "version.hpp"

namespace epochsentry {

inline void PrintTo(const Version& version, std::ostream* out) {
  *out << "1." << version.minor << '.' << version.patch;
  switch (version.channel.kind()) {
    case Channel::Kind::Stable: *out << " stable"; return;
    case Channel::Kind::Beta: *out << " beta"; return;
    case Channel::Kind::Nightly: *out << " nightly " << version.channel.date().to_string(); return;
    case Channel::Kind::Dev: *out << " dev"; return;
  }
}

}  // namespace epochsentry
