// `nested` as a table of items and what they become, its errors as the compiler would
// report them, the compiler's own trees going back untouched, and depth.
#include "nested.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expr.hpp"
#include "fake_compiler.hpp"
#include "ffi.hpp"
#include "macro_fixture.hpp"
#include "scoped_env.hpp"
#include "text/held.hpp"
#include "text/lex.hpp"
#include "text/print.hpp"

namespace epochsentry {
namespace {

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

constexpr const char* KEEP = "#[cfg_attr(clippy, allow(clippy::incompatible_msrv))]";
constexpr const char* DROP = "#[cfg(any())]";

std::string kept(const std::string& node) { return std::string(KEEP) + " " + node; }

struct Expanded {
  std::string output;
  std::vector<Located> errors;
  text::SourceMap map;
  TokenStream stream;
};

// The output printed after its leading `compile_error!`s, which are taken apart. The item is
// held as the compiler holds it, so that its printed text decides whether it is walked.
Expanded run(std::string_view args, std::string_view item) {
  fixture::Invocation in = fixture::invocation(args, item);
  text::HeldStreams held;
  TokenStream out = nested::expand(std::move(in.args), held.foreign(std::move(in.item)));
  Expanded expanded{"", {}, in.map, out};
  TokenStream::IntoIter trees = std::move(out).into_iter();
  TokenStream rest;
  while (trees.peek() != nullptr && trees.peek()->is_ident("compile_error")) {
    TokenStream error;
    for (int i = 0; i < 3; ++i) error.push(*trees.next());
    expanded.errors.push_back(fixture::read_compile_error(error, in.map));
  }
  rest.extend_from(trees);
  expanded.output = text::print(rest);
  return expanded;
}

TEST(Nested, RewritesTheLibrarysAttributesWhereverTheyStand) {
  struct Case {
    std::string item;
    std::string expected;
  };
  const Case cases[] = {
      // A selector that holds keeps its node behind the allow prefix; one that fails
      // removes it, under either path.
      {"struct S { #[epochsentry::since(1.0)] a: u8, b: u8 }",
       "struct S { " + kept("a: u8, b: u8 }")},
      {"enum E { A, #[::epochsentry::before(1.0)] #[doc(hidden)] B }",
       "enum E { A, " + std::string(DROP) + " #[doc(hidden)] B }"},
      {"struct T(#[epochsentry::not(before(1.0))] u8);", "struct T(" + kept("u8);")},
      {"fn f(x: u8) { match x { #[epochsentry::any(before(1.0), since(1.1))] 0 => {} _ => {} } }",
       "fn f(x: u8) { match x { " + kept("0 => {} _ => {} } }")},
      // `attr` becomes `cfg_attr` or nothing; its `const` form stays for the `attr` macro.
      {"struct S { #[epochsentry::attr(since(1.0), serde(default), doc(hidden))] a: u8 }",
       "struct S { #[cfg_attr(all(), serde(default), doc(hidden))] " + kept("a: u8 }")},
      {"struct S { #[epochsentry::attr(before(1.0), serde(default))] a: u8 }",
       "struct S { a: u8 }"},
      {"impl S { #[epochsentry::attr(since(1.0), const)] fn f() {} }",
       "impl S { #[epochsentry::attr(since(1.0), const)] fn f() {} }"},
      {"impl S { #[epochsentry::attr(bogus, const)] fn f() {} }",
       "impl S { #[epochsentry::attr(bogus, const)] fn f() {} }"},
      // A `cfg` leaf the version leaves leave undecided goes to the compiler.
      {"struct S { #[epochsentry::any(cfg(unix), before(1.0))] a: u8 }",
       "struct S { #[cfg(unix)] " + kept("a: u8 }")},
      {"struct S { #[epochsentry::all(cfg(unix), before(1.0))] a: u8 }",
       "struct S { " + std::string(DROP) + " a: u8 }"},
      {"struct S { #[epochsentry::attr(all(since(1.0), cfg(feature = \"x\")), serde(default))] a: "
       "u8 }",
       "struct S { #[cfg_attr(feature = \"x\", serde(default))] " + kept("a: u8 }")},
      // The item's own later attributes, inner attributes, and every depth: blocks,
      // closures, `macro_rules!` bodies, macro arguments.
      {"#[epochsentry::before(1.0)] fn f() {}", std::string(DROP) + " fn f() {}"},
      {"fn f() { #![epochsentry::since(1.0)] }",
       "fn f() { #![cfg_attr(clippy, allow(clippy::incompatible_msrv))] }"},
      {"mod m { fn f() { let c = |#[epochsentry::before(1.0)] a: u8| (a); } }",
       "mod m { fn f() { let c = |" + std::string(DROP) + " a: u8| (a); } }"},
      {"macro_rules! m { () => { #[epochsentry::since(1.0)] fn made() {} }; }",
       "macro_rules! m { () => { " + kept("fn made() {} }; }")},
      {"fn f() { vec![#[epochsentry::before(1.0)] 1, 2]; }",
       "fn f() { vec![" + std::string(DROP) + " 1, 2]; }"},
      // A macro call takes no lint attribute: the compiler would warn of it as unused.
      {"fn f() { #[epochsentry::since(1.0)] #[doc(hidden)] println!(); }",
       "fn f() { #[cfg(all())] #[doc(hidden)] println!(); }"},
      {"fn f() { [#[epochsentry::since(1.0)] ::std::vec![1]]; }",
       "fn f() { [#[cfg(all())] ::std::vec![1]]; }"},
      {"mod m { #[epochsentry::since(1.0)] macro_rules! m {} }",
       "mod m { " + kept("macro_rules! m {} }")},
      // Invisible groups: around the attribute, and inside its brackets.
      {"fn f() { «#[epochsentry::before(1.0)] x» }", "fn f() { «" + std::string(DROP) + " x» }"},
      {"fn f() { #[«epochsentry::before»(«1.0»)] x }", "fn f() { " + std::string(DROP) + " x }"},
      // A `#` that begins no attribute of the library's is left as it is.
      {"fn f() { # #[epochsentry::before(1.0)] x }", "fn f() { # " + std::string(DROP) + " x }"},
      {"fn f() { #! x [epochsentry::since(1.0)] }", "fn f() { #! x [epochsentry::since(1.0)] }"},
  };
  for (const Case& c : cases) {
    const Expanded out = run("", c.item);
    EXPECT_EQ(out.output, normalized(c.expected)) << c.item;
    EXPECT_TRUE(out.errors.empty()) << c.item;
  }
}

TEST(Nested, LeavesEveryOtherAttributeAsItIs) {
  for (const char* item : {
           "struct S { #[epochsentry::nested] a: u8 }",
           "struct S { #[epochsentry::cfg_select] a: u8 }",
           "struct S { #[epochsentry::bogus(1.0)] a: u8 }",
           "struct S { #[other::since(1.0)] a: u8 }",
           "struct S { #[since(1.0)] a: u8 }",
           "struct S { #[r#epochsentry::since(1.0)] a: u8 }",
           "struct S { #[epochsentry::r#since(1.0)] a: u8 }",
           "struct S { #[epochsentry::since::x(1.0)] a: u8 }",
           "struct S { #[epochsentry::since = \"1.0\"] a: u8 }",
           "struct S { #[epochsentry::since[1.0]] a: u8 }",
           "struct S { #[epochsentry::since(1.0) x] a: u8 }",
           "struct S { #[cfg_attr(all(), epochsentry::since(1.0))] a: u8 }",
           "fn f() { epochsentry::cfg!(since(1.0)); [epochsentry::since(1.0)]; }",
       }) {
    const Expanded out = run("", item);
    EXPECT_EQ(out.output, normalized(item));
    EXPECT_TRUE(out.errors.empty()) << item;
  }
}

// The made attributes carry the span of the brackets they replace, so that the compiler's
// own complaints about them point at the user's attribute; the user's `#` stays, and what the
// metas add to the user's predicate is at the call site (`@`).
TEST(Nested, MadeAttributesCarryTheSpanOfTheReplacedBrackets) {
  const Expanded out = run("", "S { #[epochsentry::any(cfg(unix), before(1.0))] a }");
  const std::string b = "[epochsentry::any(cfg(unix), before(1.0))]";
  EXPECT_EQ(fixture::spans(out.stream, out.map),
            "S { #[epochsentry::any(cfg(unix), before(1.0))] a } # " + b + " @ @ unix " + b + " " +
                b + " @ @ @ @ @ @ @ @ @ @ a");
}

class NestedErrors : public testing::Test {
  ScopedFixedDate date_;
};

// Every malformed attribute is reported at its own tokens, and the item still comes, the
// attribute dropped from it.
TEST_F(NestedErrors, EachIsReportedAndTheItemStillComes) {
  const Expanded out = run("", R"(
      enum E {
          #[epochsentry::since(x)] A,
          #[epochsentry::since] B,
          #[epochsentry::nightly(2025-13-01)] C,
          #[epochsentry::attr(since(1.0))] D,
          #[epochsentry::attr(since(1.0),)] F,
          #[epochsentry::attr] G,
          #[epochsentry::any(stable, bogus)] H,
          #[epochsentry::since(1.0)] I,
      })");
  const std::vector<Located> expected = {
      {"expected rustc release number like 1.85, or nightly date like 2025-02-25", "x", "x"},
      {"expected `(` after `since`", "since", "since"},
      {"expected nightly date, like 2025-02-25", "2025", "01"},
      {"expected `,`", "[epochsentry::attr(since(1.0))]", "[epochsentry::attr(since(1.0))]"},
      {"expected one or more attrs", "[epochsentry::attr(since(1.0),)]",
       "[epochsentry::attr(since(1.0),)]"},
      {expr::keyword_list_message(), "[epochsentry::attr]", "[epochsentry::attr]"},
      {expr::keyword_list_message(), "bogus", "bogus"},
  };
  EXPECT_EQ(out.errors, expected);
  EXPECT_EQ(out.output, normalized("enum E { A, B, C, D, F, G, H, " + kept("I, }")));
}

TEST_F(NestedErrors, AnArgumentIsReportedAtItselfAndTheItemIsStillRewritten) {
  const Expanded out = run("a, b", "struct S { #[epochsentry::before(1.0)] a: u8 }");
  EXPECT_EQ(out.errors,
            (std::vector<Located>{{"unexpected argument: `nested` takes none", "a", "b"}}));
  EXPECT_EQ(out.output, normalized("struct S { " + std::string(DROP) + " a: u8 }"));
}

// The compiler's side played by the fake compiler: what goes back as its own trees.
struct Host {
  fake::FakeCompiler compiler;

  fake::Output run(const char* item) {
    const TokenStream stream = text::lex_ok(item).stream;
    // The macro only has to be one the core knows; `expand` below is what runs.
    const ffi::Invocation invocation{static_cast<std::uint8_t>(entry::Macro::Since),
                                     compiler.input(TokenStream()), true, compiler.input(stream),
                                     stream.is_empty()};
    EpochsentryOutput output;
    ffi::run(
        compiler.host(), invocation,
        [](entry::Macro, TokenStream args, TokenStream item) {
          return nested::expand(std::move(args), std::move(item));
        },
        output);
    std::optional<fake::Output> out = compiler.decode(fake::take(output).bytes);
    EXPECT_TRUE(out);
    return out ? std::move(*out) : fake::Output{};
  }
};

TEST(NestedTrees, AnItemThatDoesNotNameTheLibraryGoesBackUnread) {
  Host host;
  const fake::Output out =
      host.run("#[derive(Debug)] pub struct S { #[serde(default)] a: Vec<u8>, b: [u8; 2] }");
  // Printed once and never fetched: the item goes back whole, as the stream it came as.
  EXPECT_EQ(out.items, "stream:1");
  EXPECT_EQ(host.compiler.prints(), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(host.compiler.fetches(), (std::vector<int>{0, 0}));
}

TEST(NestedTrees, AnItemThatNamesTheLibraryOnlyInTextGoesBackAsTheCompilersOwnTrees) {
  Host host;
  const fake::Output out = host.run(
      "/// Not an epochsentry attribute.\n"
      "pub struct S { #[serde(rename = \"epochsentry\")] a: Vec<u8>, b: [u8; 2] }");
  // `#`, `[..]`, `pub`, `struct`, `S`, `{..}`: the top level was read, and each of its trees
  // goes back as itself, groups with everything in them, all six in one record.
  EXPECT_EQ(out.items, "trees:1-6");
}

TEST(NestedTrees, OnlyTheGroupsAroundARewriteAreMadeAnew) {
  Host host;
  const fake::Output out = host.run("fn f() { (a, b); { #[epochsentry::before(1.0)] x; } [c] }");
  EXPECT_EQ(out.items, "trees:1-3 group");
  EXPECT_EQ(text::print(out.stream),
            normalized("fn f() { (a, b); { " + std::string(DROP) + " x; } [c] }"));
}

// The printed text names the library twice, in the doc comment and in the attribute: once
// the walk has met both, it reads nothing more.
TEST(NestedTrees, NothingIsFetchedAfterTheLastNameTheTextHolds) {
  Host host;
  const fake::Output out = host.run(
      "/// Not an epochsentry attribute.\n"
      "fn f() { (a); #[epochsentry::before(1.0)] x; (b); { [c] } }");
  EXPECT_EQ(text::print(out.stream),
            normalized("#[doc = \" Not an epochsentry attribute.\"] fn f() { (a); " +
                       std::string(DROP) + " x; (b); { [c] } }"));
  // The item, the doc comment's brackets, `()`, which the compiler side does not say is
  // empty, the body, `(a)`, the attribute's brackets and its `(1.0)`; not `(b)`, `{ [c] }`
  // or `[c]`, which go back as they came.
  int fetched = 0;
  for (int times : host.compiler.fetches()) fetched += times;
  EXPECT_EQ(fetched, 7);
}

// A chain of braces `depth` deep, fetched level by level, with `leaf` at the bottom.
class Chain : public proc_macro::Source {
 public:
  Chain(std::uint32_t depth, std::string_view leaf)
      : depth_(depth), leaf_(text::lex_ok(leaf).stream) {}

  TokenStream stream() const { return TokenStream::foreign(Foreign{this, 0, false}); }

  Sequence<TokenTree> fetch(std::uint32_t level) const override {
    Sequence<TokenTree> trees;
    if (level == depth_) {
      TokenStream::IntoIter leaf = TokenStream(leaf_).into_iter();
      while (std::optional<TokenTree> tree = leaf.next()) trees.push_back(std::move(*tree));
      return trees;
    }
    TokenStream inner = TokenStream::foreign(Foreign{this, level + 1, false});
    trees.emplace_back(Group(Delimiter::Brace, std::move(inner), Span{level + 1}, level + 1));
    return trees;
  }

 private:
  std::uint32_t depth_;
  TokenStream leaf_;
};

TEST(NestedDepth, WalksAnyDepthAndRewritesWithinTheBound) {
  const Chain within(nested::MAX_DEPTH, "#[epochsentry::before(1.0)] x");
  std::string expected = normalized(std::string(DROP) + " x");
  for (int i = 0; i < nested::MAX_DEPTH; ++i) expected = "{" + expected + "}";
  EXPECT_EQ(text::print(nested::expand(TokenStream(), within.stream())), expected);

  // One group more, and far deeper than the compiler goes, walked with an explicit stack:
  // the attribute is reported and the item handed back whole.
  for (std::uint32_t depth : {nested::MAX_DEPTH + 1, 100000}) {
    const Chain past(depth, "#[epochsentry::before(1.0)] x");
    std::vector<TokenTree> trees;
    TokenStream::IntoIter iter = nested::expand(TokenStream(), past.stream()).into_iter();
    while (std::optional<TokenTree> tree = iter.next()) trees.push_back(std::move(*tree));
    ASSERT_EQ(trees.size(), 4u);
    EXPECT_TRUE(trees[0].is_ident("compile_error"));
    TokenStream::IntoIter message = TokenStream(trees[2].group()->stream()).into_iter();
    EXPECT_EQ(*message.next()->literal()->string_value(), nested::depth_message().view());
    EXPECT_EQ(trees[3].origin(), 1u);
  }
}

}  // namespace
}  // namespace epochsentry
