// The token cursor: walks one level of a stream, handing out the contents of invisible
// groups in their place, with one token of look-ahead.
#pragma once

#include <optional>

#include "proc_macro.hpp"

namespace epochsentry {

class Cursor {
 public:
  explicit Cursor(proc_macro::TokenStream&& stream);
  // Over a copy of `stream`, as a group's contents are read where the group stands.
  explicit Cursor(const proc_macro::TokenStream& stream);

  std::optional<proc_macro::TokenTree> next();
  // The next token, left in place; nullptr at the end.
  const proc_macro::TokenTree* peek();
  // Passes over the token that `peek()` has just shown, without moving it out: it stays
  // where it is, viewable, until the next `peek()` or `next()`.
  const proc_macro::TokenTree& skip() { return level_.advance(); }

 private:
  // The level being read, held here so that a cursor allocates nothing of its own until
  // it enters an invisible group, and the levels of the invisible groups around it. The
  // next token stays where the level holds it until it is taken.
  proc_macro::TokenStream::IntoIter level_;
  Sequence<proc_macro::TokenStream::IntoIter> outer_;
};

}  // namespace epochsentry
