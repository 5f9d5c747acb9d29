/*
 * Checks the cursor's next token against one expectation: the required forms answer a mismatch
 * with an error placed on a span, while the optional ones report absence and leave the cursor
 * where it was, so a caller can try another reading.
 */
#include "token.hpp"

#include <optional>
#include <utility>

namespace epochsentry::token {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenTree;

Result<const Group*> parse_paren(const Ident& introducer, Cursor& cursor) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr) {
    // With no next token to point at, the error falls on the introducer.
    const Span span = introducer.span();
    return Error::at(span, "expected `(` after `" + String(introducer.text()) + "`");
  }
  if (!next->is_group(Delimiter::Parenthesis)) return Error::at(next->span(), "expected `(`");
  return next->group();
}

Status parse_punct(Cursor& cursor, char ch) {
  if (cursor.peek() == nullptr)
    return Error::at(Span::call_site(), String("expected `") + ch + "`");
  // Taken whatever it is; looked at where it stands.
  const TokenTree& tree = cursor.skip();
  if (tree.is_punct(ch)) return success();
  // The mismatched token is already taken here, so a caller cannot retry it as something else;
  // `parse_optional_punct` allows that.
  return Error::at(tree.span(), String("expected `") + ch + "`");
}

bool parse_optional_punct(Cursor& cursor, char ch) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_punct(ch)) return false;
  cursor.skip();
  return true;
}

std::optional<Span> parse_optional_keyword(Cursor& cursor, std::string_view keyword) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_ident(keyword)) return std::nullopt;
  return cursor.skip().span();
}

Status parse_end(Cursor& cursor) {
  if (cursor.peek() == nullptr) return success();
  // Only the first leftover token is reported, however many follow.
  return Error::at(cursor.skip().span(), "unexpected token");
}

}  // namespace epochsentry::token
