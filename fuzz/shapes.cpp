#include "shapes.hpp"

#include "check.hpp"
#include "text/lex.hpp"

namespace epochsentry::fuzz {

using proc_macro::Delimiter;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenTree;

namespace {

bool from_input(Span span, const std::set<std::uint32_t>& input_spans) {
  return span == Span::call_site() || input_spans.count(span.id) != 0;
}

// The trees that `text` lexes to, for comparison with `Spans::Ignored`.
Trees lexed(std::string_view text) { return trees(text::lex_ok(text).stream); }

}  // namespace

std::optional<std::string> compile_error_message(const Trees& output,
                                                 const std::set<std::uint32_t>& input_spans) {
  if (output.size() != 3 || !output[0].is_ident("compile_error") || !output[1].is_punct('!') ||
      !output[2].is_group(Delimiter::Brace)) {
    return std::nullopt;
  }
  const Trees inner = trees(output[2].group()->stream());
  // Only a literal made by `Literal::string` knows its value; the input's never do.
  if (inner.size() != 1 || inner[0].literal() == nullptr || !inner[0].literal()->string_value()) {
    return std::nullopt;
  }
  const std::string& message = *inner[0].literal()->string_value();
  const auto seen = [&] { return message + "\n" + show(output); };
  require(is_message(message), "an error carries one of the library's messages", seen);
  require(output[1].punct()->spacing() == Spacing::Alone, "the `!` of `compile_error!` is alone",
          seen);
  require(output[0].span() == output[1].span() && output[2].span() == inner[0].span(),
          "`compile_error` and `!` share the begin span, the braces and message the end span",
          seen);
  require(from_input(output[0].span(), input_spans) && from_input(output[2].span(), input_spans),
          "an error points at input tokens or at the call site", seen);
  for (const TokenTree& tree : {output[0], output[1], output[2], inner[0]}) {
    require(tree.origin() == 0, "the tokens of an error are made here", seen);
  }
  return message;
}

bool has_allow_prefix(const Trees& output) {
  static const Trees prefix = lexed("#[allow(clippy::incompatible_msrv)]");
  if (output.size() < ALLOW_PREFIX_TREES) return false;
  for (std::size_t i = 0; i < ALLOW_PREFIX_TREES; ++i) {
    if (!same(output[i], prefix[i], Spans::Ignored) || !made_here(output[i])) return false;
  }
  return true;
}

std::optional<Trees> cfg_attr_attributes(const Trees& output, std::size_t at) {
  static const Trees head = lexed("cfg_attr");
  static const Trees condition = lexed("all(),");
  if (output.size() < at + 2 || !output[at].is_punct('#') || !made_here(output[at]) ||
      output[at].punct()->spacing() != Spacing::Alone ||
      !output[at + 1].is_group(Delimiter::Bracket) || output[at + 1].span() != Span::call_site() ||
      output[at + 1].origin() != 0) {
    return std::nullopt;
  }
  const Trees attribute = trees(output[at + 1].group()->stream());
  if (attribute.size() != 2 || !same(attribute[0], head[0], Spans::Ignored) ||
      !made_here(attribute[0]) || !attribute[1].is_group(Delimiter::Parenthesis) ||
      attribute[1].span() != Span::call_site() || attribute[1].origin() != 0) {
    return std::nullopt;
  }
  Trees inner = trees(attribute[1].group()->stream());
  if (inner.size() < condition.size()) return std::nullopt;
  for (std::size_t i = 0; i < condition.size(); ++i) {
    if (!same(inner[i], condition[i], Spans::Ignored) || !made_here(inner[i])) return std::nullopt;
  }
  inner.erase(inner.begin(), inner.begin() + condition.size());
  return inner;
}

bool is_message(std::string_view message) {
  return !message.empty() && message.front() >= 'a' && message.front() <= 'z' &&
         message.back() != '.';
}

}  // namespace epochsentry::fuzz
