// Token helpers for the fuzz targets' checks. They walk streams by themselves, not with
// the core's cursor, so that a check does not lean on the code it checks.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "proc_macro.hpp"

namespace epochsentry::fuzz {

using Trees = std::vector<proc_macro::TokenTree>;

// The top-level trees of the stream; foreign pieces are fetched, the stream is left as it is.
Trees trees(const proc_macro::TokenStream& stream);

// The top-level trees with every invisible group replaced by its contents, to any depth.
Trees dissolved(const proc_macro::TokenStream& stream);

proc_macro::TokenStream stream(const Trees& trees);

enum class Spans { Compared, Ignored };

// Equal kind, text, character, spacing, delimiter and contents; with `Spans::Compared`
// also equal spans and origins, so that a tree equals only itself as the compiler gave it.
bool same(const proc_macro::TokenTree& a, const proc_macro::TokenTree& b,
          Spans spans = Spans::Compared);
bool same(const Trees& a, const Trees& b, Spans spans = Spans::Compared);

// Made by the library: the call-site span and no origin, for the tree and everything in it.
bool made_here(const proc_macro::TokenTree& tree);

// The span of every token in the stream, groups and their contents alike.
std::set<std::uint32_t> spans_of(const proc_macro::TokenStream& stream);

std::string show(const Trees& trees);

}  // namespace epochsentry::fuzz
