#include "token.hpp"

#include <string>

namespace epochsentry::token {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Literal;
using proc_macro::Span;
using proc_macro::TokenTree;

namespace {

// Takes the token that a `peek` has just shown; it cannot have gone in between.
TokenTree take_peeked(IterImpl& cursor) {
  std::optional<TokenTree> tree = cursor.next();
  if (!tree) proc_macro::internal_error("the peeked token is gone from the cursor");
  return std::move(*tree);
}

// Where a missing token is reported: the token that is there instead, or the call site.
Span span_or_call_site(const std::optional<TokenTree>& tree) {
  return tree ? tree->span() : Span::call_site();
}

}  // namespace

Result<Group> parse_paren(const Ident& introducer, IterImpl& cursor) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr) {
    const Span span = introducer.span();
    return Error::new2(span, span, "expected `(` after `" + introducer.text() + "`");
  }
  if (!next->is_group(Delimiter::Parenthesis)) return Error::new_(next->span(), "expected `(`");
  TokenTree tree = take_peeked(cursor);
  Group* group = tree.group();
  if (group == nullptr) proc_macro::internal_error("the peeked group is no longer a group");
  return std::move(*group);
}

Status parse_punct(IterImpl& cursor, char ch) {
  std::optional<TokenTree> tree = cursor.next();
  if (tree && tree->is_punct(ch)) return success();
  const Span span = span_or_call_site(tree);
  return Error::new2(span, span, std::string("expected `") + ch + "`");
}

Result<Literal> parse_literal(IterImpl& cursor) {
  std::optional<TokenTree> tree = cursor.next();
  if (tree && tree->literal() != nullptr) return *tree->literal();
  return Error::new_(span_or_call_site(tree), "expected literal");
}

bool parse_optional_punct(IterImpl& cursor, char ch) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_punct(ch)) return false;
  take_peeked(cursor);
  return true;
}

std::optional<Span> parse_optional_keyword(IterImpl& cursor, std::string_view keyword) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_ident(keyword)) return std::nullopt;
  return take_peeked(cursor).span();
}

Status parse_end(IterImpl& cursor) {
  std::optional<TokenTree> tree = cursor.next();
  if (!tree) return success();
  return Error::new_(tree->span(), "unexpected token");
}

}  // namespace epochsentry::token
