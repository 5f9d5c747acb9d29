// The macros as the bridge calls them: one function that runs any of the ten.
#pragma once

#include <cstdint>

#include "proc_macro.hpp"

namespace epochsentry::entry {

// In the order of the registration table.
enum class Macro : std::uint32_t { Stable, Beta, Nightly, Since, Before, Not, Any, All, Attr, Cfg };
constexpr std::uint32_t MACRO_COUNT = 10;

// Runs one macro invocation. Attribute macros get their arguments and item; `cfg` gets
// its input as `args` and an empty `item`. Input errors come back as `compile_error!`.
proc_macro::TokenStream expand(Macro macro, proc_macro::TokenStream args,
                               proc_macro::TokenStream item);

}  // namespace epochsentry::entry
