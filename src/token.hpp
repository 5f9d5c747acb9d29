// Expectations on single tokens, each with its fixed message and position.
#pragma once

#include <optional>
#include <string_view>

#include "iter.hpp"
#include "result.hpp"

namespace epochsentry::token {

// A parenthesized group after the keyword `introducer`.
Result<proc_macro::Group> parse_paren(const proc_macro::Ident& introducer, IterImpl& cursor);
Status parse_punct(IterImpl& cursor, char ch);
Result<proc_macro::Literal> parse_literal(IterImpl& cursor);
bool parse_optional_punct(IterImpl& cursor, char ch);
std::optional<proc_macro::Span> parse_optional_keyword(IterImpl& cursor, std::string_view keyword);
Status parse_end(IterImpl& cursor);

}  // namespace epochsentry::token
