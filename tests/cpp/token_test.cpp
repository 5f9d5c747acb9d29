// The five expectations on single tokens: what each accepts, its message and position, and
// what it leaves in the cursor.
#include "token.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "input.hpp"

namespace epochsentry {
namespace {

using proc_macro::TokenTree;

// Runs each token reader over a table of short sources and checks three things per row: the
// result, the error with the text at both its ends, and what is left in the cursor. The remainder
// is compared after the call, on success and on failure alike, because whether a rejected token is
// consumed differs from one reader to the next. An error built by `at` begins and ends at the same
// token.
Located at(const char* message, const char* token) { return {message, token, token}; }

// The position text of an error that has no token to point at, as when a punctuation mark is
// expected and the input is empty.
const char* const CALL_SITE = "<call site>";

TEST(Token, ParseParenAfterTheIntroducerThatStartsTheInput) {
  struct Case {
    const char* source;
    const char* group;  // what it returns, printed
    std::optional<Located> error;
    const char* rest;
  };
  // With nothing after the introducer, the error names the introducer and points at it; an empty
  // invisible group counts as nothing, as in `all «»`. With a wrong token there, the message is
  // shorter and points at that token.
  const Case cases[] = {
      {"since (1.34) x", "(1.34)", {}, "x"},
      {"since «(1.34)» x", "(1.34)", {}, "x"},
      {"since", "", at("expected `(` after `since`", "since"), ""},
      {"r#not", "", at("expected `(` after `r#not`", "r#not"), ""},
      {"all «»", "", at("expected `(` after `all`", "all"), ""},
      // A wrong token stays in the cursor.
      {"before [1.34]", "", at("expected `(`", "[1.34]"), "[1.34]"},
      {"not {stable}", "", at("expected `(`", "{stable}"), "{stable}"},
      {"any stable", "", at("expected `(`", "stable"), "stable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Input in(c.source);
    std::optional<TokenTree> introducer = in.cursor().next();
    // An assertion rather than an expectation, since the next line dereferences both the optional
    // and the identifier.
    ASSERT_TRUE(introducer && introducer->ident());
    Result<const proc_macro::Group*> group = token::parse_paren(*introducer->ident(), in.cursor());
    EXPECT_EQ(in.error_of(group), c.error);
    if (group) {
      // The first `*` unwraps the result, the second follows the pointer to the group.
      EXPECT_EQ(text::print(TokenTree(**group)), c.group);
      // The group is the cursor's next token, left in place.
      EXPECT_EQ(in.cursor().peek()->group(), *group);
      // Steps over the group so that `rest` holds only what follows it: `x` for `since (1.34) x`.
      in.cursor().next();
    }
    EXPECT_EQ(in.rest(), c.rest);
  }
}

TEST(Token, ParsePunctTakesTheTokenEvenWhenItIsWrong) {
  struct Case {
    const char* source;
    char ch;
    std::optional<Located> error;
    const char* rest;
  };
  // A rejected token is gone afterwards: `; x` leaves `x`, and `(,) x` loses the whole group,
  // whose inner comma does not count. Invisible groups are looked through, so `«,» x` succeeds.
  const Case cases[] = {
      {", x", ',', {}, "x"},
      {",, x", ',', {}, ", x"},  // the first `,` is joint
      {"«,» x", ',', {}, "x"},
      {"-01", '-', {}, "01"},
      {"; x", ',', at("expected `,`", ";"), "x"},
      {"(,) x", ',', at("expected `,`", "(,)"), "x"},
      {"x", '-', at("expected `-`", "x"), ""},
      {"", ',', at("expected `,`", CALL_SITE), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Input in(c.source);
    Status status = token::parse_punct(in.cursor(), c.ch);
    EXPECT_EQ(in.error_of(status), c.error);
    EXPECT_EQ(in.rest(), c.rest);
  }
}

TEST(Token, ParseOptionalPunctTakesOnlyThatCharacter) {
  struct Case {
    const char* source;
    char ch;
    bool taken;
    const char* rest;
  };
  // Unlike the required form, a mismatch consumes nothing: `; x` is still `; x` after asking for a
  // comma. Empty input is a plain `false`, not an error.
  const Case cases[] = {
      {", x", ',', true, "x"},    {",, x", ',', true, ", x"}, {"«,» x", ',', true, "x"},
      {". 2", '.', true, "2"},    {"; x", ',', false, "; x"}, {"(,)", ',', false, "(,)"},
      {", x", '.', false, ", x"}, {"", ',', false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Input in(c.source);
    EXPECT_EQ(token::parse_optional_punct(in.cursor(), c.ch), c.taken);
    EXPECT_EQ(in.rest(), c.rest);
  }
}

TEST(Token, ParseOptionalKeywordMatchesTheTextExactly) {
  struct Case {
    const char* source;
    std::optional<const char*> span;  // the text under the span it returns
    const char* rest;
  };
  // Case, a longer word and the `r#` prefix each prevent a match, and the cursor then stays where
  // it was. The keyword is found inside an invisible group but not inside parentheses.
  const Case cases[] = {
      {"const fn f", "const", "fn f"},  {"«const» fn", "const", "fn"},
      {"r#const fn", {}, "r#const fn"}, {"Const fn", {}, "Const fn"},
      {"constant", {}, "constant"},     {"; const", {}, "; const"},
      {"(const)", {}, "(const)"},       {"", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Input in(c.source);
    std::optional<proc_macro::Span> span = token::parse_optional_keyword(in.cursor(), "const");
    EXPECT_EQ(span.has_value(), c.span.has_value());
    // The texts are compared only when both sides have a span; the check above has already failed
    // if just one does.
    if (span && c.span) {
      EXPECT_EQ(in.text(*span), *c.span);
    }
    EXPECT_EQ(in.rest(), c.rest);
  }
}

TEST(Token, ParseEndReportsTheFirstExtraToken) {
  struct Case {
    const char* source;
    std::optional<Located> error;
    const char* rest;
  };
  // Empty invisible groups, even nested ones, count as the end. Otherwise the first extra token is
  // reported and consumed, so `(a) b` leaves `b`.
  const Case cases[] = {
      {"", {}, ""},
      {"«» ««»»", {}, ""},
      {"(a) b", at("unexpected token", "(a)"), "b"},
      {"«x» y", at("unexpected token", "x"), "y"},
      {",", at("unexpected token", ","), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Input in(c.source);
    Status status = token::parse_end(in.cursor());
    EXPECT_EQ(in.error_of(status), c.error);
    EXPECT_EQ(in.rest(), c.rest);
  }
}

}  // namespace
}  // namespace epochsentry
