#include "expand.hpp"

#include <string>
#include <utility>

#include "constfn.hpp"
#include "expr.hpp"
#include "iter.hpp"
#include "token.hpp"
#include "version.hpp"

namespace epochsentry::expand {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;

namespace {

Ident call_site_ident(std::string text) { return Ident(std::move(text), Span::call_site()); }

// `name(args)`.
TokenStream call(std::string name, TokenStream args) {
  return TokenStream::of(
      {call_site_ident(std::move(name)), Group(Delimiter::Parenthesis, std::move(args))});
}

// `#[cfg_attr(all(), <attributes>)]`: the attributes apply unconditionally, and the
// compiler reads them as it reads any `cfg_attr`. What is made here is text for the
// compiler to lex, and the `#` joins the allow prefix before it in one parse.
TokenStream cfg_attr_all(TokenStream attributes) {
  TokenStream condition = TokenStream::from_str("all(),");
  condition.extend(std::move(attributes));
  TokenStream meta = TokenStream::from_str("cfg_attr");
  meta.push(Group(Delimiter::Parenthesis, std::move(condition)));
  TokenStream out = TokenStream::from_str("#");
  out.push(Group(Delimiter::Bracket, std::move(meta)));
  return out;
}

}  // namespace

Result<bool> selector_holds(TokenStream selector) {
  Cursor cursor(std::move(selector));
  Result<Expr> expr = expr::parse(cursor);
  if (!expr) return std::move(expr).error();
  Status end = token::parse_end(cursor);
  if (!end) return std::move(end).error();
  return expr->eval(BUILD_VERSION);
}

Result<TokenStream> selector_attribute(std::string_view name, TokenStream args, TokenStream item) {
  std::string keyword(name);
  TokenStream selector = args.is_empty() ? TokenStream(call_site_ident(std::move(keyword)))
                                         : call(std::move(keyword), std::move(args));
  Result<bool> holds = selector_holds(std::move(selector));
  if (!holds) return std::move(holds).error();
  if (!*holds) return TokenStream();
  return allow_incompatible_msrv(std::move(item));
}

TokenStream allow_incompatible_msrv(TokenStream item) {
  TokenStream out = TokenStream::from_str("#[allow(clippy::incompatible_msrv)]");
  out.extend(std::move(item));
  return out;
}

Result<TokenStream> try_attr(attr::Args args, TokenStream item) {
  if (!args.condition.eval(BUILD_VERSION)) return item;
  if (args.then.kind() == attr::Then::Kind::Const) {
    Result<TokenStream> function = constfn::insert_const(std::move(item), args.then.keyword());
    if (!function) return std::move(function).error();
    return allow_incompatible_msrv(std::move(function).value());
  }
  TokenStream out = cfg_attr_all(std::move(args.then).take_tokens());
  out.extend(std::move(item));
  return allow_incompatible_msrv(std::move(out));
}

}  // namespace epochsentry::expand
