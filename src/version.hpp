// The compiler version that every selector is decided against: its value types, the
// reading of a compiler's `-vV` report, and the version of the compiler that built us.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "date.hpp"

namespace epochsentry {

class Channel {
 public:
  enum class Kind : std::uint8_t { Stable, Beta, Nightly, Dev };

  static constexpr Channel stable() { return Channel(Kind::Stable, {}); }
  static constexpr Channel beta() { return Channel(Kind::Beta, {}); }
  static constexpr Channel nightly(Date date) { return Channel(Kind::Nightly, date); }
  static constexpr Channel dev() { return Channel(Kind::Dev, {}); }

  constexpr Kind kind() const { return kind_; }
  // The date of a nightly; meaningless on other channels.
  constexpr const Date& date() const { return date_; }

  constexpr bool operator==(const Channel& o) const {
    return kind_ == o.kind_ && (kind_ != Kind::Nightly || date_ == o.date_);
  }

 private:
  constexpr Channel(Kind kind, Date date) : kind_(kind), date_(date) {}

  Kind kind_;
  Date date_;
};

// 1.minor.patch on a channel; the major number is always 1.
struct Version {
  std::uint16_t minor;
  std::uint16_t patch;
  Channel channel;

  constexpr bool operator==(const Version& o) const {
    return minor == o.minor && patch == o.patch && channel == o.channel;
  }
};

namespace version {

// The version a compiler's `rustc -vV` report describes, or nothing when the report
// holds no readable version.
constexpr std::optional<Version> from_report(std::string_view report);

}  // namespace version

// The compiler that built this library.
extern const Version BUILD_VERSION;

}  // namespace epochsentry
