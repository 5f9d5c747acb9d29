// The arguments of the `attr` macro: a selector, a comma, and what to apply when the
// selector holds (`const`, or attribute tokens for `cfg_attr`).
#pragma once

#include <cstdint>
#include <utility>

#include "expr.hpp"
#include "proc_macro.hpp"
#include "result.hpp"

namespace epochsentry::attr {

// A tagged struct (ARCHITECTURE.md, "Sum types").
class Then {
 public:
  enum class Kind : std::uint8_t { Const, Attributes };

  // The function is made `const`; `keyword` is the span of `const` in the arguments.
  static Then make_const(proc_macro::Span keyword) { return Then(Kind::Const, keyword, {}); }
  // Attributes for `cfg_attr`, as the cursor yields them; never empty.
  static Then attributes(proc_macro::TokenStream tokens) {
    return Then(Kind::Attributes, proc_macro::Span::call_site(), std::move(tokens));
  }

  Kind kind() const { return kind_; }
  // The span of `const`; meaningful only for `Const`.
  proc_macro::Span keyword() const { return keyword_; }
  // The attribute tokens; empty for `Const`.
  const proc_macro::TokenStream& tokens() const { return tokens_; }
  proc_macro::TokenStream take_tokens() && { return std::move(tokens_); }

 private:
  Then(Kind kind, proc_macro::Span keyword, proc_macro::TokenStream tokens)
      : kind_(kind), keyword_(keyword), tokens_(std::move(tokens)) {}

  Kind kind_;
  proc_macro::Span keyword_;
  proc_macro::TokenStream tokens_;
};

struct Args {
  Expr condition;
  Then then;
};

// Only the `const` form is looked into; attribute tokens are left to the compiler.
Result<Args> parse(proc_macro::TokenStream&& args);

}  // namespace epochsentry::attr
