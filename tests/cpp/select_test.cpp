// `cfg_select!`'s arm reader as a table of inputs and the arms or the error they give;
// its selector errors beside those of `cfg!`; what is fetched; the body it hands back.
#include "select.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expr.hpp"
#include "macro_fixture.hpp"
#include "release.hpp"
#include "selector_builders.hpp"
#include "selector_print.hpp"
#include "text/held.hpp"
#include "version.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using fixture::normalized;
using proc_macro::TokenStream;

const std::string KEYWORDS(expr::keyword_list_message().view());

// An arm as the table writes it: its selector (nothing for `_`) and its body printed.
struct Written {
  std::optional<Expr> selector;
  std::string body;
};

struct Read {
  std::vector<Written> arms;
  std::optional<Located> error;
};

Read read(std::string_view source) {
  text::Lexed lexed = text::lex_ok(source);
  Sequence<select::Arm> arms;
  Status parsed = select::parse(std::move(lexed.stream), arms);
  Read out;
  if (!parsed.ok()) {
    const Error error = std::move(parsed).error();
    out.error =
        Located{error.message(), lexed.map.text(error.begin()), lexed.map.text(error.end())};
    return out;
  }
  for (select::Arm& arm : arms) {
    std::optional<Expr> selector;
    if (!arm.wildcard) selector = std::move(arm.selector);
    out.arms.push_back({std::move(selector), text::print(arm.body)});
  }
  return out;
}

using namespace builders;

TEST(SelectArms, BracedAndUnbracedBodiesEndWhereTheNextArmBegins) {
  struct Case {
    const char* source;
    std::vector<Written> arms;
  };
  const Case cases[] = {
      {"since(1.80) => { a b } _ => { c }", {{since(rel(80)), "a b"}, {std::nullopt, "c"}}},
      {"stable => { a }, beta => { b },", {{Expr::stable(), "a"}, {Expr::beta(), "b"}}},
      {"stable => 1, beta => 2, _ => 3",
       {{Expr::stable(), "1"}, {Expr::beta(), "2"}, {std::nullopt, "3"}}},
      {"nightly => { a } stable => b", {{Expr::nightly(), "a"}, {Expr::stable(), "b"}}},
      // A body's own commas outside delimiters stay in it: only the last before the next
      // arm's `=>` ends it, and a final one is dropped.
      {"stable => |a, b| a + b, _ => |a, b| a - b,",
       {{Expr::stable(), "|a, b| a + b"}, {std::nullopt, "|a, b| a - b"}}},
      {"nightly => HashMap<K, V>, _ => Vec<(K, V)>",
       {{Expr::nightly(), "HashMap<K, V>"}, {std::nullopt, "Vec<(K, V)>"}}},
      {"_ => a, b", {{std::nullopt, "a, b"}}},
      // `=` glued to the punctuation before it is part of another operator, not an arrow.
      {"stable => a ==> b <= c, _ => d", {{Expr::stable(), "a ==> b <= c"}, {std::nullopt, "d"}}},
      // Delimited bodies and selectors hold commas and arrows of their own.
      {"any(stable, beta) => (a, b), _ => [m => n]",
       {{Expr::any({Expr::stable(), Expr::beta()}), "(a, b)"}, {std::nullopt, "[m => n]"}}},
      // Bodies keep their invisible groups; selectors are read through them.
      {"«since(1.80)» => «a + b» * c, «_» => { «d» }",
       {{since(rel(80)), "«a + b» * c"}, {std::nullopt, "«d»"}}},
      {"_ => {}", {{std::nullopt, ""}}},
      {"since(1.80,) => {{ a }}", {{since(rel(80)), "{a}"}}},
  };
  for (const Case& c : cases) {
    const Read got = read(c.source);
    EXPECT_EQ(got.error, std::nullopt) << c.source;
    ASSERT_EQ(got.arms.size(), c.arms.size()) << c.source;
    for (std::size_t i = 0; i < c.arms.size(); ++i) {
      EXPECT_EQ(got.arms[i].selector, c.arms[i].selector) << c.source << ", arm " << i;
      EXPECT_EQ(got.arms[i].body, normalized(c.arms[i].body)) << c.source << ", arm " << i;
    }
  }
}

TEST(SelectArms, EachFaultIsReportedAtItsTokens) {
  const std::pair<const char*, Located> cases[] = {
      {"", {"expected one or more arms", "<call site>", "<call site>"}},
      // A missing selector is reported at the arrow it should stand before.
      {"=> a", {KEYWORDS, "=", ">"}},
      {"stable => a, => b", {KEYWORDS, "=", ">"}},
      {"«» => a", {KEYWORDS, "=", ">"}},
      {"«»", {KEYWORDS, "<call site>", "<call site>"}},
      {"stable", {"expected `=>`", "<call site>", "<call site>"}},
      {"stable { a }", {"expected `=>`", "{ a }", "{ a }"}},
      {"stable beta => a", {"expected `=>`", "beta", "beta"}},
      {"stable, beta => a", {"expected `=>`", ",", ","}},
      {"_ _ => a", {"expected `=>`", "_", "_"}},
      // A keyword and a group, read without a cursor where the keyword takes one.
      {"beta(x) => a", {"expected `=>`", "(x)", "(x)"}},
      {"Since(1.0) => a", {KEYWORDS, "Since", "Since"}},
      {"stable = > a", {"expected `=>`", "=", "="}},
      {"stable =>", {"expected arm body after `=>`", "=", ">"}},
      {"stable => , _ => a", {"expected arm body after `=>`", "=", ">"}},
      {"stable => => a", {"expected arm body after `=>`", "=", ">"}},
      {"stable => { a } + 1, _ => b", {"unexpected token after arm body", "+", "+"}},
      {"stable => { a }; _ => b", {"unexpected token after arm body", ";", ";"}},
      {"stable => { a } { b }", {"unexpected token after arm body", "{ b }", "{ b }"}},
      {"stable => a nightly => b", {"expected `,` between arms", "a", "nightly"}},
      {"_ => a, stable => b", {"unreachable arm after `_`", "stable", "stable"}},
      {"_ => { a } any(stable, beta) => b", {"unreachable arm after `_`", "any", "(stable, beta)"}},
      {"_ => { a } _ => b", {"unreachable arm after `_`", "_", "_"}},
      {"_ => a, => b", {"unreachable arm after `_`", "=", ">"}},
      {"_ => { a } stable", {"unreachable arm after `_`", "stable", "stable"}},
      // The selector of every arm is read, whichever arm holds.
      {"since(1.0) => a, Stable => b", {KEYWORDS, "Stable", "Stable"}},
      {"since(1.0) => { a }, stable(1.0.x) => b", {std::string(release::MESSAGE), "1.0", "x"}},
      {"since(1.0) => a, b, since[1.0] => c", {"expected `(`", "[1.0]", "[1.0]"}},
  };
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(read(source).error, expected) << source;
  }
}

// A selector's errors are those `cfg!` reports for it, at the same tokens. (What follows
// a whole selector is "expected `=>`" where `cfg!` wants the end, as above.)
TEST(SelectArms, SelectorErrorsAreThoseOfCfg) {
  std::string deep;
  for (int level = 0; level <= expr::MAX_DEPTH; ++level) deep += "not(";
  deep += "stable" + std::string(expr::MAX_DEPTH + 1, ')');
  const std::string selectors[] = {
      "Stable",
      "r#stable",
      "1.80",
      "since",
      "since[1.80]",
      "since(x)",
      "stable(1.0.x)",
      "nightly(2025/1)",
      "any(stable beta)",
      "since(1.0, 1.1)",
      "not()",
      "not(a, b)",
      deep,
  };
  for (const std::string& selector : selectors) {
    fixture::Expansion cfg = fixture::expand(Macro::Cfg, selector, "");
    const Located expected = fixture::read_compile_error(cfg.output, cfg.map);
    ASSERT_NE(expected.message.rfind("not a compile_error!", 0), 0u) << selector;
    fixture::Expansion select = fixture::expand(Macro::CfgSelect, selector + " => { a }", "");
    EXPECT_EQ(fixture::read_compile_error(select.output, select.map), expected) << selector;
  }
}

TEST(SelectExpand, GivesTheBodyOfTheFirstArmThatHolds) {
  const std::pair<const char*, const char*> cases[] = {
      {"since(1.0) => { a }, _ => { b }", "a"},
      {"before(1.0) => { a } _ => b", "b"},
      {"before(1.0) => a, since(1.0) => b, all() => c", "b"},
      {"any() => { a } not(any()) => { «b» + c }", "«b» + c"},
      {"_ => { x: u8 }", "x: u8"},
  };
  for (const auto& [input, expected] : cases) {
    fixture::Expansion r = fixture::expand(Macro::CfgSelect, input, "");
    EXPECT_EQ(text::print(r.output), normalized(expected)) << input;
  }
}

TEST(SelectExpand, NoArmHoldingNamesTheCompiler) {
  fixture::Expansion r = fixture::expand(Macro::CfgSelect, "before(1.0) => a, any() => { b }", "");
  const std::string message = "none of the selectors in this `cfg_select!` holds for rustc " +
                              std::string(BUILD_VERSION.to_string().view());
  EXPECT_EQ(fixture::read_compile_error(r.output, r.map),
            (Located{message, "<call site>", "<call site>"}));
}

// The input as the compiler hands it over: its top level is fetched to find the arms, and
// no braced body is, not even the one handed back, which goes back as the compiler's own.
TEST(SelectExpand, BracedBodiesStayUnfetched) {
  text::HeldStreams source;
  text::Lexed lexed =
      text::lex_ok("before(1.0) => { not taken (1) } since(1.0) => { taken [2] }, _ => { other }");
  TokenStream input = source.foreign(std::move(lexed.stream));
  const TokenStream out = entry::expand(Macro::CfgSelect, std::move(input), TokenStream());
  // Handles go depth first: the input is 1, the selectors' groups 2 and 5, the bodies 3, 6
  // and 8.
  EXPECT_EQ(source.fetched(), (std::vector<std::uint32_t>{1, 2, 5}));
  EXPECT_EQ(text::print(out), "taken [2]");
  EXPECT_EQ(source.fetched(), (std::vector<std::uint32_t>{1, 2, 5, 6, 7}));
}

TEST(SelectExpand, SelectLeavesTheUndecidedArmsToTheStandardLibrary) {
  const std::pair<const char*, const char*> cases[] = {
      // Arms that fail drop out; the first that holds ends the list, as `_`.
      {"before(1.0) => { a } cfg(unix) => b, since(1.0) => { c } cfg(windows) => d",
       "::core::cfg_select! { unix => { b } _ => { c } }"},
      {"all(since(1.0), cfg(unix)) => { a } any(cfg(windows), before(1.0)) => { b }",
       "::core::cfg_select! { unix => { a } windows => { b } }"},
      {"cfg(unix) => { x: «u8» }, _ => u16",
       "::core::cfg_select! { unix => { x: «u8» } _ => { u16 } }"},
      // Decided before any arm is left undecided: the body alone, on every compiler.
      {"before(1.0) => a, since(1.0) => { b }, cfg(unix) => c", "b"},
      {"any(cfg(unix), since(1.0)) => a, _ => b", "a"},
  };
  const std::string needs =
      "this `cfg_select!` leaves `cfg` arms to `core::cfg_select!`, which "
      "needs rustc 1.95 or newer";
  for (const auto& [input, expected] : cases) {
    fixture::Expansion r = fixture::expand(Macro::CfgSelect, input, "");
    const bool to_std = std::string(expected).rfind("::", 0) == 0;
    if (to_std && BUILD_VERSION.minor < 95) {
      EXPECT_EQ(fixture::read_compile_error(r.output, r.map),
                (Located{needs, "<call site>", "<call site>"}))
          << input;
    } else {
      EXPECT_EQ(text::print(r.output), normalized(expected)) << input;
    }
  }
}

}  // namespace
}  // namespace epochsentry
