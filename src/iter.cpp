/*
 * Reads tokens in order: `peek()` does all the entering and leaving of invisible groups, and
 * `next()` takes the token it has shown.
 */
#include "iter.hpp"

#include <utility>

namespace epochsentry {

using proc_macro::TokenStream;
using proc_macro::TokenTree;

Cursor::Cursor(TokenStream&& stream) : level_(std::move(stream)) {}

Cursor::Cursor(const TokenStream& stream) : level_(stream) {}

std::optional<TokenTree> Cursor::next() {
  if (peek() == nullptr) return std::nullopt;
  return std::move(level_.advance());
}

const TokenTree* Cursor::peek() {
  // An explicit stack rather than recursion, so invisible groups nest to any depth.
  while (true) {
    TokenTree* tree = level_.peek();
    if (tree != nullptr && tree->is_invisible_group()) {
      TokenStream contents = std::move(*tree->group()).take_stream();
      // The group is passed over before its level is put aside, so that coming back to that level
      // resumes behind the group.
      level_.advance();
      outer_.push_back(std::move(level_));
      level_ = std::move(contents).into_iter();
    } else if (tree != nullptr || outer_.empty()) {
      return tree;
    } else {
      level_ = std::move(outer_.back());
      outer_.pop_back();
    }
  }
}

}  // namespace epochsentry
