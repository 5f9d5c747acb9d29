// What the macros make of their input once it is read: the item behind the allow
// prefix, nothing, or the item with attributes or `const` added.
#pragma once

#include <string_view>

#include "attr.hpp"
#include "condition.hpp"
#include "proc_macro.hpp"
#include "result.hpp"

namespace epochsentry::expand {

// Reads the whole stream as one selector and decides it for `BUILD_VERSION` as far as this
// compiler decides it.
Result<Condition> selector_condition(proc_macro::TokenStream&& selector);

// `#[cfg(predicate)]`, for the compiler to keep or drop what follows.
proc_macro::TokenStream cfg_attribute(proc_macro::TokenStream&& predicate);

// `cfg_attr(all(), attributes)` for a condition that holds, `cfg_attr(P, attributes)` for
// one left to its predicate `P`: the meta of the attribute, without its `#[..]`, which the
// compiler then applies as any `cfg_attr`. Not for a condition that fails.
proc_macro::TokenStream cfg_attr_meta(Condition&& condition, proc_macro::TokenStream&& attributes);

// A selector attribute named `name`: the item behind the allow prefix when the selector
// `name(args)` (or bare `name` for empty `args`) holds, else nothing; left to a `cfg`
// predicate, the item behind the allow prefix and `#[cfg(P)]`. The item is never read.
Result<proc_macro::TokenStream> selector_attribute(std::string_view name,
                                                   proc_macro::TokenStream&& args,
                                                   proc_macro::TokenStream&& item);

// `#[allow(clippy::incompatible_msrv)]` in front of the item, whose trees are not read.
proc_macro::TokenStream allow_incompatible_msrv(proc_macro::TokenStream&& item);

// The `attr` macro once its arguments are parsed.
Result<proc_macro::TokenStream> try_attr(attr::Args&& args, proc_macro::TokenStream&& item);

}  // namespace epochsentry::expand
