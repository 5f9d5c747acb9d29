#include "iter.hpp"

#include <utility>

namespace epochsentry {

using proc_macro::TokenStream;
using proc_macro::TokenTree;

Cursor::Cursor(TokenStream stream) : level_(std::move(stream).into_iter()) {}

std::optional<TokenTree> Cursor::next() {
  if (lookahead_) return std::exchange(lookahead_, std::nullopt);
  // An explicit stack rather than recursion, so invisible groups nest to any depth.
  while (true) {
    std::optional<TokenTree> tree = level_.next();
    if (tree && tree->is_invisible_group()) {
      outer_.push_back(std::move(level_));
      level_ = std::move(*tree->group()).take_stream().into_iter();
    } else if (tree || outer_.empty()) {
      return tree;
    } else {
      level_ = std::move(outer_.back());
      outer_.pop_back();
    }
  }
}

const TokenTree* Cursor::peek() {
  if (!lookahead_) lookahead_ = next();
  return lookahead_ ? &*lookahead_ : nullptr;
}

}  // namespace epochsentry
