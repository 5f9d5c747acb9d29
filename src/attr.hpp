// The arguments of the `attr` macro: a selector, a comma, and what to apply when the
// selector holds (`const`, or attribute tokens for `cfg_attr`).
#pragma once

#include <variant>

#include "expr.hpp"
#include "proc_macro.hpp"
#include "result.hpp"

namespace epochsentry::attr {

class Then {
 public:
  // The function is made `const`; the span is that of `const` in the arguments.
  struct Const {
    proc_macro::Span span;
  };
  // Attributes for `cfg_attr`, as the cursor yields them; never empty.
  struct Attribute {
    proc_macro::TokenStream tokens;
  };
  using Form = std::variant<Const, Attribute>;

  Then(Const form) : form_(form) {}
  Then(Attribute form) : form_(std::move(form)) {}

  const Form& form() const { return form_; }
  Form take_form() && { return std::move(form_); }

 private:
  Form form_;
};

struct Args {
  Expr condition;
  Then then;
};

// Only the `const` form is looked into; attribute tokens are left to the compiler.
Result<Args> parse(proc_macro::TokenStream args);

}  // namespace epochsentry::attr
