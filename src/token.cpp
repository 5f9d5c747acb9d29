#include "token.hpp"

#include <optional>
#include <utility>

namespace epochsentry::token {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenTree;

namespace {

// Takes the token that a `peek` has just shown; it cannot have gone in between.
TokenTree take_peeked(Cursor& cursor) {
  std::optional<TokenTree> tree = cursor.next();
  if (!tree) proc_macro::internal_error("the peeked token is gone from the cursor");
  return std::move(*tree);
}

// Where a missing token is reported: the token that is there instead, or the call site.
Span span_or_call_site(const std::optional<TokenTree>& tree) {
  return tree ? tree->span() : Span::call_site();
}

}  // namespace

Result<const Group*> parse_paren(const Ident& introducer, Cursor& cursor) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr) {
    const Span span = introducer.span();
    return Error::at(span, "expected `(` after `" + String(introducer.text()) + "`");
  }
  if (!next->is_group(Delimiter::Parenthesis)) return Error::at(next->span(), "expected `(`");
  return next->group();
}

Status parse_punct(Cursor& cursor, char ch) {
  std::optional<TokenTree> tree = cursor.next();
  if (tree && tree->is_punct(ch)) return success();
  const Span span = span_or_call_site(tree);
  return Error::at(span, String("expected `") + ch + "`");
}

bool parse_optional_punct(Cursor& cursor, char ch) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_punct(ch)) return false;
  take_peeked(cursor);
  return true;
}

std::optional<Span> parse_optional_keyword(Cursor& cursor, std::string_view keyword) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_ident(keyword)) return std::nullopt;
  return take_peeked(cursor).span();
}

Status parse_end(Cursor& cursor) {
  std::optional<TokenTree> tree = cursor.next();
  if (!tree) return success();
  return Error::at(tree->span(), "unexpected token");
}

}  // namespace epochsentry::token
