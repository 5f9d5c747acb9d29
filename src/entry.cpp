#include "entry.hpp"

#include <cstdint>
#include <iterator>
#include <string_view>

#include "attr.hpp"
#include "expand.hpp"
#include "result.hpp"

namespace epochsentry::entry {

using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;

namespace {

// The selector attributes, indexed by `Macro`; each reads its own name as the keyword.
constexpr std::string_view SELECTOR_NAMES[] = {"stable", "beta", "nightly", "since",
                                               "before", "not",  "any",     "all"};

TokenStream or_compile_error(Result<TokenStream> result) {
  if (!result) return std::move(result).error().into_compile_error();
  return std::move(result).value();
}

TokenStream attr(TokenStream args, TokenStream item) {
  Result<attr::Args> parsed = attr::parse(std::move(args));
  if (!parsed) return std::move(parsed).error().into_compile_error();
  return or_compile_error(expand::try_attr(std::move(parsed).value(), std::move(item)));
}

TokenStream cfg(TokenStream input) {
  Result<bool> holds = expand::selector_holds(std::move(input));
  if (!holds) return std::move(holds).error().into_compile_error();
  return TokenStream(Ident(*holds ? "true" : "false", Span::call_site()));
}

}  // namespace

TokenStream expand(Macro macro, TokenStream args, TokenStream item) {
  switch (macro) {
    case Macro::Attr: return attr(std::move(args), std::move(item));
    case Macro::Cfg: return cfg(std::move(args));
    default: break;
  }
  const auto index = static_cast<std::uint32_t>(macro);
  if (index >= std::size(SELECTOR_NAMES)) proc_macro::internal_error("unknown macro");
  return or_compile_error(expand::cfg(SELECTOR_NAMES[index], std::move(args), std::move(item)));
}

}  // namespace epochsentry::entry
