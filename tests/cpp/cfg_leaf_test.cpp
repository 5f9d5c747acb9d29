// Each macro with a selector left to a `cfg` predicate: what it hands the compiler, and
// that a selector the version leaves decide comes out as it would without the leaf.
#include <gtest/gtest.h>

#include <string>

#include "entry.hpp"
#include "expr.hpp"
#include "macro_fixture.hpp"
#include "version.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using fixture::normalized;

constexpr const char* ALLOW = "#[allow(clippy::incompatible_msrv)]";

struct Case {
  Macro macro;
  const char* args;
  const char* item;
  std::string expected;
};

std::string allowed(const std::string& rest) { return std::string(ALLOW) + " " + rest; }

void check(const Case& c) {
  fixture::Expansion r = fixture::expand(c.macro, c.args, c.item);
  EXPECT_EQ(text::print(r.output), normalized(c.expected)) << c.args << " on " << c.item;
}

// `since(1.0)` holds and `before(1.0)` fails on every compiler the library builds with.
TEST(CfgLeafExpand, EachMacroHandsThePredicateLeftToTheCompiler) {
  const Case cases[] = {
      {Macro::Any, "cfg(unix), before(1.0)", "fn f() {}", allowed("#[cfg(unix)] fn f() {}")},
      {Macro::All, "since(1.0), cfg(feature = \"x\")", "struct S;",
       allowed("#[cfg(feature = \"x\")] struct S;")},
      {Macro::Not, "all(cfg(unix), cfg(windows))", "struct S;",
       allowed("#[cfg(not(all(unix, windows)))] struct S;")},
      {Macro::Attr, "all(since(1.0), cfg(unix)), derive(Debug), repr(C)", "struct S;",
       allowed("#[cfg_attr(unix, derive(Debug), repr(C))] struct S;")},
      // The compiler has this macro make the function `const` where the predicate holds.
      {Macro::Attr, "any(cfg(unix), before(1.0)), const", "pub unsafe fn f() {}",
       "#[cfg_attr(unix, ::epochsentry::attr(all(), const))] pub unsafe fn f() {}"},
      {Macro::Cfg, "any(before(1.0), not(cfg(unix)))", "",
       "{ const V: bool = false; { #[cfg(not(unix))] const V: bool = true; V } }"},
  };
  for (const Case& c : cases) check(c);
}

TEST(CfgLeafExpand, DecidedByTheVersionLeavesItIsAsWithoutIt) {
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

TEST(CfgLeafExpand, AttrConstNeedsAFunctionWhereverTheSelectorCanHold) {
  fixture::Expansion r = fixture::expand(Macro::Attr, "cfg(unix), const", "struct S;");
  EXPECT_EQ(fixture::read_compile_error(r.output, r.map),
            (Located{"only allowed on a fn item", "const", "const"}));
}

// The compiler reports its own faults at the user's tokens: the predicate is theirs, and
// `const` handed on is spanned as they wrote it.
TEST(CfgLeafExpand, ThePredicateKeepsTheInputsSpans) {
  fixture::Expansion r =
      fixture::expand(Macro::Attr, "all(since(1.0), cfg(unix)), const", "fn f() {}");
  EXPECT_EQ(fixture::spans(r.output, r.map), "@ @ @ @ unix @ @ @ @ @ @ @ @ @ @ @ const fn f () {}");
}

TEST(CfgLeafExpand, SelectLeavesTheUndecidedArmsToTheStandardLibrary) {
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
