// The token cursor: invisible groups dissolved to any depth, one token of look-ahead, and
// draining the rest into a stream.
#include "iter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/lex.hpp"
#include "text/print.hpp"

namespace epochsentry {
namespace {

using proc_macro::Delimiter;
using proc_macro::Foreign;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// Each token the cursor hands out, printed, then whether it stays at its end.
std::vector<std::string> walk(Cursor& cursor) {
  std::vector<std::string> tokens;
  while (std::optional<TokenTree> tree = cursor.next()) tokens.push_back(text::print(*tree));
  EXPECT_FALSE(cursor.next().has_value()) << "a cursor at its end stays there";
  EXPECT_EQ(cursor.peek(), nullptr);
  return tokens;
}

std::vector<std::string> walk(std::string_view source) {
  Cursor cursor(text::lex_ok(source).stream);
  return walk(cursor);
}

TEST(Iter, HandsOutTheContentsOfInvisibleGroupsInTheirPlace) {
  struct Case {
    const char* source;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {"a b", {"a", "b"}},
      {"«a b»", {"a", "b"}},
      {"x «» y", {"x", "y"}},
      {"«««z»»»", {"z"}},
      {"«» «««»»» «»", {}},
      {"x «a «b» c» «d» y", {"x", "a", "b", "c", "d", "y"}},
      // A visible group is one token; what is inside it, invisible groups too, stays.
      {"(a «b») [c] {d}", {"(a «b»)", "[c]", "{d}"}},
      {"«(a)»", {"(a)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.source), c.tokens) << c.source;
}

TEST(Iter, ACursorOverAGroupsStreamEntersItsInvisibleGroups) {
  std::optional<TokenTree> group = Cursor(text::lex_ok("(a «b»)").stream).next();
  ASSERT_TRUE(group && group->group());
  Cursor inner(TokenStream(group->group()->stream()));
  EXPECT_EQ(walk(inner), (std::vector<std::string>{"a", "b"}));
}

TEST(Iter, PeekShowsTheNextTokenWithoutTakingIt) {
  Cursor cursor(text::lex_ok("«a» b").stream);
  const TokenTree* first = cursor.peek();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(text::print(*first), "a");
  ASSERT_NE(cursor.peek(), nullptr);
  EXPECT_EQ(text::print(*cursor.peek()), "a");
  EXPECT_EQ(walk(cursor), (std::vector<std::string>{"a", "b"}));
}

TEST(Iter, DrainingYieldsThePeekedTokenFirstAndFlattensInvisibleGroups) {
  Cursor cursor(text::lex_ok("x «a b» y").stream);
  ASSERT_NE(cursor.peek(), nullptr);
  TokenStream rest;
  rest.extend_from(cursor);
  EXPECT_EQ(text::print(rest), "x a b y");
  EXPECT_EQ(walk(cursor), std::vector<std::string>{});
}

TEST(Iter, DrainingAppendsToAStreamAfterWhatIsThere) {
  Cursor cursor(text::lex_ok("a «b» c").stream);
  ASSERT_TRUE(cursor.next());
  TokenStream out = text::lex_ok("const").stream;
  out.extend_from(cursor);
  EXPECT_EQ(text::print(out), "const b c");
}

// Invisible groups nested far deeper than the compiler itself allows, fetched one level at
// a time as from the compiler's bridge: the walk keeps its place on the heap, not the stack.
class NestedInvisible : public proc_macro::Source {
 public:
  static constexpr std::uint32_t DEPTH = 100000;

  Sequence<TokenTree> fetch(std::uint32_t handle) const override {
    Sequence<TokenTree> trees;
    if (handle == DEPTH) {
      trees.emplace_back(Ident("z", Span::call_site()));
      return trees;
    }
    trees.emplace_back(Ident("a", Span::call_site()));
    TokenStream deeper = TokenStream::foreign(Foreign{this, handle + 1, false});
    trees.emplace_back(Group(Delimiter::None, std::move(deeper)));
    trees.emplace_back(Ident("b", Span::call_site()));
    return trees;
  }
};

TEST(Iter, DissolvesInvisibleGroupsToAnyDepth) {
  NestedInvisible source;
  Cursor cursor(TokenStream::foreign(Foreign{&source, 0, false}));
  std::size_t a = 0, z = 0, b = 0;
  while (std::optional<TokenTree> tree = cursor.next()) {
    const std::string_view name = tree->ident()->text();
    // All `a`s come first, one per level, then `z`, then the `b`s as the levels close.
    if (name == "a") {
      ASSERT_EQ(z + b, 0u) << "an `a` after the `z`";
      ++a;
    } else if (name == "z") {
      ++z;
    } else {
      ASSERT_EQ(z, 1u) << "a `b` before the `z`";
      ++b;
    }
  }
  EXPECT_EQ(a, NestedInvisible::DEPTH);
  EXPECT_EQ(z, 1u);
  EXPECT_EQ(b, NestedInvisible::DEPTH);
}

}  // namespace
}  // namespace epochsentry
