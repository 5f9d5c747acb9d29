// Rust-like source text to tokens, for tests, fuzzing and benchmarks: what the compiler
// would hand a macro, with spans that remember the text they cover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proc_macro.hpp"

namespace epochsentry::text {

// Resolves the spans that `lex` made to the source text they cover.
class SourceMap {
 public:
  // The covered text; "<call site>" for the call-site span.
  std::string text(proc_macro::Span span) const;

 private:
  friend class Lexer;

  std::string source_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;  // byte ranges, by span id - 1
};

struct Lexed {
  proc_macro::TokenStream stream;
  SourceMap map;
};

// Tokens as the compiler splits them (`1.31.2` is `1.31` `.` `2`; `///` comments become
// `#[doc = "..."]`). `«` and `»` write an invisible group. Nothing on malformed text:
// an unclosed or mismatched delimiter, an unterminated literal, a stray character, or
// nesting deeper than `MAX_NESTING`. The identifiers and literals view `source`, as the
// compiler's hold their text, so it must outlive them.
std::optional<Lexed> lex(std::string_view source);

// Lexes text that a test knows to be well formed.
Lexed lex_ok(std::string_view source);

constexpr int MAX_NESTING = 10000;

}  // namespace epochsentry::text
