/*
 * Reads the selector, the comma and then either `const` or all that is left, from one cursor. The
 * first failing step ends the parse with its error.
 */
#include "attr.hpp"

#include <optional>
#include <utility>

#include "iter.hpp"
#include "token.hpp"

namespace epochsentry::attr {

using proc_macro::Span;
using proc_macro::TokenStream;

namespace {

// What follows the separating comma, which is known not to be empty.
Result<Then> parse_then(Cursor& cursor) {
  std::optional<Span> keyword = token::parse_optional_keyword(cursor, "const");
  if (!keyword) {
    TokenStream tokens;
    tokens.extend_from(cursor);
    return Then::attributes(std::move(tokens));
  }
  // One comma may trail the keyword, as in `const,`; in `const x` the `x` is left for `parse_end`.
  token::parse_optional_punct(cursor, ',');
  Status end = token::parse_end(cursor);
  if (!end) return std::move(end).error();
  return Then::make_const(*keyword);
}

}  // namespace

Result<Args> parse(TokenStream&& args) {
  Cursor cursor(std::move(args));
  Result<Expr> condition = expr::parse(cursor);
  if (!condition) return std::move(condition).error();
  Status comma = token::parse_punct(cursor, ',');
  if (!comma) return std::move(comma).error();
  // Checked before `parse_then`, which would otherwise turn an empty rest into attributes without
  // tokens.
  if (cursor.peek() == nullptr) return Error::at(Span::call_site(), "expected one or more attrs");
  Result<Then> then = parse_then(cursor);
  if (!then) return std::move(then).error();
  return Args{std::move(condition).value(), std::move(then).value()};
}

}  // namespace epochsentry::attr
