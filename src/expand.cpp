#include "expand.hpp"

#include <string_view>
#include <utility>

#include "constfn.hpp"
#include "expr.hpp"
#include "iter.hpp"
#include "version.hpp"

namespace epochsentry::expand {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;

namespace {

// The allow prefix and the `#` of an attribute after it, one text that the compiler lexes in
// one go; the prefix alone is the text without its last two characters.
constexpr char ALLOWED_UNDER[] = "#[allow(clippy::incompatible_msrv)] #";
constexpr std::string_view ALLOW_PREFIX(ALLOWED_UNDER, sizeof ALLOWED_UNDER - 3);

// `#[meta]`. What is made here is text for the compiler to lex, and the `#` joins the allow
// prefix before it in one parse.
TokenStream attribute(TokenStream&& meta) {
  TokenStream out = TokenStream::from_literal("#");
  out.push(Group(Delimiter::Bracket, std::move(meta)));
  return out;
}

// The allow prefix and `#[meta]` in front of the item.
TokenStream allowed_under(TokenStream&& meta, TokenStream&& item) {
  TokenStream out = TokenStream::from_literal(ALLOWED_UNDER);
  out.push(Group(Delimiter::Bracket, std::move(meta)));
  out.extend(std::move(item));
  return out;
}

// `attr(SEL, const)` left to the predicate: the item twice, each behind the allow prefix,
// the copy made `const` under `#[cfg(P)]` and the item as written under `#[cfg(not(P))]`.
// Both are the compiler's own tokens, which the wire sends back as clones where they repeat.
// It must be a function on every compiler, as where the selector holds: `insert_const`
// says so. The item is read once, for both copies, since a stream read cannot go back whole.
Result<TokenStream> const_where(TokenStream&& predicate, TokenStream&& item, Span keyword) {
  Cursor cursor(std::move(item));
  TokenStream written;
  written.extend_from(cursor);
  Result<TokenStream> made_const = constfn::insert_const(TokenStream(written), keyword);
  if (!made_const) return std::move(made_const).error();
  TokenStream out =
      allowed_under(condition::call("cfg", TokenStream(predicate)), std::move(made_const).value());
  out.extend(allowed_under(condition::call("cfg", condition::call("not", std::move(predicate))),
                           std::move(written)));
  return out;
}

}  // namespace

Result<Condition> selector_condition(TokenStream&& selector) {
  Result<Expr> expr = expr::parse_whole(std::move(selector));
  if (!expr) return std::move(expr).error();
  return condition::decide(std::move(expr).value(), BUILD_VERSION);
}

TokenStream cfg_attribute(TokenStream&& predicate) {
  return attribute(condition::call("cfg", std::move(predicate)));
}

TokenStream cfg_attr_meta(Condition&& condition, TokenStream&& attributes) {
  TokenStream arguments;
  if (condition.kind == Condition::Kind::Holds) {
    arguments = TokenStream::from_literal("all(),");
  } else {
    arguments = std::move(condition.predicate);
    arguments.push(Punct(',', Spacing::Alone));
  }
  arguments.extend(std::move(attributes));
  TokenStream meta = TokenStream::from_literal("cfg_attr");
  meta.push(Group(Delimiter::Parenthesis, std::move(arguments)));
  return meta;
}

Result<TokenStream> selector_attribute(std::string_view name, TokenStream&& args,
                                       TokenStream&& item) {
  Result<Expr> selector = expr::parse_attribute(name, std::move(args));
  if (!selector) return std::move(selector).error();
  Condition condition = condition::decide(std::move(selector).value(), BUILD_VERSION);
  switch (condition.kind) {
    case Condition::Kind::Holds: return allow_incompatible_msrv(std::move(item));
    case Condition::Kind::Fails: return TokenStream();
    case Condition::Kind::Predicate: break;
  }
  return allowed_under(condition::call("cfg", std::move(condition.predicate)), std::move(item));
}

TokenStream allow_incompatible_msrv(TokenStream&& item) {
  TokenStream out{proc_macro::Text{ALLOW_PREFIX}};
  out.extend(std::move(item));
  return out;
}

Result<TokenStream> try_attr(attr::Args&& args, TokenStream&& item) {
  Condition condition = condition::decide(std::move(args.condition), BUILD_VERSION);
  if (condition.kind == Condition::Kind::Fails) return std::move(item);
  if (args.then.kind() == attr::Then::Kind::Const) {
    if (condition.kind == Condition::Kind::Predicate) {
      return const_where(std::move(condition.predicate), std::move(item), args.then.keyword());
    }
    Result<TokenStream> function = constfn::insert_const(std::move(item), args.then.keyword());
    if (!function) return std::move(function).error();
    return allow_incompatible_msrv(std::move(function).value());
  }
  return allowed_under(cfg_attr_meta(std::move(condition), std::move(args.then).take_tokens()),
                       std::move(item));
}

}  // namespace epochsentry::expand
