// Readable selector values in test failures: `Any[Stable, Since(1.34)]` instead of bytes.
#pragma once

#include <ostream>

#include "expr.hpp"
#include "text/print.hpp"

namespace epochsentry {

// Lets GoogleTest print dates, releases, bounds and selector trees in failed comparisons. It finds
// these overloads by argument-dependent lookup, so they must stay in the namespace of the types
// they print. A selector is printed recursively, down to the dates and releases at its leaves.
inline void PrintTo(const Date& date, std::ostream* out) { *out << date.to_string().view(); }

inline void PrintTo(const Release& release, std::ostream* out) {
  *out << "1." << release.minor;
  if (release.patch) *out << '.' << *release.patch;
}

inline void PrintTo(const Bound& bound, std::ostream* out) {
  if (bound.kind() == Bound::Kind::Date) return PrintTo(bound.date(), out);
  PrintTo(bound.release(), out);
}

inline void PrintTo(const Expr& expr, std::ostream* out) {
  const auto list = [&](const char* name) {
    *out << name << '[';
    // Empty before the first child and a comma after it, so a list without children prints as
    // `Any[]`.
    const char* separator = "";
    for (const Expr& child : expr.children()) {
      *out << separator;
      PrintTo(child, out);
      separator = ", ";
    }
    *out << ']';
  };
  // Cases that `return` have printed everything; those that `break` have opened a parenthesis,
  // which the line after the switch closes. `Since(` plus `1.34` thus ends as `Since(1.34)`.
  switch (expr.kind()) {
    case Expr::Kind::Stable: *out << "Stable"; return;
    case Expr::Kind::Beta: *out << "Beta"; return;
    case Expr::Kind::Nightly: *out << "Nightly"; return;
    case Expr::Kind::NightlyOf:
      *out << "NightlyOf(";
      PrintTo(expr.date(), out);
      break;
    case Expr::Kind::Since:
      *out << "Since(";
      PrintTo(expr.bound(), out);
      break;
    case Expr::Kind::Before:
      *out << "Before(";
      PrintTo(expr.bound(), out);
      break;
    case Expr::Kind::StableOf:
      *out << "StableOf(";
      PrintTo(expr.release(), out);
      break;
    case Expr::Kind::Not:
      *out << "Not(";
      PrintTo(expr.operand(), out);
      break;
    case Expr::Kind::Any: return list("Any");
    case Expr::Kind::All: return list("All");
    case Expr::Kind::Cfg: *out << "Cfg(" << text::print(expr.predicate()); break;
  }
  *out << ')';
}

}  // namespace epochsentry
