// The reader of an argument's tokens, whose first fault sticks.
#include "argument.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "input.hpp"

namespace epochsentry {
namespace {

// What a reader takes from `source` by `read`: its value, and what is left unread.
struct Read {
  std::string value;
  bool failed;
  std::string rest;

  bool operator==(const Read& o) const {
    return value == o.value && failed == o.failed && rest == o.rest;
  }
};

void PrintTo(const Read& read, std::ostream* out) {
  *out << '"' << read.value << "\" failed " << read.failed << ", rest `" << read.rest << '`';
}

using Step = std::string (*)(argument::Reader&);

Read read(std::string_view source, Step step) {
  Input in(source);
  argument::Reader reader(in.cursor());
  std::string value = step(reader);
  return {std::move(value), reader.failed(), in.rest()};
}

std::string literal(argument::Reader& in) { return std::string(in.literal()); }

std::string two_literals(argument::Reader& in) {
  std::string first(in.literal());
  return first + std::string(in.literal());
}

std::string dash_and_literal(argument::Reader& in) {
  in.punct('-');
  return std::string(in.literal());
}

// `1.minor` and an optional `.`, as a release starts.
std::string minor_and_dot(argument::Reader& in) {
  const std::uint16_t minor = in.number(in.after("1.", in.literal()), 99);
  return std::to_string(minor) + (in.optional_punct('.') ? "." : "");
}

// A fault takes the token it found wrong, a number or a prefix that does not fit fails the
// reader as a wrong token does, and after the first fault nothing more is taken.
TEST(ArgumentReader, TakesTokensUntilTheFirstFault) {
  struct Case {
    const char* source;
    Step step;
    Read expected;
  };
  const Case cases[] = {
      {"1.34 x", literal, {"1.34", false, "x"}},
      {"\"1.34\"", literal, {"\"1.34\"", false, ""}},
      {"'c'", literal, {"'c'", false, ""}},
      {"1.31f32", literal, {"1.31f32", false, ""}},
      {"«2025»", literal, {"2025", false, ""}},
      {"x y", literal, {"", true, "y"}},
      {"-1", literal, {"", true, "1"}},
      {"(1)", literal, {"", true, ""}},
      {"", literal, {"", true, ""}},
      {"1 2 3", two_literals, {"12", false, "3"}},
      {"x 2 3", two_literals, {"", true, "2 3"}},
      {"- 2 3", dash_and_literal, {"2", false, "3"}},
      {"+ 2 3", dash_and_literal, {"", true, "2 3"}},
      {"1.31.2", minor_and_dot, {"31.", false, "2"}},
      {"1.100.2", minor_and_dot, {"0", true, ". 2"}},
      {"2.31.2", minor_and_dot, {"0", true, ". 2"}},
      {"1 .2", minor_and_dot, {"0", true, ". 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.source, c.step), c.expected) << c.source;
}

// A literal the library made owns its text, which goes with the token taken: it fails, as
// its quoted text fails every reader of a release or a date, and nothing is left to view.
TEST(ArgumentReader, FailsALiteralThatOwnsItsText) {
  Cursor cursor(proc_macro::TokenStream(proc_macro::Literal::string("1.34")));
  argument::Reader reader(cursor);
  EXPECT_EQ(reader.literal(), "");
  EXPECT_TRUE(reader.failed());
}

}  // namespace
}  // namespace epochsentry
