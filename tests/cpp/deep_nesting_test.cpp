// The macros on input nested a million levels deep, fetched one level at a time as from the
// compiler's bridge: the selector bound stops the parse, unread parts stay unread, and
// invisible groups dissolve to any depth, all without deep recursion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entry.hpp"
#include "expr.hpp"
#include "macro_fixture.hpp"
#include "scoped_env.hpp"
#include "text/lex.hpp"
#include "text/print.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using fixture::normalized;
using proc_macro::Delimiter;
using proc_macro::Foreign;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// Runs the macros on streams that a counting source hands out one level per fetch, then checks
// both the result and how many levels were fetched. Output that may still be deep goes through a
// printer that marks streams held by the source instead of fetching them. Errors go through a
// reader that takes the message and spans out of a `compile_error!` output.
constexpr const char* ALLOW = "#[allow(clippy::incompatible_msrv)]";

// Level n holds the keyword (if any) and a group holding level n + 1; the deepest level
// holds the leaf tokens. Spans tell the levels apart.
class Deep : public proc_macro::Source {
 public:
  static constexpr std::uint32_t DEPTH = 1000000;

  Deep(std::string keyword, Delimiter delimiter, std::string_view leaf = "")
      : keyword_(std::move(keyword)), delimiter_(delimiter), leaf_(text::lex_ok(leaf).stream) {}

  // Starts at level 0. The stream carries a pointer to this object, which therefore has to outlive
  // whatever may still fetch from it.
  TokenStream stream() const { return TokenStream::foreign(Foreign{this, 0, false}); }
  // Level n takes 2n + 1 for its keyword and 2n + 2 for its group: 1 and 2 at level 0, 3 and 4 at
  // level 1. No number repeats, so the span in an error identifies one level.
  static Span group_span(std::uint32_t level) { return Span{2 * level + 2}; }

  Sequence<TokenTree> fetch(std::uint32_t level) const override {
    // Reading through to the leaf costs DEPTH + 1 fetches, for levels 0 to DEPTH.
    ++fetched;
    Sequence<TokenTree> trees;
    if (level == DEPTH) {
      // Iterates a copy so that leaf_ stays whole for a further fetch.
      TokenStream::IntoIter leaf = TokenStream(leaf_).into_iter();
      while (std::optional<TokenTree> tree = leaf.next()) trees.push_back(std::move(*tree));
      return trees;
    }
    if (!keyword_.empty()) trees.emplace_back(Ident(keyword_, Span{2 * level + 1}));
    // Only the number of the next level is stored here; its tokens are made when that level is
    // fetched, so the depth costs nothing up front.
    TokenStream inner = TokenStream::foreign(Foreign{this, level + 1, false});
    trees.emplace_back(Group(delimiter_, std::move(inner), group_span(level), 0));
    return trees;
  }

  mutable std::uint32_t fetched = 0;

 private:
  std::string keyword_;
  Delimiter delimiter_;
  TokenStream leaf_;
};

// The output as text::print writes it, with `UNREAD` for a stream still held by its source:
// printing would fetch it, and deep input cannot be printed by recursion.
void outline(const TokenStream& stream, std::string& out);

void outline(const TokenTree& tree, std::string& out) {
  const Group* group = tree.group();
  if (group == nullptr) {
    out += text::print(tree);
    return;
  }
  // Indexed by the numeric value of Delimiter, so the order here has to match the enum.
  const char* const delimiters[] = {"()", "{}", "[]", "«»"};
  const std::string_view pair = delimiters[static_cast<int>(group->delimiter())];
  // Halving works in bytes: «» takes four in UTF-8, two for each mark, and the other pairs take
  // two.
  out += pair.substr(0, pair.size() / 2);
  outline(group->stream(), out);
  out += pair.substr(pair.size() / 2);
}

void outline(const TokenStream& stream, std::string& out) {
  // True while no space is due: at the start and after a joint punct, so that `::` stays together.
  bool glue = true;
  for (const TokenStream::Piece& piece : stream.pieces()) {
    if (const proc_macro::Text* text = piece.text()) {
      out += (glue ? "" : " ") + text::print(TokenStream(*text));
      glue = false;
      continue;
    }
    const TokenTree* tree = piece.tree();
    // What is neither text nor a tree is a stream its source still holds; looking inside would
    // change the count under test.
    if (tree == nullptr) {
      out += glue ? "UNREAD" : " UNREAD";
      glue = false;
      continue;
    }
    if (!glue) out += ' ';
    outline(*tree, out);
    glue = tree->punct() != nullptr && tree->punct()->spacing() == Spacing::Joint;
  }
}

std::string outline(const TokenStream& stream) {
  std::string out;
  outline(stream, out);
  return out;
}

// The message and spans of a `compile_error!` output; an empty message for any other.
struct Reported {
  std::string message;
  Span begin;
  Span end;
};

Reported reported(const TokenStream& output) {
  std::vector<TokenTree> trees;
  TokenStream::IntoIter iter = TokenStream(output).into_iter();
  while (std::optional<TokenTree> tree = iter.next()) trees.push_back(std::move(*tree));
  // Exactly `compile_error ! { .. }` is accepted. An item emitted beside the error makes more than
  // three trees, which gives an empty message and fails the caller's comparison.
  if (trees.size() != 3 || !trees[0].is_ident("compile_error") || !trees[1].is_punct('!') ||
      !trees[2].is_group(Delimiter::Brace)) {
    return {};
  }
  TokenStream::IntoIter inner = TokenStream(trees[2].group()->stream()).into_iter();
  const std::optional<TokenTree> literal = inner.next();
  if (!literal || literal->literal() == nullptr || !literal->literal()->string_value()) return {};
  return {std::string(*literal->literal()->string_value()), trees[0].span(), trees[2].span()};
}

TokenStream tokens(std::string_view source) { return text::lex_ok(source).stream; }

class DeepNesting : public testing::Test {
  ScopedFixedDate date_;
};

TEST_F(DeepNesting, CfgStopsAtTheSelectorBound) {
  const Deep nots("not", Delimiter::Parenthesis);
  const Reported error = reported(entry::expand(Macro::Cfg, nots.stream(), TokenStream()));
  EXPECT_EQ(error.message, expr::nesting_message().view());
  EXPECT_EQ(error.begin, Deep::group_span(expr::MAX_DEPTH));
  EXPECT_EQ(error.end, Deep::group_span(expr::MAX_DEPTH));
  // Levels 0 to MAX_DEPTH are fetched, which makes MAX_DEPTH + 1. The group found at level
  // MAX_DEPTH is the one refused, and its contents are not requested.
  EXPECT_EQ(nots.fetched, static_cast<std::uint32_t>(expr::MAX_DEPTH) + 1);
}

TEST_F(DeepNesting, CfgDissolvesAMillionInvisibleGroups) {
  const Deep invisible("", Delimiter::None, "since(1.0)");
  EXPECT_EQ(text::print(entry::expand(Macro::Cfg, invisible.stream(), TokenStream())), "true");
  // A million levels of groups plus the leaf, each read once.
  EXPECT_EQ(invisible.fetched, Deep::DEPTH + 1);
}

// The attribute's own parentheses are the first level, so the bound is met one level
// sooner in its arguments.
TEST_F(DeepNesting, SelectorAttributeStopsAtTheBoundWithoutReadingTheItem) {
  for (Macro macro : {Macro::Not, Macro::Any, Macro::All}) {
    const Deep nots("not", Delimiter::Parenthesis);
    const Deep item("", Delimiter::Brace);
    const Reported error = reported(entry::expand(macro, nots.stream(), item.stream()));
    EXPECT_EQ(error.message, expr::nesting_message().view());
    EXPECT_EQ(error.begin, Deep::group_span(expr::MAX_DEPTH - 1));
    // Levels 0 to MAX_DEPTH - 1, one fetch fewer than for `cfg`.
    EXPECT_EQ(nots.fetched, static_cast<std::uint32_t>(expr::MAX_DEPTH));
    EXPECT_EQ(item.fetched, 0u);
  }
}

TEST_F(DeepNesting, SelectorAttributePassesADeepItemUnread) {
  const Deep item("", Delimiter::Brace);
  EXPECT_EQ(outline(entry::expand(Macro::Since, tokens("1.0"), item.stream())),
            normalized(std::string(ALLOW) + " UNREAD"));
  EXPECT_EQ(outline(entry::expand(Macro::Before, tokens("1.0"), item.stream())), "");
  EXPECT_EQ(item.fetched, 0u);
}

TEST_F(DeepNesting, AttrStopsAtTheBoundInItsSelector) {
  const Deep nots("not", Delimiter::Parenthesis);
  TokenStream args = nots.stream();
  args.push(Punct(',', Spacing::Alone));
  args.push(Ident("inline", Span::call_site()));
  const Reported error = reported(entry::expand(Macro::Attr, std::move(args), tokens("fn f() {}")));
  EXPECT_EQ(error.message, expr::nesting_message().view());
  // The same level as for `cfg`: here the selector is only the first argument, and the attribute's
  // own parentheses do not count towards the bound.
  EXPECT_EQ(error.begin, Deep::group_span(expr::MAX_DEPTH));
  EXPECT_EQ(nots.fetched, static_cast<std::uint32_t>(expr::MAX_DEPTH) + 1);
}

TEST_F(DeepNesting, AttrCopiesADeepAttributeAndADeepBodyUnread) {
  const Deep attribute("a", Delimiter::Parenthesis);
  const Deep body("", Delimiter::Brace);
  TokenStream args = tokens("since(1.0), doc");
  args.push(Group(Delimiter::Parenthesis, attribute.stream()));
  TokenStream item = tokens("fn f()");
  item.push(Group(Delimiter::Brace, body.stream()));
  // `all()` without predicates holds, so the `cfg_attr` expected here applies its attribute
  // unconditionally.
  EXPECT_EQ(outline(entry::expand(Macro::Attr, std::move(args), std::move(item))),
            normalized(std::string(ALLOW) + " #[cfg_attr(all(), doc(UNREAD))] fn f() {UNREAD}"));

  TokenStream function = tokens("pub fn f()");
  function.push(Group(Delimiter::Brace, body.stream()));
  EXPECT_EQ(outline(entry::expand(Macro::Attr, tokens("since(1.0), const"), std::move(function))),
            normalized(std::string(ALLOW) + " pub const fn f() {UNREAD}"));
  EXPECT_EQ(attribute.fetched, 0u);
  // Both expansions shared this body, so zero covers the two: finding the `fn` to make `const`
  // needs the top level only, not what the braces hold.
  EXPECT_EQ(body.fetched, 0u);
}

TEST_F(DeepNesting, AttrConstFindsFnUnderAMillionInvisibleGroups) {
  const Deep item("", Delimiter::None, "pub fn f() {}");
  // The full printer can be used because the invisible groups are gone from the output, leaving a
  // flat item.
  EXPECT_EQ(text::print(entry::expand(Macro::Attr, tokens("since(1.0), const"), item.stream())),
            normalized(std::string(ALLOW) + " pub const fn f() {}"));
  EXPECT_EQ(item.fetched, Deep::DEPTH + 1);
}

}  // namespace
}  // namespace epochsentry
