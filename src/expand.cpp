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
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;

namespace {

Ident call_site_ident(std::string text) { return Ident(std::move(text), Span::call_site()); }

// `#[cfg_attr(all(), <attributes>)]`: the attributes apply unconditionally, and the
// compiler reads them as it reads any `cfg_attr`.
TokenStream cfg_attr_all(TokenStream attributes) {
  TokenStream inner(call_site_ident("all"));
  inner.push(Group(Delimiter::Parenthesis, TokenStream()));
  inner.push(Punct(',', Spacing::Alone));
  inner.extend(std::move(attributes));

  TokenStream attribute(call_site_ident("cfg_attr"));
  attribute.push(Group(Delimiter::Parenthesis, std::move(inner)));

  TokenStream out(Punct('#', Spacing::Alone));
  out.push(Group(Delimiter::Bracket, std::move(attribute)));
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
  TokenStream selector(call_site_ident(std::string(name)));
  if (!args.is_empty()) selector.push(Group(Delimiter::Parenthesis, std::move(args)));
  Result<bool> holds = selector_holds(std::move(selector));
  if (!holds) return std::move(holds).error();
  if (!*holds) return TokenStream();
  return allow_incompatible_msrv(std::move(item));
}

TokenStream allow_incompatible_msrv(TokenStream item) {
  TokenStream lint(call_site_ident("clippy"));
  lint.push(Punct(':', Spacing::Joint));
  lint.push(Punct(':', Spacing::Alone));
  lint.push(call_site_ident("incompatible_msrv"));

  TokenStream attribute(call_site_ident("allow"));
  attribute.push(Group(Delimiter::Parenthesis, std::move(lint)));

  TokenStream out(Punct('#', Spacing::Alone));
  out.push(Group(Delimiter::Bracket, std::move(attribute)));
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
