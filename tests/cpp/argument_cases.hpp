// The arguments of `stable(...)`, `nightly(...)`, `since(...)` and `before(...)` read as
// `expr::parse` hands them over: tables of sources, each with the value read, or the error,
// and what is left in the cursor.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "date.hpp"
#include "input.hpp"
#include "release.hpp"
#include "scoped_env.hpp"
#include "text/print.hpp"

namespace epochsentry {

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
Outcome<T> run(Result<T> (*parse)(const proc_macro::Group&, Cursor&), std::string_view source) {
  Input in("(" + std::string(source) + ")");
  std::optional<proc_macro::TokenTree> tree = in.cursor().next();
  if (!tree || !tree->group()) proc_macro::internal_error("a test argument must lex as a group");
  proc_macro::Group group = std::move(*tree->group());
  Cursor inner(proc_macro::TokenStream(group.stream()));
  Result<T> result = parse(group, inner);
  Outcome<T> outcome;
  outcome.error = in.error_of(result);
  if (!result) return outcome;
  outcome.value = *result;
  proc_macro::TokenStream rest;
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
void check(Result<T> (*parse)(const proc_macro::Group&, Cursor&), const Case<T> (&cases)[N]) {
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

inline Located release_error(const char* begin, const char* end) {
  return {std::string(release::MESSAGE), begin, end};
}
inline Located date_error(const char* begin, const char* end) {
  return {date::message(), begin, end};
}

}  // namespace epochsentry
