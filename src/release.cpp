#include "release.hpp"

#include <limits>
#include <string_view>

#include "decimal.hpp"
#include "token.hpp"

namespace epochsentry::release {

namespace {

constexpr std::string_view PREFIX = "1.";
constexpr std::uint64_t NUMBER_MAX = std::numeric_limits<std::uint16_t>::max();

std::optional<std::uint16_t> number(std::string_view text) {
  std::optional<std::uint64_t> value = decimal::parse(text, NUMBER_MAX);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// `1.31` is one literal; a patch arrives as a `.` and a second literal.
std::optional<Release> read(Cursor& cursor) {
  Result<proc_macro::Literal> head = token::parse_literal(cursor);
  if (!head) return std::nullopt;
  std::string_view text = head->text();
  if (text.substr(0, PREFIX.size()) != PREFIX) return std::nullopt;
  std::optional<std::uint16_t> minor = number(text.substr(PREFIX.size()));
  if (!minor) return std::nullopt;
  if (!token::parse_optional_punct(cursor, '.')) return Release{*minor, std::nullopt};
  Result<proc_macro::Literal> tail = token::parse_literal(cursor);
  if (!tail) return std::nullopt;
  std::optional<std::uint16_t> patch = number(tail->text());
  if (!patch) return std::nullopt;
  return Release{*minor, patch};
}

}  // namespace

Result<Release> parse(proc_macro::Group group, Cursor& cursor) {
  std::optional<Release> release = read(cursor);
  if (!release) return Error::group(std::move(group), "expected rustc release number, like 1.31");
  return *release;
}

}  // namespace epochsentry::release
