// Expectations on single tokens, each with its fixed message and position.
#pragma once

#include <optional>
#include <string_view>

#include "iter.hpp"
#include "result.hpp"

namespace epochsentry::token {

// A parenthesized group after the keyword `introducer`, left in the cursor as its next token:
// read where it stands, it is taken by the caller's next step, without being moved out first.
Result<const proc_macro::Group*> parse_paren(const proc_macro::Ident& introducer, Cursor& cursor);
Status parse_punct(Cursor& cursor, char ch);
bool parse_optional_punct(Cursor& cursor, char ch);
std::optional<proc_macro::Span> parse_optional_keyword(Cursor& cursor, std::string_view keyword);
Status parse_end(Cursor& cursor);

}  // namespace epochsentry::token
