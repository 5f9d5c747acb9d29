// The macros as the bridge calls them: one function that runs any of the ten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "proc_macro.hpp"

namespace epochsentry::entry {

// In the order of the registration table: first the selector attributes, each named by
// the keyword it reads, then `attr`, `cfg` and `cfg_select`.
enum class Macro : std::uint8_t {
  Stable,
  Beta,
  Nightly,
  Since,
  Before,
  Not,
  Any,
  All,
  Attr,
  Cfg,
  CfgSelect
};
constexpr std::size_t MACRO_COUNT = static_cast<std::size_t>(Macro::CfgSelect) + 1;

// The name the macro is registered under.
std::string_view name(Macro macro);
// The macro registered under `name`, if any.
std::optional<Macro> named(std::string_view name);

// Runs one macro invocation. Attribute macros get their arguments and item; `cfg` and
// `cfg_select` get their input as `args` and an empty `item`. Input errors come back as
// `compile_error!`.
proc_macro::TokenStream expand(Macro macro, proc_macro::TokenStream args,
                               proc_macro::TokenStream item);

}  // namespace epochsentry::entry
