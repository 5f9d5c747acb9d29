// The token cursor: walks one level of a stream, handing out the contents of invisible
// groups in their place, with one token of look-ahead.
#pragma once

#include <optional>
#include <vector>

#include "proc_macro.hpp"

namespace epochsentry {

class Cursor {
 public:
  explicit Cursor(proc_macro::TokenStream stream);

  std::optional<proc_macro::TokenTree> next();
  // The next token, left in place; nullptr at the end.
  const proc_macro::TokenTree* peek();

 private:
  std::vector<proc_macro::TokenStream::IntoIter> stack_;
  std::optional<proc_macro::TokenTree> lookahead_;
};

}  // namespace epochsentry
