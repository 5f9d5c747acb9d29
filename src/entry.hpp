// The macros as the bridge calls them: one function that runs any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "proc_macro.hpp"

namespace epochsentry::entry {

// One for each line of macros.def, in its order.
enum class Macro : std::uint8_t {
#define EPOCHSENTRY_MACRO(enumerator, name, kind, expansion, arguments) enumerator,
#include "macros.def"
#undef EPOCHSENTRY_MACRO
};

// Every macro, in the order of the registration table.
constexpr Macro MACROS[] = {
#define EPOCHSENTRY_MACRO(enumerator, name, kind, expansion, arguments) Macro::enumerator,
#include "macros.def"
#undef EPOCHSENTRY_MACRO
};
constexpr std::size_t MACRO_COUNT = sizeof MACROS / sizeof MACROS[0];

// The name the macro is registered under.
std::string_view name(Macro macro);

// Runs one macro invocation. Attribute macros get their arguments and item; function-like
// macros get their input as `args` and an empty `item`. Input errors come back as
// `compile_error!`.
proc_macro::TokenStream expand(Macro macro, proc_macro::TokenStream args,
                               proc_macro::TokenStream item);

}  // namespace epochsentry::entry
