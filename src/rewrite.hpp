// What one attribute inside an item under `nested` becomes: the library's own attributes,
// read as the compiler reads an attribute's path, decided into the `cfg` or `cfg_attr` put
// in their place; any other attribute stays as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "error.hpp"
#include "owned.hpp"
#include "proc_macro.hpp"

namespace epochsentry::rewrite {

// The name by which every attribute rewritten here is written.
constexpr std::string_view LIBRARY = "epochsentry";

// What becomes of one attribute.
struct Rewrite {
  // `Kept`: a selector that holds, whose node stays as it is.
  enum class Kind : std::uint8_t { Foreign, Kept, Replaced, Removed, Failed };
  Kind kind;
  // For `Replaced`, the meta of the attribute put in its place, and whether the node may be
  // kept, which earns it the allow prefix.
  proc_macro::TokenStream meta;
  bool kept = false;
  // For `Failed`.
  std::optional<Error> error;
};

// What becomes of the attribute with these brackets and contents, the compiler's own trees,
// so that a selector's errors point into the user's attribute. An error the core reports at
// the call site, which for an attribute inside the item is the `nested` attribute, is moved
// to the attribute it concerns.
Rewrite attribute(const Sequence<proc_macro::TokenTree>& contents, proc_macro::Span brackets);

}  // namespace epochsentry::rewrite
