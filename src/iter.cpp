#include "iter.hpp"

#include <utility>

namespace epochsentry {

using proc_macro::TokenStream;
using proc_macro::TokenTree;

Cursor::Cursor(TokenStream stream) { stack_.push_back(std::move(stream).into_iter()); }

std::optional<TokenTree> Cursor::next() {
  if (lookahead_) return std::exchange(lookahead_, std::nullopt);
  // An explicit stack rather than recursion, so invisible groups nest to any depth.
  while (!stack_.empty()) {
    std::optional<TokenTree> tree = stack_.back().next();
    if (!tree) {
      stack_.pop_back();
    } else if (tree->is_invisible_group()) {
      stack_.push_back(std::move(*tree->group()).take_stream().into_iter());
    } else {
      return tree;
    }
  }
  return std::nullopt;
}

const TokenTree* Cursor::peek() {
  if (!lookahead_) lookahead_ = next();
  return lookahead_ ? &*lookahead_ : nullptr;
}

}  // namespace epochsentry
