#include "entry.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "attr.hpp"
#include "expand.hpp"
#include "expr.hpp"
#include "nested.hpp"
#include "result.hpp"
#include "select.hpp"

namespace epochsentry::entry {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;

namespace {

TokenStream or_compile_error(Result<TokenStream> result) {
  if (!result) return std::move(result).error().into_compile_error();
  return std::move(result).value();
}

// The expansions that macros.def names. An attribute's also takes the name it was called
// by, which a selector attribute reads as its keyword.

TokenStream selector_attribute(std::string_view name, TokenStream&& args, TokenStream&& item) {
  return or_compile_error(expand::selector_attribute(name, std::move(args), std::move(item)));
}

TokenStream attr(std::string_view /*name*/, TokenStream&& args, TokenStream&& item) {
  Result<attr::Args> parsed = attr::parse(std::move(args));
  if (!parsed) return std::move(parsed).error().into_compile_error();
  return or_compile_error(expand::try_attr(std::move(parsed).value(), std::move(item)));
}

// `true` exactly where the predicate holds, in every edition, in `const` contexts, and
// whatever the name `cfg` means where it stands: the outer block's `V` is shadowed by the
// inner one's where the compiler keeps it. The predicate is written once, so none of its
// tokens goes back as a copy, as it would in `cfg(P)` and `cfg(not(P))`.
TokenStream cfg_where(TokenStream&& predicate) {
  TokenStream inner = expand::cfg_attribute(std::move(predicate));
  inner.extend(TokenStream::from_literal("const V: bool = true; V"));
  TokenStream block = TokenStream::from_literal("const V: bool = false;");
  block.push(Group(Delimiter::Brace, std::move(inner)));
  return TokenStream(Group(Delimiter::Brace, std::move(block)));
}

TokenStream cfg(TokenStream&& input) {
  Result<Condition> condition = expand::selector_condition(std::move(input));
  if (!condition) return std::move(condition).error().into_compile_error();
  switch (condition->kind) {
    case Condition::Kind::Holds: return TokenStream(Ident("true", Span::call_site()));
    case Condition::Kind::Fails: return TokenStream(Ident("false", Span::call_site()));
    case Condition::Kind::Predicate: break;
  }
  return cfg_where(std::move(condition->predicate));
}

TokenStream cfg_select(TokenStream&& input) {
  return or_compile_error(select::expand(std::move(input)));
}

TokenStream nested(std::string_view /*name*/, TokenStream&& args, TokenStream&& item) {
  return nested::expand(std::move(args), std::move(item));
}

using AttributeExpansion = TokenStream (*)(std::string_view name, TokenStream&& args,
                                           TokenStream&& item);
using FunctionExpansion = TokenStream (*)(TokenStream&& input);

// A macro's name and its expansion, of its kind; the other is null.
struct Registration {
  std::string_view name;
  AttributeExpansion attribute;
  FunctionExpansion function;
};

// The kinds of macros.def, so that an expansion of the other kind does not build.
constexpr Registration attribute(std::string_view name, AttributeExpansion expansion) {
  return {name, expansion, nullptr};
}
constexpr Registration function(std::string_view name, FunctionExpansion expansion) {
  return {name, nullptr, expansion};
}

// Indexed by `Macro`: both are made from the same lines.
constexpr Registration REGISTRY[] = {
#define EPOCHSENTRY_MACRO(enumerator, name, kind, expansion, arguments) kind(name, expansion),
#include "macros.def"
#undef EPOCHSENTRY_MACRO
};

constexpr bool is_keyword(std::string_view name) {
  for (std::string_view keyword : expr::KEYWORDS) {
    if (keyword == name) return true;
  }
  return false;
}

constexpr bool names_are_unique() {
  for (std::size_t i = 0; i < std::size(REGISTRY); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (REGISTRY[i].name == REGISTRY[j].name) return false;
    }
  }
  return true;
}

// A selector attribute reads its name as the keyword of its selector.
constexpr bool selector_attributes_are_the_keywords() {
  std::size_t count = 0;
  for (const Registration& registration : REGISTRY) {
    if (registration.attribute != &selector_attribute) continue;
    if (!is_keyword(registration.name)) return false;
    ++count;
  }
  return count == std::size(expr::KEYWORDS);
}

static_assert(names_are_unique(), "two macros registered under one name");
static_assert(selector_attributes_are_the_keywords(),
              "a selector attribute for every keyword, each named by its keyword");

const Registration& registration(Macro macro) { return REGISTRY[static_cast<std::size_t>(macro)]; }

}  // namespace

std::string_view name(Macro macro) { return registration(macro).name; }

TokenStream expand(Macro macro, TokenStream args, TokenStream item) {
  const Registration& called = registration(macro);
  if (called.function != nullptr) return called.function(std::move(args));
  return called.attribute(called.name, std::move(args), std::move(item));
}

}  // namespace epochsentry::entry
