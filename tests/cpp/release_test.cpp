// Release numbers, `1.M` and `1.M.P`, as `stable(..)` and a bound read them.
#include "release.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "argument_cases.hpp"
#include "selector_print.hpp"

namespace epochsentry {
namespace {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// Each row gives the input, the release expected, the error expected and, where given, the tokens
// left unread. An error names the first and last token it covers: `1.31.65536` is reported from
// `1.31` to `65536`, and empty input at the group `()` itself, having no token to point at.
TEST_F(Arguments, Release) {
  using R = Release;
  const Case<Release> cases[] = {
      {"1.31", R{31, {}}, {}},
      {"1.31.2", R{31, 2}, {}},
      {"1.0", R{0, {}}, {}},
      {"1.031", R{31, {}}, {}},
      {"1.31.0", R{31, 0}, {}},
      {"1.65535", R{65535, {}}, {}},
      {"1.31.65535", R{31, 65535}, {}},
      {"«1.31».«2»", R{31, 2}, {}},
      {"1.34, x", R{34, {}}, {}, ", x"},
      {"1.31.2, x", R{31, 2}, {}, ", x"},
      {"1.65536", {}, release_error("1.65536", "1.65536")},
      {"1.31.65536", {}, release_error("1.31", "65536")},
      {"1.", {}, release_error("1.", "1.")},
      {"1", {}, release_error("1", "1")},
      {"2.0", {}, release_error("2.0", "2.0")},
      {"01.31", {}, release_error("01.31", "01.31")},
      {"1.31f32", {}, release_error("1.31f32", "1.31f32")},
      {"1.3_1", {}, release_error("1.3_1", "1.3_1")},
      {"1.3e1", {}, release_error("1.3e1", "1.3e1")},
      {"\"1.31\"", {}, release_error("\"1.31\"", "\"1.31\"")},
      {"1.31.", {}, release_error("1.31", ".")},
      {"1.31.x", {}, release_error("1.31", "x")},
      {"1.31.2.3", {}, release_error("1.31", "2.3")},
      {"1.31.\"2\"", {}, release_error("1.31", "\"2\"")},
      {"x", {}, release_error("x", "x")},
      {"", {}, release_error("()", "()")},
  };
  check(release::parse, cases);
}

TEST_F(Arguments, TheTokenizerSplitsAPatchedReleaseIntoThreeTokens) {
  Cursor cursor(text::lex_ok("1.31.2").stream);
  // Declarators are initialized left to right, so the three reads follow token order.
  std::optional<TokenTree> minor = cursor.next(), dot = cursor.next(), patch = cursor.next();
  ASSERT_TRUE(minor && minor->literal() && dot && dot->punct() && patch && patch->literal());
  EXPECT_EQ(minor->literal()->text(), "1.31");
  EXPECT_EQ(dot->punct()->as_char(), '.');
  EXPECT_EQ(patch->literal()->text(), "2");
  EXPECT_FALSE(cursor.next());
}

TEST_F(Arguments, ReleaseIgnoresTheSpacingOfTheDot) {
  // Lexed text would give the dot just one spacing, so the tokens are built by hand to try both.
  for (Spacing spacing : {Spacing::Alone, Spacing::Joint}) {
    TokenStream contents(Literal("1.31", Span::call_site()));
    contents.push(Punct('.', spacing));
    contents.push(Literal("2", Span::call_site()));
    // The group takes its copy before the cursor moves `contents` away.
    Group group(Delimiter::Parenthesis, contents);
    Cursor cursor(std::move(contents));
    Result<Release> release = release::parse(group, cursor);
    ASSERT_TRUE(release);
    EXPECT_EQ(*release, (Release{31, 2}));
  }
}

}  // namespace
}  // namespace epochsentry
