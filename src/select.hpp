// `cfg_select!`: a list of arms, `selector => body` or `_ => body`, and the body of the
// first arm whose selector holds, handed back as the compiler's own tokens.
#pragma once

#include "expr.hpp"
#include "owned.hpp"
#include "proc_macro.hpp"
#include "result.hpp"

namespace epochsentry::select {

struct Arm {
  // For `_`, `all()`: like it, `_` holds on every compiler, and no arm may follow it.
  Expr selector;
  bool wildcard;
  // The trees of an unbraced body, or the contents of a braced one, neither read here.
  proc_macro::TokenStream body;
};

// Reads every arm and parses every selector; a body is read only as far as finding its end
// takes. A braced body is one tree, its contents never fetched. An unbraced body runs to
// the last `,` outside delimiters before the next arm's `=>`, or to the end of the input
// without a final `,`: `=>` never stands outside delimiters in Rust code, so a body may
// hold commas of its own (`|a, b| a + b`, `HashMap<K, V>`). Selectors are read as `cfg!`
// reads its input, with its messages at the same tokens, except that what follows a
// whole selector must be `=>`. The arms are put at the end of `arms`, as far as they read.
Status parse(proc_macro::TokenStream&& input, Sequence<Arm>& arms);

// The body of the first arm that holds for `BUILD_VERSION`; an error naming that version
// when none does.
Result<proc_macro::TokenStream> expand(proc_macro::TokenStream&& input);

}  // namespace epochsentry::select
