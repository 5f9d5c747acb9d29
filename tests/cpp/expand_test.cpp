// The selector attributes and `cfg` end to end: what each gives back for a selector that
// holds, one that does not, one left to a `cfg` predicate, and one that is wrong, and that
// items pass through unread.
#include "expand.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr.hpp"
#include "macro_fixture.hpp"
#include "release.hpp"
#include "text/held.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using fixture::normalized;
using proc_macro::Delimiter;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

constexpr const char* ALLOW = "#[allow(clippy::incompatible_msrv)]";

struct Case {
  Macro macro;
  const char* args;
  const char* item;
  std::string expected;
};

// The selectors below hold or fail for every compiler the library can be built with.
TEST(SelectorAttribute, EmitsTheItemBehindTheAllowPrefixOrNothing) {
  const std::string kept = std::string(ALLOW) + " pub fn f() {}";
  const Case cases[] = {
      {Macro::Since, "1.0", "pub fn f() {}", kept},
      {Macro::Before, "1.0", "pub fn f() {}", ""},
      {Macro::Not, "before(1.0)", "pub fn f() {}", kept},
      {Macro::Not, "since(1.0)", "pub fn f() {}", ""},
      {Macro::Any, "beta, since(1.0)", "pub fn f() {}", kept},
      {Macro::Any, "before(1.0)", "pub fn f() {}", ""},
      {Macro::All, "since(1.0), not(before(1.0)),", "pub fn f() {}", kept},
      {Macro::All, "since(1.0), before(1.0)", "pub fn f() {}", ""},
      // A false selector drops whatever the item is, well formed or not.
      {Macro::Before, "1.0", "= = fn", ""},
      {Macro::Since, "1.0", "", ALLOW},
      {Macro::Since, "1.0", "«pub» fn f() { «x» }", std::string(ALLOW) + " «pub» fn f() { «x» }"},
      {Macro::Since, "1.0", "/// doc\nstruct S;", std::string(ALLOW) + " /// doc\nstruct S;"},
  };
  for (const Case& c : cases) {
    fixture::Expansion r = fixture::expand(c.macro, c.args, c.item);
    EXPECT_EQ(text::print(r.output), normalized(c.expected)) << c.args << " on " << c.item;
  }
}

// Whatever the channel, exactly one of the three keywords holds, and an attribute that
// is a bare keyword agrees with `cfg!` of that keyword.
TEST(SelectorAttribute, BareChannelKeywordsAgreeWithCfg) {
  const std::pair<Macro, const char*> keywords[] = {
      {Macro::Stable, "stable"}, {Macro::Beta, "beta"}, {Macro::Nightly, "nightly"}};
  int holding = 0;
  for (const auto& [macro, keyword] : keywords) {
    const std::string kept = text::print(fixture::expand(macro, "", "struct S;").output);
    const std::string truth = text::print(fixture::expand(Macro::Cfg, keyword, "").output);
    ASSERT_TRUE(truth == "true" || truth == "false") << keyword << ": " << truth;
    EXPECT_EQ(kept, truth == "true" ? normalized(std::string(ALLOW) + " struct S;") : "")
        << keyword;
    holding += truth == "true";
  }
  EXPECT_EQ(holding, 1);
}

TEST(SelectorAttribute, AllowPrefixIsBuiltAtTheCallSiteAndTheItemKeepsItsSpans) {
  fixture::Expansion r = fixture::expand(Macro::Since, "1.0", "fn f(x: u8) {}");
  EXPECT_EQ(fixture::spans(r.output, r.map), "@ @ @ @ @ @ @ @ fn f (x: u8) x : u8 {}");

  std::vector<TokenTree> trees;
  TokenStream::IntoIter iter = std::move(r.output).into_iter();
  while (std::optional<TokenTree> tree = iter.next()) trees.push_back(std::move(*tree));
  ASSERT_EQ(trees.size(), 6u);
  ASSERT_TRUE(trees[0].is_punct('#'));
  EXPECT_EQ(trees[0].punct()->spacing(), Spacing::Alone);
  ASSERT_TRUE(trees[1].is_group(Delimiter::Bracket));
  EXPECT_EQ(text::print(trees[1].group()->stream()),
            normalized("allow(clippy::incompatible_msrv)"));
  TokenStream::IntoIter attribute = TokenStream(trees[1].group()->stream()).into_iter();
  attribute.next();
  std::optional<TokenTree> lint = attribute.next();
  ASSERT_TRUE(lint && lint->is_group(Delimiter::Parenthesis));
  TokenStream::IntoIter path = TokenStream(lint->group()->stream()).into_iter();
  path.next();
  EXPECT_EQ(path.next()->punct()->spacing(), Spacing::Joint);
  EXPECT_EQ(path.next()->punct()->spacing(), Spacing::Alone);
}

TEST(SelectorAttribute, ErrorsComeBackAloneWithoutTheItem) {
  struct ErrorCase {
    Macro macro;
    const char* args;
    Located expected;
  };
  const ErrorCase cases[] = {
      // An empty argument list gives the bare keyword, which these need parentheses after.
      {Macro::Since, "", {"expected `(` after `since`", "<call site>", "<call site>"}},
      {Macro::Before, "", {"expected `(` after `before`", "<call site>", "<call site>"}},
      {Macro::Not, "", {"expected `(` after `not`", "<call site>", "<call site>"}},
      {Macro::Any, "", {"expected `(` after `any`", "<call site>", "<call site>"}},
      {Macro::All, "", {"expected `(` after `all`", "<call site>", "<call site>"}},
      // The keyword is read alone; the synthesized group is left over.
      {Macro::Beta, "x", {"unexpected token", "<call site>", "<call site>"}},
      {Macro::Stable, "1.0, 1.0", {"unexpected token", "1.0", "1.0"}},
      // Errors about argument tokens land on those tokens.
      {Macro::Since, "1.0, x", {"unexpected token", "x", "x"}},
      {Macro::Since, "1.0.x", {std::string(release::MESSAGE), "1.0", "x"}},
      {Macro::Not, "foo", {expr::keyword_list_message(), "foo", "foo"}},
      {Macro::Any, "stable beta", {"expected `,`", "beta", "beta"}},
  };
  for (const ErrorCase& c : cases) {
    fixture::Expansion r = fixture::expand(c.macro, c.args, "pub fn f() {}");
    EXPECT_EQ(fixture::read_compile_error(r.output, r.map), c.expected) << c.args;
  }
}

TEST(Cfg, BecomesOneIdentTrueOrFalseAtTheCallSite) {
  const std::pair<const char*, const char*> cases[] = {
      {"since(1.0)", "true"},
      {"before(1.0)", "false"},
      {"all()", "true"},
      {"any()", "false"},
      {"not(all())", "false"},
      {"any(since(1.0), beta)", "true"},
      {"not(not(since(1.0)))", "true"},
      {"«since(1.0)»", "true"},
  };
  for (const auto& [input, expected] : cases) {
    fixture::Expansion r = fixture::expand(Macro::Cfg, input, "");
    TokenStream::IntoIter trees = std::move(r.output).into_iter();
    std::optional<TokenTree> ident = trees.next();
    ASSERT_TRUE(ident && ident->ident() != nullptr) << input;
    EXPECT_EQ(ident->ident()->text(), expected) << input;
    EXPECT_EQ(ident->span(), Span::call_site()) << input;
    EXPECT_FALSE(trees.next()) << input;
  }
}

TEST(Cfg, ErrorsPointIntoTheInput) {
  const std::pair<const char*, Located> cases[] = {
      {"", {expr::keyword_list_message(), "<call site>", "<call site>"}},
      {"stable, beta", {"unexpected token", ",", ","}},
      {"beta()", {"unexpected token", "()", "()"}},
      {"since", {"expected `(` after `since`", "since", "since"}},
      {"since[1.0]", {"expected `(`", "[1.0]", "[1.0]"}},
      {"stable(1.0.x)", {std::string(release::MESSAGE), "1.0", "x"}},
      {"any(stable beta)", {"expected `,`", "beta", "beta"}},
  };
  for (const auto& [input, expected] : cases) {
    fixture::Expansion r = fixture::expand(Macro::Cfg, input, "");
    EXPECT_EQ(fixture::read_compile_error(r.output, r.map), expected) << input;
  }
}

// Items handed over by the compiler stay there unless a macro has to look into them.
class UnreadItem : public ::testing::Test {
 protected:
  TokenStream output(Macro macro, std::string_view args, std::string_view item_text) {
    fixture::Invocation in = fixture::invocation(args, item_text);
    texts_.push_back(in.source);
    map_ = std::move(in.map);
    TokenStream item = source_.foreign(std::move(in.item));
    item_ = item.pieces().front().foreign()->handle;
    return entry::expand(macro, std::move(in.args), std::move(item));
  }

  // The output ends in the very stream the compiler handed over as the item.
  bool ends_with_the_item(const TokenStream& out) const {
    if (out.pieces().empty()) return false;
    const proc_macro::Foreign* foreign = out.pieces().back().foreign();
    return foreign != nullptr && foreign->handle == item_;
  }

  text::HeldStreams source_;
  // The text of every invocation, which the held trees view.
  std::vector<std::shared_ptr<const std::string>> texts_;
  text::SourceMap map_;
  std::uint32_t item_ = 0;
};

TEST_F(UnreadItem, SelectorAttributesHandTheItemBackAsItCame) {
  TokenStream kept = output(Macro::Since, "1.0", "pub fn f() { body }");
  EXPECT_TRUE(source_.fetched().empty());
  EXPECT_TRUE(ends_with_the_item(kept));
  EXPECT_EQ(text::print(kept), normalized(std::string(ALLOW) + " pub fn f() { body }"));

  const std::size_t printed = source_.fetched().size();
  EXPECT_TRUE(output(Macro::Before, "1.0", "pub fn f() { body }").is_empty());
  EXPECT_EQ(source_.fetched().size(), printed);
  EXPECT_EQ(fixture::read_compile_error(output(Macro::Beta, "x", "pub fn f() { body }"), map_),
            (Located{"unexpected token", "<call site>", "<call site>"}));
  EXPECT_EQ(source_.fetched().size(), printed);
}

TEST_F(UnreadItem, AttrWithAttributesOrFalseConditionHandsTheItemBack) {
  TokenStream added = output(Macro::Attr, "since(1.0), inline", "pub fn f() { body }");
  EXPECT_TRUE(source_.fetched().empty());
  EXPECT_TRUE(ends_with_the_item(added));

  TokenStream unchanged = output(Macro::Attr, "before(1.0), const", "struct S { x: u8 }");
  EXPECT_TRUE(source_.fetched().empty());
  ASSERT_EQ(unchanged.pieces().size(), 1u);
  EXPECT_TRUE(ends_with_the_item(unchanged));
}

TEST_F(UnreadItem, AttrConstReadsOnlyTheTopLevel) {
  TokenStream out = output(Macro::Attr, "since(1.0), const", "pub fn f(x: u8) { body }");
  EXPECT_EQ(source_.fetched(), std::vector<std::uint32_t>{item_});
  EXPECT_EQ(text::print(out), normalized(std::string(ALLOW) + " pub const fn f(x: u8) { body }"));
}

// Selectors left to a `cfg` predicate, and ones whose version leaves decide them.
std::string allowed(const std::string& rest) { return std::string(ALLOW) + " " + rest; }

void check(const Case& c) {
  fixture::Expansion r = fixture::expand(c.macro, c.args, c.item);
  EXPECT_EQ(text::print(r.output), normalized(c.expected)) << c.args << " on " << c.item;
}

// `since(1.0)` holds and `before(1.0)` fails on every compiler the library builds with.
TEST(CfgLeaf, EachMacroHandsThePredicateLeftToTheCompiler) {
  const Case cases[] = {
      {Macro::Any, "cfg(unix), before(1.0)", "fn f() {}", allowed("#[cfg(unix)] fn f() {}")},
      {Macro::All, "since(1.0), cfg(feature = \"x\")", "struct S;",
       allowed("#[cfg(feature = \"x\")] struct S;")},
      {Macro::Not, "all(cfg(unix), cfg(windows))", "struct S;",
       allowed("#[cfg(not(all(unix, windows)))] struct S;")},
      {Macro::Attr, "all(since(1.0), cfg(unix)), derive(Debug), repr(C)", "struct S;",
       allowed("#[cfg_attr(unix, derive(Debug), repr(C))] struct S;")},
      // The item twice: made `const` where the predicate holds, as written where it fails.
      {Macro::Attr, "any(cfg(unix), before(1.0)), const", "pub unsafe fn f() {}",
       allowed("#[cfg(unix)] pub const unsafe fn f() {} ") +
           allowed("#[cfg(not(unix))] pub unsafe fn f() {}")},
      {Macro::Cfg, "any(before(1.0), not(cfg(unix)))", "",
       "{ const V: bool = false; { #[cfg(not(unix))] const V: bool = true; V } }"},
  };
  for (const Case& c : cases) check(c);
}

TEST(CfgLeaf, DecidedByTheVersionLeavesItIsAsWithoutIt) {
  const Case cases[] = {
      {Macro::Any, "cfg(unix), since(1.0)", "fn f() {}", allowed("fn f() {}")},
      {Macro::All, "before(1.0), cfg(unix)", "fn f() {}", ""},
      {Macro::Attr, "all(before(1.0), cfg(unix)), const", "struct S;", "struct S;"},
      {Macro::Attr, "any(since(1.0), cfg(unix)), inline", "fn f() {}",
       allowed("#[cfg_attr(all(), inline)] fn f() {}")},
      {Macro::Cfg, "any(cfg(unix), since(1.0))", "", "true"},
      {Macro::Cfg, "all(cfg(unix), not(since(1.0)))", "", "false"},
  };
  for (const Case& c : cases) check(c);
}

TEST(CfgLeaf, AttrConstNeedsAFunctionWhereverTheSelectorCanHold) {
  fixture::Expansion r = fixture::expand(Macro::Attr, "cfg(unix), const", "struct S;");
  EXPECT_EQ(fixture::read_compile_error(r.output, r.map),
            (Located{"only allowed on a fn item", "const", "const"}));
}

// The compiler reports its own faults at the user's tokens: the predicate and the item are
// theirs in both copies, and the `const` inserted is spanned as they wrote it.
TEST(CfgLeaf, ThePredicateKeepsTheInputsSpans) {
  fixture::Expansion r =
      fixture::expand(Macro::Attr, "all(since(1.0), cfg(unix)), const", "fn f() {}");
  EXPECT_EQ(fixture::spans(r.output, r.map),
            "@ @ @ @ @ @ @ @ @ @ @ @ unix const fn f () {} "
            "@ @ @ @ @ @ @ @ @ @ @ @ @ @ unix fn f () {}");
}

}  // namespace
}  // namespace epochsentry
