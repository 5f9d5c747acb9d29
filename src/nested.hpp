// `#[epochsentry::nested]`: the library's own attributes inside an item, on fields,
// variants, match arms, statements, parameters and wherever else the compiler runs no
// attribute macro, rewritten into the `cfg` and `cfg_attr` that it applies there itself.
#pragma once

#include "owned.hpp"
#include "proc_macro.hpp"

namespace epochsentry::nested {

// Attributes are rewritten inside at most this many of the item's groups; the groups around a
// rewritten attribute are made anew, and what is made is written out and released level by
// level on the machine stack. The compiler itself fails on input a few thousand groups deep.
constexpr int MAX_DEPTH = 256;

// "attribute nested deeper than 256 levels in the item".
String depth_message();

// The item with every `#[epochsentry::NAME(..)]` and `#[::epochsentry::NAME(..)]` inside it
// rewritten: a selector attribute that holds into the allow prefix (`#[cfg(all())]` before a
// macro call, which takes no lint attribute), one that fails into `#[cfg(any())]`, and one
// left to a `cfg` predicate into `#[cfg(P)]` and the allow prefix; `attr(SEL, ATTRS)` into
// `#[cfg_attr(all(), ATTRS)]`, nothing, or `#[cfg_attr(P, ATTRS)]`, with the prefix. Each
// malformed attribute is dropped and reported by a `compile_error!` before the item; every
// group that holds nothing to rewrite goes back as the compiler's own tree, and an item whose
// printed text does not name the library goes back unread. `args` must be empty.
proc_macro::TokenStream expand(proc_macro::TokenStream args, proc_macro::TokenStream item);

}  // namespace epochsentry::nested
