/*
 * Breaks a token stream into numbered levels and hands them out on request, as the `Source` behind
 * foreign streams. `foreign` stores every level up front; reading the stream it returns comes back
 * through `fetch`, which logs the handle. `to_string` prints with `printing_` set, so the log
 * stays as it was.
 */
#include "held.hpp"

#include <utility>

#include "print.hpp"

namespace epochsentry::text {

using proc_macro::Group;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

TokenStream HeldStreams::foreign(TokenStream stream) { return held(store(std::move(stream))); }

Sequence<TokenTree> HeldStreams::fetch(std::uint32_t handle) const {
  if (!printing_) fetched_.push_back(handle);
  return streams_.at(handle - 1);
}

std::optional<String> HeldStreams::to_string(std::uint32_t handle) const {
  // Reset however the print ends.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{printing_};
  printing_ = true;
  return String(print(held(handle)));
}

const Sequence<TokenTree>& HeldStreams::trees(std::uint32_t handle) const {
  return streams_.at(handle - 1);
}

bool HeldStreams::contents_fetched(const Group& group) const {
  for (const TokenStream::Piece& piece : group.stream().pieces()) {
    const proc_macro::Foreign* contents = piece.foreign();
    if (contents == nullptr) continue;
    for (std::uint32_t fetched : fetched_) {
      if (fetched == contents->handle) return true;
    }
  }
  return false;
}

std::uint32_t HeldStreams::store(TokenStream stream) {
  // The slot is taken before the contents recurse, so an outer level has the lower handle: for `a
  // (b)` the whole is 1 and `b` is 2.
  streams_.emplace_back();
  const auto handle = static_cast<std::uint32_t>(streams_.size());
  Sequence<TokenTree> trees;
  TokenStream::IntoIter iter = std::move(stream).into_iter();
  while (std::optional<TokenTree> tree = iter.next()) {
    if (Group* group = tree->group()) {
      TokenStream contents = held(store(std::move(*group).take_stream()));
      trees.emplace_back(
          Group(group->delimiter(), std::move(contents), group->span(), group->origin()));
    } else {
      trees.push_back(std::move(*tree));
    }
  }
  // Indexed afresh, since the nested calls may have grown `streams_` and moved its elements.
  streams_[handle - 1] = std::move(trees);
  return handle;
}

TokenStream HeldStreams::held(std::uint32_t handle) const {
  return TokenStream::foreign({this, handle, streams_[handle - 1].empty()});
}

}  // namespace epochsentry::text
