// The reading of a release or a date inside a selector's parentheses, where every fault
// earns the argument's one message: the first fault sticks, the reads after it take
// nothing, and the reader is asked once, at the end, whether it failed.
#pragma once

#include <cstdint>
#include <string_view>

#include "iter.hpp"

namespace epochsentry::argument {

class Reader {
 public:
  explicit Reader(Cursor& cursor) : cursor_(cursor) {}

  // The text of the next token, which must be a literal whose text outlives it: one handed
  // over or lexed, as every argument's is. A literal the library made owns its text, which
  // would go with the token; being quoted, it is no release or date, so it fails here as
  // every reader of the text would fail it.
  std::string_view literal();
  // Takes the next token, which must be the punctuation `ch`.
  void punct(char ch);
  // Takes the punctuation `ch` if it is next; whether it did.
  bool optional_punct(char ch);
  // What follows `prefix` in `text`, which must start with it.
  std::string_view after(std::string_view prefix, std::string_view text);
  // `text` by the decimal rule, a number of at most `max`.
  std::uint16_t number(std::string_view text, std::uint16_t max);

  bool failed() const { return failed_; }

 private:
  Cursor& cursor_;
  bool failed_ = false;
};

}  // namespace epochsentry::argument
