// `version::from_report` on arbitrary text, against a reading of its contract written
// apart from it: a version exactly when the first `release: ` line reads `1.Y.Z` or
// `1.Y.Z-suffix`, with those numbers, and the channel its suffix and `commit-date:` name.
// Lines around the ones it reads change nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "version.hpp"

namespace epochsentry::fuzz {
namespace {

// Splits at each newline and keeps what follows the last one, so "a\nb" gives "a" and "b", "a\n"
// gives "a" and an empty line, and empty text gives one empty line. The views point into `text`,
// which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      out.push_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return out;
}

// The rest of the first line that starts with `key`, blanks and CR at its end removed.
std::optional<std::string_view> value_of(std::string_view text, std::string_view key) {
  for (std::string_view line : lines(text)) {
    if (line.size() < key.size() || line.compare(0, key.size(), key) != 0) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    // The first line with the key settles it, even if its value turns out unreadable: a later line
    // with the same key is not tried.
    return line;
  }
  return std::nullopt;
}

// A run of decimal digits at the front of `text`, taken off it, with its value when that
// is at most `max`.
std::optional<std::uint32_t> number(std::string_view& text, std::uint32_t max) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    // Held at 2^32, one above the largest `max` a caller can pass: a longer run of digits neither
    // overflows 64 bits nor wraps back into range. Leading zeros add nothing, so "007" reads as 7.
    value = std::min<std::uint64_t>(value * 10 + (text[digits] - '0'), UINT32_MAX + 1ull);
    ++digits;
  }
  text.remove_prefix(digits);
  if (digits == 0 || value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// The bounds are the widths of the fields of `Date`, not the calendar: 2024-13-40 is read as a
// date, while a month of 256 or text after the day gives none.
std::optional<Date> commit_date(std::string_view report) {
  std::optional<std::string_view> text = value_of(report, "commit-date: ");
  if (!text) return std::nullopt;
  const std::optional<std::uint32_t> year = number(*text, UINT16_MAX);
  if (!year || !take(*text, '-')) return std::nullopt;
  const std::optional<std::uint32_t> month = number(*text, UINT8_MAX);
  if (!month || !take(*text, '-')) return std::nullopt;
  const std::optional<std::uint32_t> day = number(*text, UINT8_MAX);
  if (!day || !text->empty()) return std::nullopt;
  return Date{static_cast<std::uint16_t>(*year), static_cast<std::uint8_t>(*month),
              static_cast<std::uint8_t>(*day)};
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "beta" and "beta.3" are beta, but "beta." and "beta.x" are dev, since `all_digits` refuses empty
// text. "nightly" needs a readable commit date and is dev without one; any other suffix is dev
// too.
Channel channel(std::string_view suffix, std::string_view report) {
  if (suffix == "beta" || (suffix.substr(0, 5) == "beta." && all_digits(suffix.substr(5)))) {
    return Channel::beta();
  }
  if (suffix != "nightly") return Channel::dev();
  const std::optional<Date> date = commit_date(report);
  return date ? Channel::nightly(*date) : Channel::dev();
}

std::optional<Version> expected(std::string_view report) {
  std::optional<std::string_view> release = value_of(report, "release: ");
  if (!release) return std::nullopt;
  std::string_view text = *release;
  const std::optional<std::uint32_t> major = number(text, UINT32_MAX);
  // An empty optional compares unequal to 1, so this refuses a missing or overlong major number as
  // well as a wrong one.
  if (major != 1u || !take(text, '.')) return std::nullopt;
  const std::optional<std::uint32_t> minor = number(text, UINT16_MAX);
  if (!minor || !take(text, '.')) return std::nullopt;
  const std::optional<std::uint32_t> patch = number(text, UINT16_MAX);
  if (!patch) return std::nullopt;
  std::optional<Channel> on;
  if (text.empty()) {
    on = Channel::stable();
  } else if (take(text, '-')) {
    // The suffix may be empty here: "1.70.0-" is a version on the dev channel, whereas "1.70.0x"
    // is no version at all.
    on = channel(text, report);
  } else {
    return std::nullopt;
  }
  return Version{static_cast<std::uint16_t>(*minor), static_cast<std::uint16_t>(*patch), *on};
}

std::string show(const std::optional<Version>& version) {
  if (!version) return "no version";
  const Channel& channel = version->channel;
  std::string out = "1." + std::to_string(version->minor) + "." + std::to_string(version->patch);
  switch (channel.kind()) {
    case Channel::Kind::Stable: return out + " stable";
    case Channel::Kind::Beta: return out + " beta";
    case Channel::Kind::Dev: return out + " dev";
    case Channel::Kind::Nightly:
      return out + " nightly " + std::string(channel.date().to_string().view());
  }
  return out;
}

void test_one(std::string_view report) {
  const std::optional<Version> version = version::from_report(report);
  const std::optional<Version> oracle = expected(report);
  // Two empty optionals are equal, so a report that both readings refuse passes.
  require(version == oracle, "the report reads as its contract says",
          [&] { return show(version) + ", expected " + show(oracle); });
  // The newline on each side keeps the added text off the report's first and last lines. Neither
  // added line starts with a key that `expected` looks up, so they cannot take the place of a line
  // of the report.
  const std::string around = "host: x86_64\n" + std::string(report) + "\nLLVM version: 19";
  require(version::from_report(around) == version, "lines around the report change nothing");
}

}  // namespace
}  // namespace epochsentry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  epochsentry::fuzz::test_one(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
