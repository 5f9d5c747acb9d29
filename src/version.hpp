// The compiler version that every selector is decided against: its value types, the
// reading of a compiler's `-vV` report, and the version of the compiler that built us.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "date.hpp"
#include "decimal.hpp"
#include "owned.hpp"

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

  // `1.95.0 stable`, `1.96.0 beta`, `1.97.0 nightly 2026-05-19`, `1.97.0 dev`.
  String to_string() const;
};

namespace version {

// The version a compiler's `rustc -vV` report describes, or nothing when the report
// holds no readable version. The reading:
//
// - The version is on the first line that starts with `release: `, as `X.Y.Z` or
//   `X.Y.Z-suffix`: X is 1, Y and Z are decimal numbers that fit 16 bits, and the patch Z
//   is required (`release: 1.80` names no version). Trailing blanks and a CR are ignored.
// - No suffix is `Channel::Stable`; `-beta` and `-beta.N` (N decimal) are `Channel::Beta`.
// - `-nightly` is `Channel::Nightly`, dated by the `commit-date: YYYY-MM-DD` line: the date
//   the compiler reports about itself. The fields are decimal numbers that fit `Date`'s.
//   A nightly without a readable date (no line, `unknown`, malformed) is `Channel::Dev`:
//   of unknown age, it is taken as newer than every nightly, so nightly features are
//   assumed and every date bound counts as reached.
// - `-dev` and every other suffix (`-alpha`, `-custom`, an empty one) are `Channel::Dev`.
//   rustc's own build produces only the four forms above; anything else is a modified
//   compiler, which is on no release channel.
// - Nothing else in the report matters: the first line may carry a distribution's text
//   after the version, and the commit lines may say `unknown`.
constexpr std::optional<Version> from_report(std::string_view report);

// The reading behind `from_report`, of which callers see that function alone.
class ReportReader {
 public:
  constexpr explicit ReportReader(std::string_view report) : report_(report) {}

  constexpr std::optional<Version> version() const {
    const std::optional<std::string_view> release = field("release: ");
    if (!release) return std::nullopt;
    const Cut number = cut(*release, '-');
    const Cut major = cut(number.before, '.');
    const Cut minor = cut(major.after, '.');
    if (!major.found || !minor.found || decimal::parse_digits(major.before, 1) != 1) {
      return std::nullopt;
    }
    const std::optional<std::uint16_t> minor_number =
        decimal::parse_digits(minor.before, UINT16_MAX);
    const std::optional<std::uint16_t> patch = decimal::parse_digits(minor.after, UINT16_MAX);
    if (!minor_number || !patch) return std::nullopt;
    return Version{*minor_number, *patch, number.found ? channel(number.after) : Channel::stable()};
  }

 private:
  // `text` split at the first `separator`; `found` tells whether there was one.
  struct Cut {
    std::string_view before;
    std::string_view after;
    bool found;
  };

  static constexpr Cut cut(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return {text, {}, false};
    return {text.substr(0, at), text.substr(at + 1), true};
  }

  static constexpr std::string_view trim_end(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }

  static constexpr std::optional<Date> date(std::string_view text) {
    const Cut year = cut(text, '-');
    const Cut month = cut(year.after, '-');
    if (!year.found || !month.found) return std::nullopt;
    const std::optional<std::uint16_t> y = decimal::parse_digits(year.before, UINT16_MAX);
    const std::optional<std::uint16_t> m = decimal::parse_digits(month.before, UINT8_MAX);
    const std::optional<std::uint16_t> d = decimal::parse_digits(month.after, UINT8_MAX);
    if (!y || !m || !d) return std::nullopt;
    return Date{*y, static_cast<std::uint8_t>(*m), static_cast<std::uint8_t>(*d)};
  }

  static constexpr bool is_beta(std::string_view suffix) {
    const Cut beta = cut(suffix, '.');
    return beta.before == "beta" && (!beta.found || decimal::is_digits(beta.after));
  }

  // What follows `key` on the first line that starts with it, without trailing blanks.
  constexpr std::optional<std::string_view> field(std::string_view key) const {
    Cut lines{{}, report_, true};
    while (lines.found) {
      lines = cut(lines.after, '\n');
      const std::string_view line = lines.before;
      if (line.substr(0, key.size()) == key) return trim_end(line.substr(key.size()));
    }
    return std::nullopt;
  }

  // The channel named by the text after `-` in the release; a nightly's date is on its own line.
  constexpr Channel channel(std::string_view suffix) const {
    if (is_beta(suffix)) return Channel::beta();
    if (suffix != "nightly") return Channel::dev();
    const std::optional<std::string_view> commit_date = field("commit-date: ");
    const std::optional<Date> built = commit_date ? date(*commit_date) : std::nullopt;
    return built ? Channel::nightly(*built) : Channel::dev();
  }

  std::string_view report_;
};

constexpr std::optional<Version> from_report(std::string_view report) {
  return ReportReader(report).version();
}

}  // namespace version

// The compiler that built this library.
extern const Version BUILD_VERSION;

}  // namespace epochsentry
