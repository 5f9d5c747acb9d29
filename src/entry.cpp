#include "entry.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "attr.hpp"
#include "expand.hpp"
#include "expr.hpp"
#include "result.hpp"
#include "select.hpp"

namespace epochsentry::entry {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;

namespace {

constexpr std::size_t SELECTOR_COUNT = std::size(expr::KEYWORDS);
static_assert(SELECTOR_COUNT == static_cast<std::size_t>(Macro::Attr),
              "a selector attribute for every keyword, and no other macro before `attr`");

TokenStream or_compile_error(Result<TokenStream> result) {
  if (!result) return std::move(result).error().into_compile_error();
  return std::move(result).value();
}

TokenStream attr(TokenStream args, TokenStream item) {
  Result<attr::Args> parsed = attr::parse(std::move(args));
  if (!parsed) return std::move(parsed).error().into_compile_error();
  return or_compile_error(expand::try_attr(std::move(parsed).value(), std::move(item)));
}

// `true` exactly where the predicate holds, in every edition, in `const` contexts, and
// whatever the name `cfg` means where it stands: the outer block's `V` is shadowed by the
// inner one's where the compiler keeps it. Each of the compiler's tokens goes back once, so
// the predicate cannot be written twice, as `cfg(P)` and `cfg(not(P))`.
TokenStream cfg_where(TokenStream predicate) {
  TokenStream inner = expand::cfg_attribute(std::move(predicate));
  inner.extend(TokenStream::from_str("const V: bool = true; V"));
  TokenStream block = TokenStream::from_str("const V: bool = false;");
  block.push(Group(Delimiter::Brace, std::move(inner)));
  return TokenStream(Group(Delimiter::Brace, std::move(block)));
}

TokenStream cfg(TokenStream input) {
  Result<Condition> condition = expand::selector_condition(std::move(input));
  if (!condition) return std::move(condition).error().into_compile_error();
  switch (condition->kind) {
    case Condition::Kind::Holds: return TokenStream(Ident("true", Span::call_site()));
    case Condition::Kind::Fails: return TokenStream(Ident("false", Span::call_site()));
    case Condition::Kind::Predicate: break;
  }
  return cfg_where(std::move(condition->predicate));
}

}  // namespace

std::string_view name(Macro macro) {
  switch (macro) {
    case Macro::Attr: return "attr";
    case Macro::Cfg: return "cfg";
    case Macro::CfgSelect: return "cfg_select";
    default: return expr::KEYWORDS[static_cast<std::size_t>(macro)];
  }
}

std::optional<Macro> named(std::string_view name) {
  for (std::size_t index = 0; index < MACRO_COUNT; ++index) {
    const auto macro = static_cast<Macro>(index);
    if (entry::name(macro) == name) return macro;
  }
  return std::nullopt;
}

TokenStream expand(Macro macro, TokenStream args, TokenStream item) {
  switch (macro) {
    case Macro::Attr: return attr(std::move(args), std::move(item));
    case Macro::Cfg: return cfg(std::move(args));
    case Macro::CfgSelect: return or_compile_error(select::expand(std::move(args)));
    default:
      return or_compile_error(
          expand::selector_attribute(name(macro), std::move(args), std::move(item)));
  }
}

}  // namespace epochsentry::entry
