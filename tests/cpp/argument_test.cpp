// The arguments of `stable(...)`, `nightly(...)`, `since(...)` and `before(...)`: decimal
// reading, releases, dates, bounds, the display form of a date, and today's date.
#include "argument.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "bound.hpp"
#include "date.hpp"
#include "decimal.hpp"
#include "input.hpp"
#include "release.hpp"
#include "scoped_env.hpp"
#include "selector_print.hpp"
#include "time.hpp"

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

class Arguments : public testing::Test {
  ScopedFixedDate date_;
};

// What a parser made of the contents of `(source)`, as `expr::parse` hands them over: the
// group, and a cursor over its contents.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::optional<Located> error;
  std::string rest;  // left in the cursor after a success
};

template <typename T>
Outcome<T> run(Result<T> (*parse)(Group, Cursor&), std::string_view source) {
  Input in("(" + std::string(source) + ")");
  std::optional<TokenTree> tree = in.cursor().next();
  if (!tree || !tree->group()) proc_macro::internal_error("a test argument must lex as a group");
  Group group = std::move(*tree->group());
  Cursor inner(group.stream());
  Result<T> result = parse(std::move(group), inner);
  Outcome<T> outcome;
  outcome.error = in.error_of(result);
  if (!result) return outcome;
  outcome.value = *result;
  TokenStream rest;
  rest.extend_from(inner);
  outcome.rest = text::print(rest);
  return outcome;
}

template <typename T>
struct Case {
  const char* source;
  std::optional<T> value;
  std::optional<Located> error;
  const char* rest = "";
};

template <typename T, std::size_t N>
void check(Result<T> (*parse)(Group, Cursor&), const Case<T> (&cases)[N]) {
  for (const Case<T>& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome<T> outcome = run(parse, c.source);
    EXPECT_EQ(outcome.value, c.value);
    EXPECT_EQ(outcome.error, c.error);
    if (outcome.value) {
      EXPECT_EQ(outcome.rest, c.rest);
    }
  }
}

// The numbers of a selector's literals may carry one `+`; those of a compiler's report not.
TEST(Decimal, ReadsOnlyDigitsAfterOneOptionalPlus) {
  constexpr std::uint16_t U16 = std::numeric_limits<std::uint16_t>::max();
  struct Row {
    const char* text;
    std::uint16_t max;
    std::optional<std::uint16_t> value;
  };
  const Row rows[] = {
      {"31", U16, 31},
      {"031", U16, 31},
      {"0", U16, 0},
      {"+7", U16, 7},
      {"65535", U16, 65535},
      {"65536", U16, {}},
      {"0000000000000000000000065535", U16, 65535},
      {"99999999999999999999", U16, {}},
      {"2999", 2999, 2999},
      {"3000", 2999, {}},
      {"+12", 12, 12},
      {"13", 12, {}},
      {"", U16, {}},
      {"+", U16, {}},
      {"-", U16, {}},
      {"-1", U16, {}},
      {"++1", U16, {}},
      {"1_0", U16, {}},
      {"1.0", U16, {}},
      {"31u16", U16, {}},
      {"1e3", U16, {}},
      {" 1", U16, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(decimal::parse(row.text, row.max), row.value) << row.text;
    const bool signed_text = row.text[0] == '+';
    EXPECT_EQ(decimal::parse_digits(row.text, row.max), signed_text ? std::nullopt : row.value)
        << row.text;
  }
}

// What a reader takes from `source` by `read`: its value, and what is left unread.
struct Read {
  std::string value;
  bool failed;
  std::string rest;

  bool operator==(const Read& o) const {
    return value == o.value && failed == o.failed && rest == o.rest;
  }
};

void PrintTo(const Read& read, std::ostream* out) {
  *out << '"' << read.value << "\" failed " << read.failed << ", rest `" << read.rest << '`';
}

using Step = std::string (*)(argument::Reader&);

Read read(std::string_view source, Step step) {
  Input in(source);
  argument::Reader reader(in.cursor());
  std::string value = step(reader);
  return {std::move(value), reader.failed(), in.rest()};
}

std::string literal(argument::Reader& in) { return in.literal(); }

std::string two_literals(argument::Reader& in) {
  std::string first = in.literal();
  return first + in.literal();
}

std::string dash_and_literal(argument::Reader& in) {
  in.punct('-');
  return in.literal();
}

// `1.minor` and an optional `.`, as a release starts.
std::string minor_and_dot(argument::Reader& in) {
  const std::uint16_t minor = in.number(in.after("1.", in.literal()), 99);
  return std::to_string(minor) + (in.optional_punct('.') ? "." : "");
}

// A fault takes the token it found wrong, a number or a prefix that does not fit fails the
// reader as a wrong token does, and after the first fault nothing more is taken.
TEST(ArgumentReader, TakesTokensUntilTheFirstFault) {
  struct Case {
    const char* source;
    Step step;
    Read expected;
  };
  const Case cases[] = {
      {"1.34 x", literal, {"1.34", false, "x"}},
      {"\"1.34\"", literal, {"\"1.34\"", false, ""}},
      {"'c'", literal, {"'c'", false, ""}},
      {"1.31f32", literal, {"1.31f32", false, ""}},
      {"«2025»", literal, {"2025", false, ""}},
      {"x y", literal, {"", true, "y"}},
      {"-1", literal, {"", true, "1"}},
      {"(1)", literal, {"", true, ""}},
      {"", literal, {"", true, ""}},
      {"1 2 3", two_literals, {"12", false, "3"}},
      {"x 2 3", two_literals, {"", true, "2 3"}},
      {"- 2 3", dash_and_literal, {"2", false, "3"}},
      {"+ 2 3", dash_and_literal, {"", true, "2 3"}},
      {"1.31.2", minor_and_dot, {"31.", false, "2"}},
      {"1.100.2", minor_and_dot, {"0", true, ". 2"}},
      {"2.31.2", minor_and_dot, {"0", true, ". 2"}},
      {"1 .2", minor_and_dot, {"0", true, ". 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.source, c.step), c.expected) << c.source;
}

Located release_error(const char* begin, const char* end) {
  return {std::string(release::MESSAGE), begin, end};
}
Located date_error(const char* begin, const char* end) { return {date::message(), begin, end}; }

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
  std::optional<TokenTree> minor = cursor.next(), dot = cursor.next(), patch = cursor.next();
  ASSERT_TRUE(minor && minor->literal() && dot && dot->punct() && patch && patch->literal());
  EXPECT_EQ(minor->literal()->text(), "1.31");
  EXPECT_EQ(dot->punct()->as_char(), '.');
  EXPECT_EQ(patch->literal()->text(), "2");
  EXPECT_FALSE(cursor.next());
}

TEST_F(Arguments, ReleaseIgnoresTheSpacingOfTheDot) {
  for (Spacing spacing : {Spacing::Alone, Spacing::Joint}) {
    TokenStream contents(Literal("1.31", Span::call_site()));
    contents.push(Punct('.', spacing));
    contents.push(Literal("2", Span::call_site()));
    Group group(Delimiter::Parenthesis, contents);
    Cursor cursor(std::move(contents));
    Result<Release> release = release::parse(std::move(group), cursor);
    ASSERT_TRUE(release);
    EXPECT_EQ(*release, (Release{31, 2}));
  }
}

TEST_F(Arguments, Date) {
  using D = Date;
  const Case<Date> cases[] = {
      {"2025-01-01", D{2025, 1, 1}, {}},
      {"2025-1-1", D{2025, 1, 1}, {}},
      {"2025-001-031", D{2025, 1, 31}, {}},
      {"2999-12-31", D{2999, 12, 31}, {}},
      {"2025-00-00", D{2025, 0, 0}, {}},
      {"0-0-0", D{0, 0, 0}, {}},
      {"2025-02-31", D{2025, 2, 31}, {}},
      {"«2025-01»-«01»", D{2025, 1, 1}, {}},
      {"2025-01-01-01", D{2025, 1, 1}, {}, "- 01"},
      {"2025-01-01, x", D{2025, 1, 1}, {}, ", x"},
      {"3000-01-01", {}, date_error("3000", "01")},
      {"67561-01-01", {}, date_error("67561", "01")},  // 2025 in 16 bits
      {"18446744073709551616-01-01", {}, date_error("18446744073709551616", "01")},
      {"2025-13-01", {}, date_error("2025", "01")},
      {"2025-01-32", {}, date_error("2025", "32")},
      {"2025-257-01", {}, date_error("2025", "01")},  // 1 in 8 bits
      {"2025-01-257", {}, date_error("2025", "257")},
      {"2025/01/01", {}, date_error("2025", "01")},
      {"2025", {}, date_error("2025", "2025")},
      {"2025-01", {}, date_error("2025", "01")},
      {"2025-01-", {}, date_error("2025", "-")},
      {"2025-01-x", {}, date_error("2025", "x")},
      {"x-01-01", {}, date_error("x", "01")},
      {"2025-01-01u8", {}, date_error("2025", "01u8")},
      {"2025-0x1-01", {}, date_error("2025", "01")},
      {"1.5-01-01", {}, date_error("1.5", "01")},
      {"", {}, date_error("()", "()")},
  };
  check(date::parse, cases);
}

TEST_F(Arguments, BoundChoosesByItsFirstToken) {
  using B = Bound;
  const std::string BOUND_MESSAGE = bound::message();
  const Case<Bound> cases[] = {
      {"1.34", B::release({34, {}}), {}},
      {"1.31.2", B::release({31, 2}), {}},
      {"2025-01-01", B::date({2025, 1, 1}), {}},
      {"«1.34»", B::release({34, {}}), {}},
      {"1.34, x", B::release({34, {}}), {}, ", x"},
      // A literal starting with a digit goes to the release or the date reader, whose
      // message it then gets.
      {"1", {}, date_error("1", "1")},
      {"2025-13-01", {}, date_error("2025", "01")},
      {"2.0", {}, release_error("2.0", "2.0")},
      {"1.", {}, release_error("1.", "1.")},
      {"1.34x", {}, release_error("1.34x", "1.34x")},
      {"x", {}, Located{BOUND_MESSAGE, "x", "x"}},
      {"-1", {}, Located{BOUND_MESSAGE, "-", "1"}},
      {".5", {}, Located{BOUND_MESSAGE, ".", "5"}},
      {"\"1.34\"", {}, Located{BOUND_MESSAGE, "\"1.34\"", "\"1.34\""}},
      {"'1'", {}, Located{BOUND_MESSAGE, "'1'", "'1'"}},
      {"(1.34)", {}, Located{BOUND_MESSAGE, "(1.34)", "(1.34)"}},
      {"", {}, Located{BOUND_MESSAGE, "()", "()"}},
  };
  check(bound::parse, cases);
}

TEST(DateDisplay, PadsEachFieldAndWritesWiderNumbersInFull) {
  struct Row {
    Date date;
    const char* text;
  };
  const Row rows[] = {
      {{2025, 2, 25}, "2025-02-25"},     {{999, 1, 1}, "0999-01-01"},
      {{0, 0, 0}, "0000-00-00"},         {{2025, 12, 31}, "2025-12-31"},
      {{12345, 100, 7}, "12345-100-07"}, {{65535, 255, 255}, "65535-255-255"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.date.to_string(), row.text);
}

constexpr Date FIXED{2025, 2, 25};

TEST(Today, WalksTheCalendarFromTheClock) {
  struct Row {
    std::int64_t seconds;
    Date date;
  };
  const Row rows[] = {
      {1456790400, {2016, 3, 1}},  // the origin
      {1456790399, FIXED},         // one second before it
      {0, FIXED},
      {-1, FIXED},  // before 1970, or a clock that cannot be read
      {1582848000, {2020, 2, 28}},
      {1582934399, {2020, 2, 28}},  // the day's last second
      {1582934400, {2020, 3, 1}},   // 2020-02-29 comes out as 1 March
      {1583020800, {2020, 3, 1}},
      {1709208000, {2024, 3, 1}},    // 2024-02-29 at noon
      {1735689599, {2024, 12, 31}},  // 23:59:59
      {1735689600, {2025, 1, 1}},
      {1740441600, {2025, 2, 25}},
      {4107542400, {2100, 3, 1}},  // the last exact day
      {4107628800, {2100, 3, 1}},  // 2100 has no leap day: one day early from here on
  };
  for (const Row& row : rows) {
    EXPECT_EQ(time::today_at("", row.seconds), row.date) << row.seconds;
  }
}

// The package name and its near misses, which leave the date to the clock.
const char* const NEAR_MISSES[] = {
    "Epochsentry-tests",     "EPOCHSENTRY-TESTS",  "epochsentry-test",
    "epochsentry-testss",    "epochsentry-tests ", " epochsentry-tests",
    "epochsentry_tests",     "epochsentry",        "",
    "epochsentry-tests\xff",
};

TEST(Today, OnlyTheExactPackageNameFixesTheDate) {
  constexpr std::int64_t NEW_YEAR_2025 = 1735689600;
  EXPECT_EQ(time::today_at("epochsentry-tests", NEW_YEAR_2025), FIXED);
  for (const char* name : NEAR_MISSES) {
    EXPECT_EQ(time::today_at(name, NEW_YEAR_2025), (Date{2025, 1, 1})) << '"' << name << '"';
  }
}

std::int64_t clock_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

// Today's date by the clock, computed around the call so that a midnight in between
// cannot make the test fail.
void expect_clock_date(const char* what) {
  const Date before = time::today_at("", clock_seconds());
  const Date date = time::today();
  const Date after = time::today_at("", clock_seconds());
  EXPECT_TRUE(date == before || date == after) << what << ": " << date.to_string();
}

TEST(Today, ReadsThePackageNameFromTheEnvironment) {
  {
    ScopedEnv package("CARGO_PKG_NAME", "epochsentry-tests");
    EXPECT_EQ(time::today(), FIXED);
  }
  {
    ScopedEnv package("CARGO_PKG_NAME", std::nullopt);
    expect_clock_date("unset");
  }
  for (const char* name : NEAR_MISSES) {
    ScopedEnv package("CARGO_PKG_NAME", std::string(name));
    expect_clock_date(name);
  }
}

}  // namespace
}  // namespace epochsentry
