// Tokens back to text, for tests: single spaces between tokens, joint punctuation glued
// to what follows, groups without inner padding, invisible groups as `«`..`»`.
#pragma once

#include <string>

#include "proc_macro.hpp"

namespace epochsentry::text {

std::string print(const proc_macro::TokenStream& stream);
std::string print(const proc_macro::TokenTree& tree);

}  // namespace epochsentry::text
