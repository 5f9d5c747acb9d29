#include "condition.hpp"

#include <utility>

namespace epochsentry::condition {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;

namespace {

Condition known(bool holds) {
  return {holds ? Condition::Kind::Holds : Condition::Kind::Fails, {}};
}

Condition predicate(TokenStream tokens) { return {Condition::Kind::Predicate, std::move(tokens)}; }

Condition negation(Expr operand, const Version& version) {
  Condition inner = decide(std::move(operand), version);
  switch (inner.kind) {
    case Condition::Kind::Holds: return known(false);
    case Condition::Kind::Fails: return known(true);
    case Condition::Kind::Predicate: return predicate(call("not", std::move(inner.predicate)));
  }
  proc_macro::internal_error("a condition of no known kind");
}

// `any` (`decisive` holds) or `all` (`decisive` fails): a child that is decisive decides
// the list, the others drop out, and the predicates left are joined.
Condition list(const char* name, bool decisive, Sequence<Expr> children, const Version& version) {
  // The children that the version decides alone are asked first, so that one of them that is
  // decisive decides the list before any predicate is taken from the others.
  for (const Expr& child : children) {
    if (!child.has_cfg_leaf() && child.eval(version) == decisive) return known(decisive);
  }
  Sequence<TokenStream> left;
  for (Expr& child : children) {
    if (!child.has_cfg_leaf()) continue;
    Condition part = decide(std::move(child), version);
    if (part.kind == Condition::Kind::Predicate) {
      left.push_back(std::move(part.predicate));
    } else if ((part.kind == Condition::Kind::Holds) == decisive) {
      return known(decisive);
    }
  }
  if (left.empty()) return known(!decisive);
  if (left.size() == 1) return predicate(std::move(left.front()));
  TokenStream joined;
  for (TokenStream& part : left) {
    if (!joined.is_empty()) joined.push(Punct(',', Spacing::Alone));
    joined.extend(std::move(part));
  }
  return predicate(call(name, std::move(joined)));
}

}  // namespace

Condition decide(Expr&& selector, const Version& version) {
  if (!selector.has_cfg_leaf()) return known(selector.eval(version));
  switch (selector.kind()) {
    case Expr::Kind::Cfg: return predicate(std::move(selector).take_predicate());
    case Expr::Kind::Not:
      return negation(std::move(std::move(selector).take_children().front()), version);
    case Expr::Kind::Any: return list("any", true, std::move(selector).take_children(), version);
    case Expr::Kind::All: return list("all", false, std::move(selector).take_children(), version);
    default: proc_macro::internal_error("a `cfg` leaf under a selector that has no operands");
  }
}

TokenStream call(std::string_view name, TokenStream&& contents) {
  return TokenStream::of(
      {Ident(name, Span::call_site()), Group(Delimiter::Parenthesis, std::move(contents))});
}

}  // namespace epochsentry::condition
