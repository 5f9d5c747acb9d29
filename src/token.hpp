// Expectations on single tokens, each with its fixed message and position.
#pragma once

#include <optional>
#include <string_view>

#include "iter.hpp"
#include "result.hpp"

namespace epochsentry::token {

// Whether `word` is exactly `keyword`. Unoptimised, `==` on strings is a chain of calls even
// where the lengths differ, as they do for most of the words a keyword is tested against.
inline bool is_word(std::string_view word, std::string_view keyword) {
  return word.size() == keyword.size() && word.compare(keyword) == 0;
}

// A parenthesized group after the keyword `introducer`.
Result<proc_macro::Group> parse_paren(const proc_macro::Ident& introducer, Cursor& cursor);
Status parse_punct(Cursor& cursor, char ch);
bool parse_optional_punct(Cursor& cursor, char ch);
std::optional<proc_macro::Span> parse_optional_keyword(Cursor& cursor, std::string_view keyword);
Status parse_end(Cursor& cursor);

}  // namespace epochsentry::token
