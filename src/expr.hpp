// Selector trees: their reading from tokens and their truth for a compiler version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bound.hpp"
#include "iter.hpp"
#include "result.hpp"
#include "version.hpp"

namespace epochsentry {

class Expr {
 public:
  enum class Kind : std::uint8_t {
    Stable,
    Beta,
    Nightly,
    Date,
    Since,
    Before,
    Release,
    Not,
    Any,
    All
  };

  static Expr stable() { return Expr(Kind::Stable, {}); }
  static Expr beta() { return Expr(Kind::Beta, {}); }
  static Expr nightly() { return Expr(Kind::Nightly, {}); }
  static Expr date(epochsentry::Date date) { return Expr(Kind::Date, date); }
  static Expr since(Bound bound) { return Expr(Kind::Since, bound); }
  static Expr before(Bound bound) { return Expr(Kind::Before, bound); }
  static Expr release(epochsentry::Release release) { return Expr(Kind::Release, release); }
  static Expr negation(Expr operand);
  static Expr any(std::vector<Expr> children) { return Expr(Kind::Any, std::move(children)); }
  static Expr all(std::vector<Expr> children) { return Expr(Kind::All, std::move(children)); }

  Kind kind() const { return kind_; }
  const epochsentry::Date& date() const { return std::get<epochsentry::Date>(payload_); }
  const Bound& bound() const { return std::get<Bound>(payload_); }
  const epochsentry::Release& release() const { return std::get<epochsentry::Release>(payload_); }
  // The operand of `Not`, or the list of `Any` and `All`.
  const Expr& operand() const { return children().front(); }
  const std::vector<Expr>& children() const { return std::get<std::vector<Expr>>(payload_); }

  // Whether the selector holds for `version`. Pure; allocates nothing.
  bool eval(const Version& version) const;

  bool operator==(const Expr& o) const { return kind_ == o.kind_ && payload_ == o.payload_; }

 private:
  using Payload = std::variant<std::monostate, epochsentry::Date, Bound, epochsentry::Release,
                               std::vector<Expr>>;
  Expr(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  Payload payload_;
};

namespace expr {

// The words a selector starts with, in the order the parser tries them and its message
// lists them. Each also names the selector attribute that reads it.
constexpr std::string_view KEYWORDS[] = {"stable", "beta", "nightly", "since",
                                         "before", "not",  "any",     "all"};

// "expected one of `stable`, ...": the message where no selector starts.
std::string keyword_list_message();

// Selectors nest no deeper than this; deeper input is answered with "selector nested
// deeper than 256 levels" at the whole span of the first group that goes too deep. Parsing
// takes 0.6 to 1.3 KB of stack a level (g++ and clang++, -O0 and -O2), so the bound keeps
// within a third of a megabyte, far below the stack of the compiler's macro thread, and far
// above any selector a person writes.
constexpr int MAX_DEPTH = 256;

// Reads exactly one selector; what follows it is left in the cursor.
Result<Expr> parse(Cursor& cursor);
// Reads selectors separated by commas, with one optional trailing comma, up to the end.
Result<std::vector<Expr>> parse_comma_separated(Cursor& cursor);

}  // namespace expr
}  // namespace epochsentry
