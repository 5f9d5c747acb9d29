// The error record that carries a message and the source range it concerns from where
// it is found to the macro's entry, and its rendering as a `compile_error!` invocation.
#pragma once

#include <string_view>

#include "owned.hpp"
#include "proc_macro.hpp"

namespace epochsentry {

class Error {
 public:
  // Points at one span.
  static Error at(proc_macro::Span span, String message);
  // Covers the range from `begin` to `end`.
  static Error spanning(proc_macro::Span begin, proc_macro::Span end, String message);
  // Covers the contents of the group: from its first to its last token, or the group
  // itself when it is empty.
  static Error group(proc_macro::Group group, String message);

  std::string_view message() const { return message_.view(); }
  proc_macro::Span begin() const { return begin_; }
  proc_macro::Span end() const { return end_; }

  // `compile_error! { "message" }`, its first two tokens at `begin`, the rest at `end`.
  proc_macro::TokenStream into_compile_error() &&;

 private:
  Error(proc_macro::Span begin, proc_macro::Span end, String message);

  String message_;
  proc_macro::Span begin_;
  proc_macro::Span end_;
};

}  // namespace epochsentry
