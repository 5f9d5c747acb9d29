// The truth of selector trees for versions on every channel.
#include <gtest/gtest.h>

#include <vector>

#include "expr.hpp"
#include "selector_builders.hpp"
#include "selector_print.hpp"
#include "version_print.hpp"

namespace epochsentry {
namespace {

// Evaluates hand-built selector trees against versions on the stable, beta, nightly and dev
// channels. Tables with written-out answers come first: one over all four versions below, the
// others mostly on the stable one. Two grids, of versions and of bounds, are then crossed to check
// general laws that need no written answers. A version is given as minor, patch and channel, the
// major number 1 being implied, so 93, 1 is 1.93.1.
constexpr Version STABLE{93, 1, Channel::stable()};
constexpr Version BETA{94, 0, Channel::beta()};
constexpr Version NIGHTLY{86, 0, Channel::nightly({2025, 1, 1})};
constexpr Version DEV{97, 0, Channel::dev()};

using namespace builders;

// The selector text only labels failures and is not parsed; the tree beside it is what gets
// evaluated, so the two have to be kept in step by hand.
struct Row {
  const char* selector;
  Expr expr;
  bool stable, beta, nightly, dev;
};

// Columns: 1.93.1 stable, 1.94.0 beta, 1.86.0 nightly 2025-01-01, 1.97.0 dev.
TEST(ExprEval, TruthTableOverTheFourChannels) {
  // Stable and beta carry no date, so `since` a date fails on them and `before` it holds, while
  // dev counts as later than the dates tried. A release bound compares the minor first and then
  // the patch: `since(1.93.2)` fails on 1.93.1 but holds on 1.94.0. `stable(..)` needs the channel
  // as well as the number, so `stable(1.86)` fails on the 1.86.0 nightly and `stable(1.94)` on the
  // 1.94.0 beta. Dev satisfies bare `nightly` but not `nightly` with a date.
  const Row rows[] = {
      {"stable", Expr::stable(), true, false, false, false},
      {"beta", Expr::beta(), false, true, false, false},
      {"nightly", Expr::nightly(), false, false, true, true},
      {"nightly(2025-01-01)", Expr::nightly_of({2025, 1, 1}), false, false, true, false},
      {"nightly(2025-01-02)", Expr::nightly_of({2025, 1, 2}), false, false, false, false},
      {"since(2024-12-31)", since(Date{2024, 12, 31}), false, false, true, true},
      {"since(2025-01-01)", since(Date{2025, 1, 1}), false, false, true, true},
      {"since(2025-01-02)", since(Date{2025, 1, 2}), false, false, false, true},
      {"before(2025-01-01)", before(Date{2025, 1, 1}), true, true, false, false},
      {"before(2025-01-02)", before(Date{2025, 1, 2}), true, true, true, false},
      {"since(1.86)", since(rel(86)), true, true, true, true},
      {"since(1.86.1)", since(rel(86, 1)), true, true, false, true},
      {"since(1.93.2)", since(rel(93, 2)), false, true, false, true},
      {"since(1.94)", since(rel(94)), false, true, false, true},
      {"since(1.98)", since(rel(98)), false, false, false, false},
      {"before(1.86)", before(rel(86)), false, false, false, false},
      {"before(1.86.1)", before(rel(86, 1)), false, false, true, false},
      {"before(1.94)", before(rel(94)), true, false, true, false},
      {"before(1.94.1)", before(rel(94, 1)), true, true, true, false},
      {"stable(1.93)", Expr::stable_of(rel(93)), true, false, false, false},
      {"stable(1.93.1)", Expr::stable_of(rel(93, 1)), true, false, false, false},
      {"stable(1.93.0)", Expr::stable_of(rel(93, 0)), false, false, false, false},
      {"stable(1.94)", Expr::stable_of(rel(94)), false, false, false, false},
      {"stable(1.86)", Expr::stable_of(rel(86)), false, false, false, false},
      {"stable(1.97.0)", Expr::stable_of(rel(97, 0)), false, false, false, false},
  };
  for (const Row& row : rows) {
    // Four checks share each row, so the label is needed to tell which selector failed.
    SCOPED_TRACE(row.selector);
    EXPECT_EQ(row.expr.eval(STABLE), row.stable);
    EXPECT_EQ(row.expr.eval(BETA), row.beta);
    EXPECT_EQ(row.expr.eval(NIGHTLY), row.nightly);
    EXPECT_EQ(row.expr.eval(DEV), row.dev);
  }
}

struct Case {
  const char* selector;
  Expr expr;
  bool expected;
};

// Failures do not stop the loop, so one run shows each wrong row along with the version it was
// tried on.
void expect_all(const Version& version, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(c.expr.eval(version), c.expected) << testing::PrintToString(version);
  }
}

TEST(ExprEval, EdgeCasesOnStable1931) {
  // `since` includes its bound and `before` excludes it: on 1.93.1, `since(1.93.1)` holds and
  // `before(1.93.1)` fails. Without a patch, a bound starts at patch 0, so `before(1.93)` fails
  // too, whereas `stable(1.93)` accepts any patch and `stable(1.93.0)` only patch 0. An empty
  // `all()` holds and an empty `any()` fails.
  expect_all(STABLE, {
                         {"stable", Expr::stable(), true},
                         {"since(1.93)", since(rel(93)), true},
                         {"since(1.93.1)", since(rel(93, 1)), true},
                         {"since(1.0)", since(rel(0)), true},
                         {"before(1.94)", before(rel(94)), true},
                         {"before(1.93.2)", before(rel(93, 2)), true},
                         {"stable(1.93)", Expr::stable_of(rel(93)), true},
                         {"stable(1.93.1)", Expr::stable_of(rel(93, 1)), true},
                         {"before(2016-01-01)", before(Date{2016, 1, 1}), true},
                         {"not(beta)", Expr::negation(Expr::beta()), true},
                         {"all()", Expr::all({}), true},
                         {"any(beta, stable)", Expr::any({Expr::beta(), Expr::stable()}), true},
                         {"beta", Expr::beta(), false},
                         {"nightly", Expr::nightly(), false},
                         {"nightly(2025-02-25)", Expr::nightly_of({2025, 2, 25}), false},
                         {"since(1.93.2)", since(rel(93, 2)), false},
                         {"since(1.94)", since(rel(94)), false},
                         {"since(2016-01-01)", since(Date{2016, 1, 1}), false},
                         {"before(1.93)", before(rel(93)), false},
                         {"before(1.93.1)", before(rel(93, 1)), false},
                         {"stable(1.93.0)", Expr::stable_of(rel(93, 0)), false},
                         {"stable(1.92)", Expr::stable_of(rel(92)), false},
                         {"any()", Expr::any({}), false},
                         {"not(all())", Expr::negation(Expr::all({})), false},
                     });
}

// Dates compare by their numbers, with no calendar behind them.
TEST(ExprEval, ImpossibleDatesCompareByTheirNumbers) {
  // A calendar would roll 31 February 2025 over to 3 March, as 31 - 28 is 3. Then
  // `nightly(2025-03-03)` would hold and `before(2025-03-00)` would fail; the rows expect the
  // opposite, because month 2 is below month 3 whatever the days are.
  const Version nightly{86, 0, Channel::nightly({2025, 2, 31})};
  expect_all(nightly, {
                          {"since(2025-02-28)", since(Date{2025, 2, 28}), true},
                          {"before(2025-03-00)", before(Date{2025, 3, 0}), true},
                          {"since(2025-03-00)", since(Date{2025, 3, 0}), false},
                          {"nightly(2025-02-31)", Expr::nightly_of({2025, 2, 31}), true},
                          {"nightly(2025-03-03)", Expr::nightly_of({2025, 3, 3}), false},
                      });
}

// The deciding child stands first, last or alone; lists nest.
TEST(ExprEval, AnyAndAllLists) {
  // On this version `stable` and `since(1.93)` hold while `beta` and `nightly` fail. Evaluating
  // just the first child would get `any(beta, nightly, stable)` wrong, and just the last
  // `any(stable, beta)`.
  expect_all(STABLE,
             {
                 {"any(stable, beta)", Expr::any({Expr::stable(), Expr::beta()}), true},
                 {"any(beta, nightly, stable)",
                  Expr::any({Expr::beta(), Expr::nightly(), Expr::stable()}), true},
                 {"any(beta, nightly)", Expr::any({Expr::beta(), Expr::nightly()}), false},
                 {"any(stable)", Expr::any({Expr::stable()}), true},
                 {"all(stable, since(1.93))", Expr::all({Expr::stable(), since(rel(93))}), true},
                 {"all(beta, stable)", Expr::all({Expr::beta(), Expr::stable()}), false},
                 {"all(stable, since(1.93), beta)",
                  Expr::all({Expr::stable(), since(rel(93)), Expr::beta()}), false},
                 {"all(beta)", Expr::all({Expr::beta()}), false},
                 {"any(all(), beta)", Expr::any({Expr::all({}), Expr::beta()}), true},
                 {"all(any())", Expr::all({Expr::any({})}), false},
                 {"not(any())", Expr::negation(Expr::any({})), true},
                 {"any(not(stable), all(stable, not(beta)))",
                  Expr::any({Expr::negation(Expr::stable()),
                             Expr::all({Expr::stable(), Expr::negation(Expr::beta())})}),
                  true},
             });
}

TEST(ExprEval, StackedNegations) {
  // An even number of negations gives back the inner answer and an odd number flips it. `stable`
  // holds on one of the four versions and fails on three, so both inner answers are tried.
  const Expr twice = Expr::negation(Expr::negation(Expr::stable()));
  const Expr thrice = Expr::negation(Expr::negation(Expr::negation(Expr::stable())));
  for (const Version& version : {STABLE, BETA, NIGHTLY, DEV}) {
    SCOPED_TRACE(testing::PrintToString(version));
    EXPECT_EQ(twice.eval(version), Expr::stable().eval(version));
    EXPECT_EQ(thrice.eval(version), !Expr::stable().eval(version));
  }
}

// Five minors, four patches and six channels make 120 versions. The values 0 and 65535 are the
// ends of the 16-bit range, and the nightly dates cover 2025-01-01 and the day on either side.
std::vector<Version> version_grid() {
  const Channel channels[] = {Channel::stable(),
                              Channel::beta(),
                              Channel::nightly({2024, 12, 31}),
                              Channel::nightly({2025, 1, 1}),
                              Channel::nightly({2025, 1, 2}),
                              Channel::dev()};
  std::vector<Version> versions;
  for (std::uint16_t minor : {0, 92, 93, 94, 65535}) {
    for (std::uint16_t patch : {0, 1, 2, 65535}) {
      for (const Channel& channel : channels) versions.push_back({minor, patch, channel});
    }
  }
  return versions;
}

// Each of the five minors gives one bound without a patch and four with one, 25 in all; six dates
// bring the total to 31.
std::vector<Bound> bound_grid() {
  std::vector<Bound> bounds;
  for (std::uint16_t minor : {0, 92, 93, 94, 65535}) {
    // Kept apart from patch 0 below, because a bound without a patch is a separate input even
    // where it gives the same answer.
    bounds.push_back(Bound::release(rel(minor)));
    for (std::uint16_t patch : {0, 1, 2, 65535})
      bounds.push_back(Bound::release(rel(minor, patch)));
  }
  // The first and last dates lie outside the range of the grid's nightlies, and three others equal
  // their dates, so bounds below, at and above a version are all met.
  for (Date date : {Date{0, 0, 0}, Date{2024, 12, 31}, Date{2025, 1, 1}, Date{2025, 1, 2},
                    Date{2025, 2, 0}, Date{65535, 255, 255}}) {
    bounds.push_back(Bound::date(date));
  }
  return bounds;
}

TEST(ExprEval, BeforeIsTheNegationOfSince) {
  const std::vector<Version> versions = version_grid();
  for (const Bound& bound : bound_grid()) {
    const Expr since_bound = Expr::since(bound);
    const Expr before_bound = Expr::before(bound);
    for (const Version& version : versions) {
      // Exactly one of the two has to hold. This catches a version that falls through both, such
      // as a stable one against a date, and one that satisfies both, such as a version equal to
      // its bound.
      EXPECT_NE(before_bound.eval(version), since_bound.eval(version))
          << testing::PrintToString(bound) << " on " << testing::PrintToString(version);
    }
  }
}

// Release bounds weigh the numbers only, so every channel answers as stable does.
TEST(ExprEval, ReleaseBoundsIgnoreTheChannel) {
  const std::vector<Version> versions = version_grid();
  for (const Bound& bound : bound_grid()) {
    // Date bounds do depend on the channel: `since(2025-01-01)` fails on stable and holds on dev,
    // so they would break the comparison below.
    if (bound.kind() != Bound::Kind::Release) continue;
    const Expr since_bound = Expr::since(bound);
    for (const Version& version : versions) {
      // Same numbers with only the channel replaced, so a differing answer can come from nothing
      // else.
      const Version on_stable{version.minor, version.patch, Channel::stable()};
      EXPECT_EQ(since_bound.eval(version), since_bound.eval(on_stable))
          << testing::PrintToString(bound) << " on " << testing::PrintToString(version);
    }
  }
}

}  // namespace
}  // namespace epochsentry
