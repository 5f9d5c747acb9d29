// A fuzz input as one invocation of an attribute macro: the bytes before the first NUL are
// the arguments, the rest is the item. Both are lexed as one text, so that no span of the
// arguments is also a span of the item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "proc_macro.hpp"
#include "text/lex.hpp"

namespace epochsentry::fuzz {

// The tokens view the text kept here, which a move leaves where it is.
struct Invocation {
  std::unique_ptr<const std::string> text;
  proc_macro::TokenStream args;
  proc_macro::TokenStream item;
  std::set<std::uint32_t> spans;  // of every input token
};

std::optional<Invocation> invocation(const std::uint8_t* data, std::size_t size);

// The item as the compiler hands it over, still held by this source; it counts fetches.
class ForeignItem final : public proc_macro::Source {
 public:
  explicit ForeignItem(const proc_macro::TokenStream& item);

  proc_macro::TokenStream stream() const;
  Sequence<proc_macro::TokenTree> fetch(std::uint32_t handle) const override;
  // The output is `before` trees made here followed by the item's stream itself.
  bool ends_output(const proc_macro::TokenStream& output, std::size_t before) const;

  mutable int fetched = 0;

 private:
  std::vector<proc_macro::TokenTree> trees_;
};

}  // namespace epochsentry::fuzz
