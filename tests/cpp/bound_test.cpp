// The bounds of `since(..)` and `before(..)`: a release or a date, chosen by the first
// token.
#include "bound.hpp"

#include <gtest/gtest.h>

#include <string>

#include "argument_cases.hpp"
#include "selector_print.hpp"

namespace epochsentry {
namespace {

TEST_F(Arguments, BoundChoosesByItsFirstToken) {
  using B = Bound;
  const std::string BOUND_MESSAGE(bound::message().view());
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

}  // namespace
}  // namespace epochsentry
