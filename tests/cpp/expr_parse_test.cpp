// Selector text to trees: every variant from its form, what is left unread, every message
// and where it points, invisible groups, the nesting bound, and every short token stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bound.hpp"
#include "date.hpp"
#include "expr.hpp"
#include "input.hpp"
#include "release.hpp"
#include "scoped_env.hpp"
#include "selector_builders.hpp"
#include "selector_print.hpp"

namespace epochsentry {
namespace {

using proc_macro::Delimiter;
using proc_macro::Foreign;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// Read from the parser, so the cases that use it would pass with any wording; the literal in
// NameEveryKeywordAndTheBound is what pins the text.
const std::string KEYWORDS(expr::keyword_list_message().view());
// How a span that belongs to no token is written: the expected place for `""` and `not()`, where
// there is nothing to point at.
const char* const CALL_SITE = "<call site>";

// gtest builds a new fixture for each TEST_F, so the fixed date is in place before a body runs and
// is gone after it.
class ExprParse : public testing::Test {
  ScopedFixedDate date_;
};

// One of `tree` and `error` is expected to be set, so the tests compare both: an unexpected error
// is then shown beside the missing tree.
struct Parsed {
  std::optional<Expr> tree;
  std::optional<Located> error;
  std::string rest;  // left unread after a success
};

// The order of steps matters: `error_of` looks at the result before its value is moved out, and
// the rest is asked for once the parse has moved past what it took.
Parsed parse(std::string_view source) {
  Input in(source);
  Result<Expr> result = expr::parse(in.cursor());
  Parsed parsed;
  parsed.error = in.error_of(result);
  if (result) parsed.tree = std::move(result).value();
  parsed.rest = in.rest();
  return parsed;
}

// For errors that begin and end on the same token. Those that cover a range spell out both ends,
// as `{RELEASE, "1.31", "x"}` does for `stable(1.31.x)`.
Located at(std::string message, const char* token) { return {std::move(message), token, token}; }

using namespace builders;
// Returns its argument; the parameter type is the point, since it gives a braced list of selectors
// something definite to convert to.
Sequence<Expr> list(Sequence<Expr> children) { return children; }

TEST_F(ExprParse, EachVariantComesFromItsForm) {
  // `rest` is compared as printed text, so it starts at the first unread token: `nightly, x`
  // leaves `, x`, comma included.
  struct Case {
    const char* source;
    Expr tree;
    const char* rest;
  };
  // Forms that take an argument appear with and without a trailing comma. An invisible group that
  // holds nothing leaves nothing to print, which is why `stable «»` has an empty rest.
  const Case cases[] = {
      {"stable", Expr::stable(), ""},
      {"stable(1.34)", Expr::stable_of(rel(34)), ""},
      {"stable(1.31.2)", Expr::stable_of(rel(31, 2)), ""},
      {"stable(1.34,)", Expr::stable_of(rel(34)), ""},
      {"beta", Expr::beta(), ""},
      {"nightly", Expr::nightly(), ""},
      {"nightly(2025-01-01)", Expr::nightly_of({2025, 1, 1}), ""},
      {"nightly(2025-01-01,)", Expr::nightly_of({2025, 1, 1}), ""},
      {"since(1.34)", since(rel(34)), ""},
      {"since(1.31.2,)", since(rel(31, 2)), ""},
      {"since(2025-01-01)", since(Date{2025, 1, 1}), ""},
      {"before(1.33)", before(rel(33)), ""},
      {"before(2025-01-01,)", before(Date{2025, 1, 1}), ""},
      {"not(nightly)", Expr::negation(Expr::nightly()), ""},
      {"not(nightly,)", Expr::negation(Expr::nightly()), ""},
      {"not(not(stable))", Expr::negation(Expr::negation(Expr::stable())), ""},
      {"any()", Expr::any({}), ""},
      {"all()", Expr::all({}), ""},
      {"any(stable, beta)", Expr::any(list({Expr::stable(), Expr::beta()})), ""},
      {"any(stable, beta,)", Expr::any(list({Expr::stable(), Expr::beta()})), ""},
      {"all(stable)", Expr::all(list({Expr::stable()})), ""},
      {"all(since(1.31), before(1.34))", Expr::all(list({since(rel(31)), before(rel(34))})), ""},
      {"any(not(beta), all(), nightly(2025-02-25))",
       Expr::any(
           list({Expr::negation(Expr::beta()), Expr::all({}), Expr::nightly_of({2025, 2, 25})})),
       ""},
      // What follows a selector is the caller's: only a parenthesized group is an argument,
      // and `beta` takes none.
      {"stable [1.34]", Expr::stable(), "[1.34]"},
      {"stable {1.34}", Expr::stable(), "{1.34}"},
      {"stable 1.34", Expr::stable(), "1.34"},
      {"stable x", Expr::stable(), "x"},
      {"stable «»", Expr::stable(), ""},
      {"beta(1.34)", Expr::beta(), "(1.34)"},
      {"nightly, x", Expr::nightly(), ", x"},
      {"since(1.34) x", since(rel(34)), "x"},
      {"any(beta) (x)", Expr::any(list({Expr::beta()})), "(x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed parsed = parse(c.source);
    EXPECT_EQ(parsed.error, std::nullopt);
    // An empty optional is unequal to every tree, so a source that fails to parse is reported here
    // without being dereferenced.
    EXPECT_EQ(parsed.tree, c.tree);
    EXPECT_EQ(parsed.rest, c.rest);
  }
}

// Each source is parsed twice, once as written and once with its marks taken out, and the two must
// agree in tree and in rest. No expected trees are listed, because the plain forms are checked in
// EachVariantComesFromItsForm or are built from the same pieces.
TEST_F(ExprParse, InvisibleGroupsChangeNothing) {
  const char* const sources[] = {
      "«stable»",
      "««beta»»",
      "«stable»«(1.34)»",
      "stable(«1.31».«2»)",
      "«nightly»(«2025»-01-«01»)",
      "«since»(1.34)",
      "since«(1.34)»",
      "since(«1.34»)",
      "before(«2025-01-01»,)",
      "not(««nightly»»)",
      "«not»«(nightly«,»)»",
      "any(«stable, beta»)",
      "any«(stable, beta)»",
      "«any»«(«stable», «beta»«,»)»",
      "all(«since(1.31)», «before»(1.34))",
      "any(«»stable«», «»)",
      "«stable» «[x]»",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    std::string plain = source;
    for (const char* mark : {"«", "»"}) {
      // Each mark is two bytes long in UTF-8, hence the 2. Nothing is put in its place, so
      // `«stable»«(1.34)»` becomes `stable(1.34)`. The search starts over after each erase and
      // ends when no mark is left.
      for (std::size_t at; (at = plain.find(mark)) != std::string::npos;) plain.erase(at, 2);
    }
    Parsed wrapped = parse(source), bare = parse(plain);
    // Without this, a source whose two forms both failed would pass the comparison of trees, since
    // two empty optionals are equal.
    ASSERT_TRUE(bare.tree) << plain;
    EXPECT_EQ(wrapped.error, std::nullopt);
    EXPECT_EQ(wrapped.tree, bare.tree);
    EXPECT_EQ(wrapped.rest, bare.rest);
  }
}

// The two messages the parser makes from its tables, which every other test refers to.
TEST(ExprMessages, NameEveryKeywordAndTheBound) {
  // Written out in full, because comparing the function with itself would hold whatever it
  // returned. A new keyword or a new bound has to be entered here as well.
  EXPECT_EQ(expr::keyword_list_message().view(),
            "expected one of `stable`, `beta`, `nightly`, `since`, `before`, `not`, `any`, `all`");
  EXPECT_EQ(expr::nesting_message().view(), "selector nested deeper than 256 levels");
}

TEST_F(ExprParse, EveryMessageAndWhereItPoints) {
  struct Case {
    const char* source;
    Located error;
  };
  // `since` and `before` can answer with all three of these: `since(x)` gives BOUND, `since(1)`
  // gives DATE and `before(2.0)` gives RELEASE, so the message depends on what the argument starts
  // to look like.
  const std::string BOUND(bound::message().view());
  const std::string RELEASE(release::MESSAGE);
  const std::string DATE(date::message().view());
  // A missing group has two messages. When nothing follows the keyword, the error names the
  // keyword and points at it, and `any «»` counts as nothing; when something else follows, the
  // shorter message points at that token. Empty parentheses differ too: `not()` looks for a
  // selector and has no token to blame, while `stable()` and `before()` are refused by the
  // argument readers, which point at the group itself.
  const Case cases[] = {
      // No selector, or not one of the keywords, compared exactly.
      {"", at(KEYWORDS, CALL_SITE)},
      {"«»", at(KEYWORDS, CALL_SITE)},
      {"Stable", at(KEYWORDS, "Stable")},
      {"BETA", at(KEYWORDS, "BETA")},
      {"Nightly(2025-01-01)", at(KEYWORDS, "Nightly")},
      {"r#stable", at(KEYWORDS, "r#stable")},
      {"r#since(1.34)", at(KEYWORDS, "r#since")},
      {"stabl", at(KEYWORDS, "stabl")},
      {"stable_", at(KEYWORDS, "stable_")},
      {"1.34", at(KEYWORDS, "1.34")},
      {"\"stable\"", at(KEYWORDS, "\"stable\"")},
      {",", at(KEYWORDS, ",")},
      {"#", at(KEYWORDS, "#")},
      {"(stable)", at(KEYWORDS, "(stable)")},
      {"[stable]", at(KEYWORDS, "[stable]")},
      // A required group.
      {"since", at("expected `(` after `since`", "since")},
      {"before", at("expected `(` after `before`", "before")},
      {"not", at("expected `(` after `not`", "not")},
      {"any «»", at("expected `(` after `any`", "any")},
      {"all", at("expected `(` after `all`", "all")},
      {"before[1.34]", at("expected `(`", "[1.34]")},
      {"since{1.34}", at("expected `(`", "{1.34}")},
      {"not stable", at("expected `(`", "stable")},
      {"any, stable", at("expected `(`", ",")},
      {"all 1", at("expected `(`", "1")},
      // After an argument: one comma, then nothing.
      {"stable(1.34,,)", at("unexpected token", ",")},
      {"stable(1.34 x)", at("unexpected token", "x")},
      {"nightly(2025-01-01,,)", at("unexpected token", ",")},
      {"nightly(2025-01-01-01)", at("unexpected token", "-")},
      {"since(1.34, 1.35)", at("unexpected token", "1.35")},
      {"before(2025-01-01 (x))", at("unexpected token", "(x)")},
      {"not(stable,,)", at("unexpected token", ",")},
      {"not(stable, beta)", at("unexpected token", "beta")},
      {"not(beta(1.34))", at("unexpected token", "(1.34)")},
      {"not(stable[x])", at("unexpected token", "[x]")},
      {"not()", at(KEYWORDS, CALL_SITE)},
      {"not(,)", at(KEYWORDS, ",")},
      // Lists.
      {"any(,stable)", at(KEYWORDS, ",")},
      {"any(stable,,beta)", at(KEYWORDS, ",")},
      {"all(stable,,)", at(KEYWORDS, ",")},
      {"any(,)", at(KEYWORDS, ",")},
      {"any(stable beta)", at("expected `,`", "beta")},
      {"all(stable;beta)", at("expected `,`", ";")},
      {"any(beta(1.34))", at("expected `,`", "(1.34)")},
      {"any(stable[x], beta)", at("expected `,`", "[x]")},
      {"any(stable, any(beta nightly))", at("expected `,`", "nightly")},
      // The argument readers' own messages, passed on unchanged.
      {"stable(x)", at(RELEASE, "x")},
      {"stable()", at(RELEASE, "()")},
      {"stable(1.65536)", at(RELEASE, "1.65536")},
      {"stable(1.31.x)", {RELEASE, "1.31", "x"}},
      {"nightly(x)", at(DATE, "x")},
      {"nightly(2025)", at(DATE, "2025")},
      {"nightly(3000-01-01)", {DATE, "3000", "01"}},
      {"since(x)", at(BOUND, "x")},
      {"before()", at(BOUND, "()")},
      {"since(-1)", {BOUND, "-", "1"}},
      {"since(1)", at(DATE, "1")},
      {"before(2.0)", at(RELEASE, "2.0")},
      {"any(stable, not(since(x)))", at(BOUND, "x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed parsed = parse(c.source);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.tree, std::nullopt);
  }
}

// Unlike a single selector, an empty input is valid here and gives an empty list. All of the input
// has to belong to the list, so `stable beta` is an error where `expr::parse` would leave `beta`
// unread.
TEST_F(ExprParse, CommaSeparatedListsAtTheTop) {
  struct Case {
    const char* source;
    Sequence<Expr> list;
    std::optional<Located> error;
  };
  // The commas may sit inside invisible groups, as in `«stable,» «beta»,`. One trailing comma is
  // accepted and a second is not. For the failing cases the list stays empty and is not compared.
  const Case cases[] = {
      {"", {}, {}},
      {"stable", list({Expr::stable()}), {}},
      {"stable, beta", list({Expr::stable(), Expr::beta()}), {}},
      {"«stable,» «beta»,", list({Expr::stable(), Expr::beta()}), {}},
      {",", {}, at(KEYWORDS, ",")},
      {"stable,,", {}, at(KEYWORDS, ",")},
      {"stable beta", {}, at("expected `,`", "beta")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Input in(c.source);
    Result<Sequence<Expr>> list = expr::parse_comma_separated(in.cursor());
    EXPECT_EQ(in.error_of(list), c.error);
    // A source that fails when it should parse has already been caught by the comparison of
    // errors, so skipping the list hides nothing.
    if (list) {
      EXPECT_EQ(*list, c.list);
    }
  }
}

// `levels` groups of `not`, `any` and `all` in turn, around `inner`.
std::string nested(int levels, std::string_view inner) {
  const char* const keywords[] = {"not", "any", "all"};
  std::string source;
  // The keywords repeat every three levels: four levels around `x` give `not(any(all(not(x))))`.
  // `not` takes exactly one selector, and the lists accept one, so each level is valid around a
  // valid inside.
  for (int level = 0; level < levels; ++level) source += std::string(keywords[level % 3]) + "(";
  source += inner;
  source.append(levels, ')');
  return source;
}

// The text of the group that opens at nesting level `level` (0 for the outermost).
std::string group_at(const std::string& source, int level) {
  // Works on sources made by `nested`, where the opening parentheses come in order of level and
  // the source ends with one closing parenthesis per level. In `not(any(x))`, 11 characters long,
  // level 1 leaves `open` at 8, one past the parenthesis at 7, and `close` at 10, so the text is
  // the 3 characters `(x)`. `level` must be less than the number of levels the source was made
  // with.
  std::size_t open = 0;
  for (int i = 0; i <= level; ++i) open = source.find('(', open) + 1;
  const std::size_t close = source.size() - level;
  return source.substr(open - 1, close - (open - 1));
}

// How many `not`, `any` and `all` lead down the first child to the first leaf.
int depth_of(const Expr& expr) {
  const Expr::Kind kind = expr.kind();
  const bool nests = kind == Expr::Kind::Not || kind == Expr::Kind::Any || kind == Expr::Kind::All;
  // An empty `any()` or `all()` counts as a leaf, which also keeps `front()` from being called on
  // an empty list.
  if (!nests || expr.children().empty()) return 0;
  return 1 + depth_of(expr.children().front());
}

// Takes the bound from both sides: a chain of exactly MAX_DEPTH groups must parse with no level
// lost, and a shallow selector must not be refused for being wide.
TEST_F(ExprParse, NestingUpToTheBoundParses) {
  Parsed parsed = parse(nested(expr::MAX_DEPTH, "stable"));
  ASSERT_TRUE(parsed.tree) << testing::PrintToString(parsed.error);
  EXPECT_EQ(depth_of(*parsed.tree), expr::MAX_DEPTH);

  // The bound is on nesting, not on the number of groups.
  std::string wide = "any(";
  // Each child closes its two groups before the next one opens, so a count that was not taken back
  // on leaving a group would pass the bound early in the list. The separator after the last child
  // serves as the trailing comma.
  for (int i = 0; i < 3 * expr::MAX_DEPTH; ++i) wide += "not(not(stable)), ";
  Parsed many = parse(wide + ")");
  ASSERT_TRUE(many.tree);
  EXPECT_EQ(many.tree->children().size(), 3u * expr::MAX_DEPTH);
}

TEST_F(ExprParse, NestingBeyondTheBoundPointsAtTheFirstGroupTooDeep) {
  // One level too many and forty too many must point at the same group: the first one over the
  // bound, not the innermost.
  for (int levels : {expr::MAX_DEPTH + 1, expr::MAX_DEPTH + 40}) {
    // `stable` would be valid there, and `since(x)` would fail with a message of its own. The
    // bound has to be reported in each case, so it must be checked before the group's contents are
    // parsed.
    for (const char* inner : {"stable", "since(x)", ""}) {
      const std::string source = nested(levels, inner);
      SCOPED_TRACE(source);
      // Levels count from 0, so this is group number MAX_DEPTH + 1, the first that is not allowed.
      const std::string group = group_at(source, expr::MAX_DEPTH);
      EXPECT_EQ(parse(source).error, (Located{expr::nesting_message(), group, group}));
    }
  }
  // Errors before the bound is reached come first.
  EXPECT_EQ(parse("any(stable beta, " + nested(expr::MAX_DEPTH + 1, "stable") + ")").error,
            at("expected `,`", "beta"));
}

// `not(` a million times, fetched one level at a time as the compiler's bridge does:
// a stream that deep could be neither lexed nor dropped by recursion.
class MillionNots : public proc_macro::Source {
 public:
  // The level doubles as the stream's handle: stream 0 is the whole input, and stream DEPTH is the
  // empty inside of the last `not(`.
  static constexpr std::uint32_t DEPTH = 1000000;

  // Keywords get odd ids and groups even ones, so no two tokens share a span: level 0 has 1 and 2,
  // level 1 has 3 and 4. The largest, 2000000, fits easily in 32 bits.
  static Span keyword_span(std::uint32_t level) { return Span{2 * level + 1}; }
  static Span group_span(std::uint32_t level) { return Span{2 * level + 2}; }

  // Makes one level when asked, a `not` and its group. The group's stream is a handle to the next
  // level, so nothing deeper exists until it is fetched in turn.
  Sequence<TokenTree> fetch(std::uint32_t level) const override {
    ++fetched;
    Sequence<TokenTree> trees;
    if (level == DEPTH) return trees;
    trees.emplace_back(Ident("not", keyword_span(level)));
    TokenStream inner = TokenStream::foreign(Foreign{this, level + 1, false});
    trees.emplace_back(Group(Delimiter::Parenthesis, std::move(inner), group_span(level), 0));
    return trees;
  }

  // Mutable because `fetch` is const; the test reads it to learn how deep the parser went.
  mutable std::uint32_t fetched = 0;
};

TEST_F(ExprParse, AMillionLevelsDeepStopsAtTheBound) {
  // Declared before the cursor and the result so that it is destroyed after them: the streams hold
  // a pointer to it.
  MillionNots source;
  Cursor cursor(TokenStream::foreign(Foreign{&source, 0, false}));
  Result<Expr> result = expr::parse(cursor);
  ASSERT_FALSE(result);
  const Error error = std::move(result).error();
  EXPECT_EQ(error.message(), expr::nesting_message().view());
  // These tokens come from no text, so the spans are compared by id and not through Input.
  EXPECT_EQ(error.begin(), MillionNots::group_span(expr::MAX_DEPTH));
  EXPECT_EQ(error.end(), MillionNots::group_span(expr::MAX_DEPTH));
  // Nothing below the group that is too deep is read.
  EXPECT_EQ(source.fetched, static_cast<std::uint32_t>(expr::MAX_DEPTH) + 1);
}

// Every stream of up to four tokens over a small alphabet gives a tree or one of the
// system's messages, pointing at the input or the call site: the fuzz targets' property,
// over every short input rather than a sample.
TEST_F(ExprParse, EveryShortTokenStreamGivesATreeOrAnError) {
  // Each item separated by spaces lexes to one tree, groups included. The groups cover good and
  // bad arguments and an invisible group, so that four tokens reach past the first level.
  const text::Lexed lexed = text::lex_ok(
      "stable beta nightly since before not any all "
      "() (stable) (1.34) (2025-01-01) (beta,,) [stable] "
      ", . - 1.34 2025 \"1.34\" «» «not» «(nightly,)»");
  std::vector<TokenTree> alphabet;
  for (TokenStream::IntoIter trees = TokenStream(lexed.stream).into_iter();
       std::optional<TokenTree> tree = trees.next();) {
    alphabet.push_back(std::move(*tree));
  }
  // Fails if an item lexes to more or fewer trees than intended. The size also sets the cost:
  // lengths 0 to 4 over 23 trees make 1 + 23 + 529 + 12167 + 279841 = 292561 streams, and the last
  // term grows with the fourth power.
  ASSERT_EQ(alphabet.size(), 23u);

  // The nesting message is left out on purpose: four of these tokens cannot nest anywhere near the
  // bound, so meeting it here would be an error.
  std::set<std::string> messages = {
      KEYWORDS,
      "expected `(`",
      "unexpected token",
      "expected `,`",
      std::string(release::MESSAGE),
      std::string(date::message().view()),
      std::string(bound::message().view()),
  };
  for (const char* keyword : {"since", "before", "not", "any", "all"}) {
    messages.insert(std::string("expected `(` after `") + keyword + "`");
  }

  const std::size_t n = alphabet.size();
  std::size_t trees = 0, errors = 0;
  std::vector<std::size_t> picks;
  for (std::size_t length = 0; length <= 4; ++length) {
    picks.assign(length, 0);
    // The body runs before the first advance, so length 0 tries the empty stream once and then
    // stops, having no position to turn.
    for (bool more = true; more;) {
      TokenStream stream;
      // Pushes a copy, since the same alphabet serves every combination.
      for (std::size_t pick : picks) stream.push(TokenTree(alphabet[pick]));
      Cursor cursor(std::move(stream));
      Result<Expr> result = expr::parse(cursor);
      if (result) {
        ++trees;
      } else {
        ++errors;
        const Error error = std::move(result).error();
        ASSERT_EQ(messages.count(std::string(error.message())), 1u) << error.message();
        // The copies keep the spans they were lexed with, so the one map can look up the spans of
        // every combination. The text is thrown away; what counts is that the lookup does not
        // throw.
        for (Span span : {error.begin(), error.end()}) ASSERT_NO_THROW(lexed.map.text(span));
      }
      // The next combination, as an odometer over the alphabet.
      more = false;
      // The last position turns fastest. From {0, 22} the second pick reaches 23, wraps to 0 and
      // carries, giving {1, 0}; from {22, 22} both wrap, `more` stays false and the length is
      // done.
      for (std::size_t i = length; i-- > 0;) {
        if (++picks[i] < n) {
          more = true;
          break;
        }
        picks[i] = 0;
      }
    }
  }
  // The checks in the loop would also hold if each stream failed, or if each one parsed, so both
  // outcomes must have occurred.
  EXPECT_GT(trees, 0u);
  EXPECT_GT(errors, 0u);
}

}  // namespace
}  // namespace epochsentry
