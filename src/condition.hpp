// A selector decided as far as this compiler decides it: the version and channel leaves
// are evaluated, and what is left for the compiler is one `cfg` predicate.
#pragma once

#include <cstdint>
#include <string_view>

#include "expr.hpp"
#include "proc_macro.hpp"
#include "version.hpp"

namespace epochsentry {

struct Condition {
  enum class Kind : std::uint8_t { Holds, Fails, Predicate };

  Kind kind;
  // For `Predicate`, the predicate `P` that decides the rest, as `#[cfg(P)]` takes it;
  // empty otherwise.
  proc_macro::TokenStream predicate;
};

namespace condition {

// Decides every version and channel leaf for `version` and simplifies: `all` with a leaf
// that fails fails, `any` with one that holds holds, `not` flips. The `cfg` leaves left
// undecided keep the `not`, `any` and `all` around them, an `any` or `all` of one leaf
// becoming that leaf; a tree without a `cfg` leaf is decided by `Expr::eval` alone.
Condition decide(Expr&& selector, const Version& version);

// `name(contents)` at the call site, as predicates and attributes are written: `name` is a
// string literal or a macro's name, which live as long as the program.
proc_macro::TokenStream call(std::string_view name, proc_macro::TokenStream&& contents);

}  // namespace condition
}  // namespace epochsentry
