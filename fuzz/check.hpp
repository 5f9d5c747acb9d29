// How a fuzz target reports a property that does not hold: it names the property, shows
// what it saw, and aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace epochsentry::fuzz {

[[noreturn]] inline void fail(const char* property, const std::string& seen) {
  std::fprintf(stderr, "\nproperty does not hold: %s\n%s\n", property, seen.c_str());
  std::abort();
}

// `seen` is called only on failure: describing the input costs more than checking it.
template <typename Seen>
void require(bool holds, const char* property, Seen&& seen) {
  if (!holds) fail(property, seen());
}

inline void require(bool holds, const char* property) {
  if (!holds) fail(property, "");
}

}  // namespace epochsentry::fuzz
