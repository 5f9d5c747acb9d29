// An error as the compiler reports it: the message, and the source text under its begin
// and its end span.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace epochsentry {

struct Located {
  Located(std::string_view message, std::string begin, std::string end)
      : message(message), begin(std::move(begin)), end(std::move(end)) {}

  std::string message;
  std::string begin;
  std::string end;

  bool operator==(const Located& o) const {
    return message == o.message && begin == o.begin && end == o.end;
  }
};

inline void PrintTo(const Located& located, std::ostream* out) {
  *out << '"' << located.message << "\" from `" << located.begin << "` to `" << located.end << '`';
}

}  // namespace epochsentry
