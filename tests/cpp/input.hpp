// Test input: source text lexed into a cursor, with errors located in that text (message,
// and the text under the begin and the end span) so that tables read like the compiler's
// report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error.hpp"
#include "iter.hpp"
#include "located.hpp"
#include "result.hpp"
#include "text/lex.hpp"
#include "text/print.hpp"

namespace epochsentry {

class Input {
 public:
  explicit Input(std::string_view source)
      : source_(source), lexed_(text::lex_ok(source_)), cursor_(std::move(lexed_.stream)) {}
  // The tokens view the text kept here, which must not move.
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  Cursor& cursor() { return cursor_; }
  std::string text(proc_macro::Span span) const { return lexed_.map.text(span); }
  Located locate(const Error& error) const {
    return {error.message(), text(error.begin()), text(error.end())};
  }
  // The located error of a failed result, or nothing when it succeeded.
  template <typename T>
  std::optional<Located> error_of(Result<T>& result) const {
    if (result) return std::nullopt;
    return locate(std::move(result).error());
  }
  // Drains the cursor: what the code under test left unread, printed.
  std::string rest() {
    proc_macro::TokenStream rest;
    rest.extend_from(cursor_);
    return text::print(rest);
  }

 private:
  const std::string source_;
  text::Lexed lexed_;
  Cursor cursor_;
};

}  // namespace epochsentry
