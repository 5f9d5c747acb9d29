#include "expr.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "token.hpp"

namespace epochsentry {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

Expr::Expr(Kind kind, std::vector<Expr> children) : kind_(kind), children_(std::move(children)) {
  for (const Expr& child : children_) has_cfg_leaf_ = has_cfg_leaf_ || child.has_cfg_leaf_;
}

Expr Expr::cfg(TokenStream predicate) {
  Expr leaf(Kind::Cfg);
  leaf.has_cfg_leaf_ = true;
  leaf.predicate_ = std::move(predicate);
  return leaf;
}

Expr Expr::negation(Expr operand) {
  // Not through an initializer list, which would copy the whole operand tree.
  std::vector<Expr> children;
  children.push_back(std::move(operand));
  return Expr(Kind::Not, std::move(children));
}

namespace expr {

namespace {

Result<Expr> parse_at(Cursor& cursor, int depth);
Result<std::vector<Expr>> parse_list_at(Cursor& cursor, int depth);

// What may follow an argument inside its parentheses: one trailing comma, then nothing.
Status finish(Cursor& inner) {
  token::parse_optional_punct(inner, ',');
  return token::parse_end(inner);
}

// `read` takes the group for its error position and a cursor over a copy of its contents.
template <typename T>
using Reader = Result<T> (*)(Group group, Cursor& cursor);

template <typename T>
Result<Expr> required_argument(const Ident& keyword, Cursor& cursor, Reader<T> read,
                               Expr (*make)(T)) {
  Result<Group> group = token::parse_paren(keyword, cursor);
  if (!group) return std::move(group).error();
  Cursor inner(group->stream());
  Result<T> value = read(std::move(*group), inner);
  if (!value) return std::move(value).error();
  Status end = finish(inner);
  if (!end) return std::move(end).error();
  return make(std::move(value).value());
}

// Without a parenthesized group next, the keyword stands alone and the next token is left.
template <typename T>
Result<Expr> optional_argument(const Ident& keyword, Cursor& cursor, Reader<T> read,
                               Expr (*make)(T), Expr alone) {
  const TokenTree* next = cursor.peek();
  if (next == nullptr || !next->is_group(Delimiter::Parenthesis)) return alone;
  return required_argument(keyword, cursor, read, make);
}

// The group of `not`, `any` or `all`. The depth is bounded so that no input, however
// deeply nested, can exhaust the stack of the compiler that runs us.
Result<Group> enter(const Ident& keyword, Cursor& cursor, int depth) {
  Result<Group> group = token::parse_paren(keyword, cursor);
  if (group && depth >= MAX_DEPTH) return Error::at(group->span(), nesting_message());
  return group;
}

Result<Expr> parse_not(const Ident& keyword, Cursor& cursor, int depth) {
  Result<Group> group = enter(keyword, cursor, depth);
  if (!group) return std::move(group).error();
  Cursor inner(std::move(*group).take_stream());
  Result<Expr> operand = parse_at(inner, depth + 1);
  if (!operand) return std::move(operand).error();
  Status end = finish(inner);
  if (!end) return std::move(end).error();
  return Expr::negation(std::move(operand).value());
}

Result<Expr> parse_list(const Ident& keyword, Cursor& cursor, int depth,
                        Expr (*make)(std::vector<Expr>)) {
  Result<Group> group = enter(keyword, cursor, depth);
  if (!group) return std::move(group).error();
  Cursor inner(std::move(*group).take_stream());
  Result<std::vector<Expr>> list = parse_list_at(inner, depth + 1);
  if (!list) return std::move(list).error();
  return make(std::move(list).value());
}

// `cfg(PREDICATE)`. The predicate is the compiler's to read: it is only required to be
// there and to be one, with no comma at its top level but one at its end, so that `any` or
// `all` around the leaf cannot change what it means. Its trees go on as the compiler's own,
// invisible groups kept.
Result<Expr> parse_cfg(const Ident& keyword, Cursor& cursor) {
  Result<Group> group = token::parse_paren(keyword, cursor);
  if (!group) return std::move(group).error();
  const Span span = group->span();
  TokenStream::IntoIter trees = std::move(*group).take_stream().into_iter();
  TokenStream predicate;
  while (std::optional<TokenTree> tree = trees.next()) {
    if (!tree->is_punct(',')) {
      predicate.push(std::move(*tree));
      continue;
    }
    const TokenTree* more = trees.peek();
    if (predicate.is_empty()) break;
    if (more == nullptr) return Expr::cfg(std::move(predicate));
    Span last = more->span();
    while (const TokenTree* rest = trees.peek()) {
      last = rest->span();
      trees.next();
    }
    return Error::spanning(tree->span(), last, std::string(CFG_LIST_MESSAGE));
  }
  if (predicate.is_empty()) return Error::at(span, std::string(CFG_EMPTY_MESSAGE));
  return Expr::cfg(std::move(predicate));
}

Result<Expr> parse_keyword(const Ident& keyword, Cursor& cursor, int depth) {
  const std::string_view word = keyword.text();
  if (word == "stable") {
    return optional_argument(keyword, cursor, release::parse, Expr::stable_of, Expr::stable());
  }
  if (word == "beta") return Expr::beta();
  if (word == "nightly") {
    return optional_argument(keyword, cursor, date::parse, Expr::nightly_of, Expr::nightly());
  }
  if (word == "since") return required_argument(keyword, cursor, bound::parse, Expr::since);
  if (word == "before") return required_argument(keyword, cursor, bound::parse, Expr::before);
  if (word == "not") return parse_not(keyword, cursor, depth);
  if (word == "any") return parse_list(keyword, cursor, depth, Expr::any);
  if (word == "all") return parse_list(keyword, cursor, depth, Expr::all);
  if (word == "cfg") return parse_cfg(keyword, cursor);
  return Error::at(keyword.span(), keyword_list_message());
}

Result<Expr> parse_at(Cursor& cursor, int depth) {
  std::optional<TokenTree> tree = cursor.next();
  if (!tree) return Error::at(Span::call_site(), keyword_list_message());
  const Ident* keyword = tree->ident();
  if (keyword == nullptr) return Error::at(tree->span(), keyword_list_message());
  return parse_keyword(*keyword, cursor, depth);
}

Result<std::vector<Expr>> parse_list_at(Cursor& cursor, int depth) {
  std::vector<Expr> list;
  while (cursor.peek() != nullptr) {
    Result<Expr> element = parse_at(cursor, depth);
    if (!element) return std::move(element).error();
    list.push_back(std::move(element).value());
    if (cursor.peek() == nullptr) break;
    Status comma = token::parse_punct(cursor, ',');
    if (!comma) return std::move(comma).error();
  }
  return list;
}

}  // namespace

std::string keyword_list_message() {
  std::string message = "expected one of ";
  for (std::string_view keyword : KEYWORDS) {
    if (keyword != KEYWORDS[0]) message += ", ";
    message += '`';
    message += keyword;
    message += '`';
  }
  return message;
}

std::string nesting_message() {
  return "selector nested deeper than " + std::to_string(MAX_DEPTH) + " levels";
}

Result<Expr> parse(Cursor& cursor) { return parse_at(cursor, 0); }

Result<std::vector<Expr>> parse_comma_separated(Cursor& cursor) { return parse_list_at(cursor, 0); }

}  // namespace expr
}  // namespace epochsentry
