// `cfg(..)` leaves: how they are read, and the predicate left to the compiler once the
// version and channel leaves around them are decided.
#include "condition.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "input.hpp"
#include "located.hpp"
#include "text/lex.hpp"
#include "text/print.hpp"
#include "token.hpp"

namespace epochsentry {
namespace {

constexpr Version STABLE{80, 0, Channel::stable()};
constexpr Version NIGHTLY{82, 0, Channel::nightly({2024, 9, 1})};

// "holds", "fails", or the predicate printed; the error located, when it does not parse.
std::string decided(std::string_view source, const Version& version) {
  Input in(source);
  Result<Expr> expr = expr::parse(in.cursor());
  if (!expr) return "error: " + in.locate(std::move(expr).error()).message;
  Status end = token::parse_end(in.cursor());
  if (!end) return "error: " + std::string(std::move(end).error().message());
  Condition condition = condition::decide(std::move(expr).value(), version);
  switch (condition.kind) {
    case Condition::Kind::Holds: return condition.predicate.is_empty() ? "holds" : "holds, with";
    case Condition::Kind::Fails: return condition.predicate.is_empty() ? "fails" : "fails, with";
    case Condition::Kind::Predicate: return text::print(condition.predicate);
  }
  return "no known kind";
}

// The expected text as the printer writes it.
std::string printed(std::string_view source) { return text::print(text::lex_ok(source).stream); }

struct Case {
  const char* selector;
  const char* on_stable;   // 1.80.0 stable
  const char* on_nightly;  // 1.82.0 nightly 2024-09-01
};

void check(const Case& c) {
  EXPECT_EQ(decided(c.selector, STABLE), printed(c.on_stable)) << c.selector;
  EXPECT_EQ(decided(c.selector, NIGHTLY), printed(c.on_nightly)) << c.selector;
}

TEST(Condition, VersionLeavesAreDecidedAndThePredicateLeftKeepsItsShape) {
  const Case cases[] = {
      {"cfg(unix)", "unix", "unix"},
      {"cfg(feature = \"std\")", "feature = \"std\"", "feature = \"std\""},
      {"cfg(all(windows, target_pointer_width = \"64\"))",
       "all(windows, target_pointer_width = \"64\")",
       "all(windows, target_pointer_width = \"64\")"},
      // One final comma is the selector language's; it does not reach the compiler.
      {"cfg(unix,)", "unix", "unix"},
      // The predicate is not interpreted: what the compiler takes, it gets.
      {"cfg(version(\"1.99\"))", "version(\"1.99\")", "version(\"1.99\")"},
      {"cfg(since(1.0))", "since(1.0)", "since(1.0)"},
      {"cfg(«feature = \"std\"»)", "«feature = \"std\"»", "«feature = \"std\"»"},
      {"not(cfg(unix))", "not(unix)", "not(unix)"},
      {"not(not(cfg(unix)))", "not(not(unix))", "not(not(unix))"},
      // `any` with a leaf that holds holds; its leaves that fail drop out.
      {"any(cfg(unix), since(1.81))", "unix", "holds"},
      {"any(since(1.81), cfg(unix), nightly, cfg(windows))", "any(unix, windows)", "holds"},
      {"any(cfg(unix), before(1.0), cfg(windows))", "any(unix, windows)", "any(unix, windows)"},
      // `all` with a leaf that fails fails; its leaves that hold drop out.
      {"all(since(1.81), cfg(unix))", "fails", "unix"},
      {"all(cfg(unix), stable, cfg(windows), since(1.0))", "all(unix, windows)", "fails"},
      {"all(since(1.60), cfg(target_has_atomic = \"8\"))", "target_has_atomic = \"8\"",
       "target_has_atomic = \"8\""},
      // Deciding goes through every level, and `not` of a decided list flips it.
      {"not(all(nightly, cfg(unix)))", "holds", "not(unix)"},
      {"any(all(cfg(a), not(stable)), all(cfg(b), not(cfg(c))))", "all(b, not(c))",
       "any(a, all(b, not(c)))"},
      {"all(any(cfg(a), since(2024-01-01)), any(cfg(b), before(2024-01-01)))", "a", "b"},
      // Leaves are left as many as they are: the compiler checks each.
      {"any(cfg(a), cfg(a))", "any(a, a)", "any(a, a)"},
  };
  for (const Case& c : cases) check(c);
}

// A tree without a `cfg` leaf is decided with nothing left, as before leaves existed.
TEST(Condition, SelectorsWithoutACfgLeafAreDecidedWhole) {
  const Case cases[] = {
      {"stable", "holds", "fails"},
      {"any(nightly, before(1.81))", "holds", "holds"},
      {"all(since(1.80), not(nightly))", "holds", "fails"},
      {"all()", "holds", "holds"},
      {"any()", "fails", "fails"},
  };
  for (const Case& c : cases) check(c);
}

TEST(Condition, PredicateTokensAreTheInputsOwn) {
  Input in("any(before(1.0), cfg(feature = \"x\"))");
  Result<Expr> expr = expr::parse(in.cursor());
  ASSERT_TRUE(expr);
  Condition condition = condition::decide(std::move(expr).value(), STABLE);
  std::string spans;
  proc_macro::TokenStream::IntoIter trees = std::move(condition.predicate).into_iter();
  while (std::optional<proc_macro::TokenTree> tree = trees.next()) {
    spans += in.text(tree->span()) + " ";
  }
  EXPECT_EQ(spans, "feature = \"x\" ");
}

TEST(CfgLeaf, EveryMessageAndWhereItPoints) {
  const std::string EMPTY(expr::CFG_EMPTY_MESSAGE);
  const std::string LIST(expr::CFG_LIST_MESSAGE);
  struct ErrorCase {
    const char* source;
    Located error;
  };
  const ErrorCase cases[] = {
      {"cfg", {"expected `(` after `cfg`", "cfg", "cfg"}},
      {"any(stable, cfg)", {"expected `(` after `cfg`", "cfg", "cfg"}},
      {"any(cfg, stable)", {"expected `(`", ",", ","}},
      {"cfg[unix]", {"expected `(`", "[unix]", "[unix]"}},
      {"cfg()", {EMPTY, "()", "()"}},
      {"cfg(,)", {EMPTY, "(,)", "(,)"}},
      {"cfg(unix, windows)", {LIST, ",", "windows"}},
      {"all(stable, cfg(a = \"1\", b, c,))", {LIST, ",", ","}},
      {"cfg(, unix)", {EMPTY, "(, unix)", "(, unix)"}},
      // `cfg` is a selector keyword like the others: compared exactly.
      {"Cfg(unix)", {expr::keyword_list_message(), "Cfg", "Cfg"}},
      {"r#cfg(unix)", {expr::keyword_list_message(), "r#cfg", "r#cfg"}},
  };
  for (const ErrorCase& c : cases) {
    Input in(c.source);
    Result<Expr> expr = expr::parse(in.cursor());
    EXPECT_EQ(in.error_of(expr), c.error) << c.source;
  }
}

}  // namespace
}  // namespace epochsentry
