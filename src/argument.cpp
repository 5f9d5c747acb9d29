/*
 * Reads an argument in steps that share a cursor and a failure flag: `literal` gives a token's
 * text, `after` strips its prefix and `number` turns digits into a value. Since an empty text or a
 * 0 may come from a failure, `failed()` must be asked before the results are used.
 */
#include "argument.hpp"

#include <cstring>
#include <optional>

#include "decimal.hpp"
#include "token.hpp"

namespace epochsentry::argument {

using proc_macro::TokenTree;

std::string_view Reader::literal() {
  if (failed_) return {};
  const TokenTree* tree = cursor_.peek();
  const proc_macro::Literal* literal = tree != nullptr ? cursor_.skip().literal() : nullptr;
  failed_ = literal == nullptr || literal->string_value();
  return failed_ ? std::string_view() : literal->text();
}

void Reader::punct(char ch) {
  if (failed_) return;
  const TokenTree* tree = cursor_.peek();
  failed_ = tree == nullptr || !cursor_.skip().is_punct(ch);
}

// An absent `ch` is no fault and leaves the flag as it was.
bool Reader::optional_punct(char ch) {
  return !failed_ && token::parse_optional_punct(cursor_, ch);
}

std::string_view Reader::after(std::string_view prefix, std::string_view text) {
  // The bytes compared by the C library: unoptimised, `substr` and `!=` are a few calls each.
  if (failed_ || text.size() < prefix.size() ||
      std::memcmp(text.data(), prefix.data(), prefix.size()) != 0) {
    failed_ = true;
    return {};
  }
  return text.substr(prefix.size());
}

std::uint16_t Reader::number(std::string_view text, std::uint16_t max) {
  if (failed_) return 0;
  const std::optional<std::uint16_t> value = decimal::parse(text, max);
  failed_ = !value;
  return value.value_or(0);
}

}  // namespace epochsentry::argument
