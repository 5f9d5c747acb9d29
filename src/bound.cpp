/*
 * Tells a release from a date by peeking at the next literal, then lets the parser for that kind
 * read it from the start. A dot decides: `1.85` goes to the release parser, `2025` to the date
 * parser.
 */
#include "bound.hpp"

#include <utility>

#include "time.hpp"

namespace epochsentry::bound {

namespace {

// A literal starting with a digit is a release or a date; which one, its text alone says.
const proc_macro::Literal* numeric_literal(const proc_macro::TokenTree* tree) {
  const proc_macro::Literal* literal = tree == nullptr ? nullptr : tree->literal();
  // `front` needs a character, hence the test for empty text. A quoted `"1.85"` starts with a
  // quote, not a digit, and is refused.
  if (literal == nullptr || literal->text().empty()) return nullptr;
  const char first = literal->text().front();
  return first >= '0' && first <= '9' ? literal : nullptr;
}

}  // namespace

String message() {
  return "expected rustc release number like 1.85, or nightly date like " +
         time::today().to_string();
}

Result<Bound> parse(const proc_macro::Group& group, Cursor& cursor) {
  const proc_macro::Literal* literal = numeric_literal(cursor.peek());
  if (literal == nullptr) return Error::group(group, message());
  if (literal->text().find('.') != std::string_view::npos) {
    Result<Release> release = release::parse(group, cursor);
    if (!release) return std::move(release).error();
    return Bound::release(*release);
  }
  Result<Date> date = date::parse(group, cursor);
  if (!date) return std::move(date).error();
  return Bound::date(*date);
}

}  // namespace epochsentry::bound
