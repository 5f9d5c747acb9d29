/*
 * Recognises the token shapes of a macro's output and takes out the part that varies: a message,
 * an attribute's arguments or a predicate. The optional results are empty for another shape, so a
 * caller can try one shape after another, while `require` states what must hold once a shape is
 * settled. Fixed parts are compared with lexed text without regard to spans, so `made_here` has to
 * check those separately. `cfg_decision` has no such way out: it is for outputs already known to
 * be no error.
 */
#include "shapes.hpp"

#include "check.hpp"
#include "text/lex.hpp"

namespace epochsentry::fuzz {

using proc_macro::Delimiter;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenTree;

namespace {

// The call site is accepted besides the input's spans, for errors that point at no token in
// particular.
bool from_input(Span span, const std::set<std::uint32_t>& input_spans) {
  return span == Span::call_site() || input_spans.count(span.id) != 0;
}

// The trees that `text` lexes to, for comparison with `Spans::Ignored`.
Trees lexed(std::string_view text) { return trees(text::lex_ok(text).stream); }

}  // namespace

std::optional<std::string> compile_error_message(const Trees& output,
                                                 const std::set<std::uint32_t>& input_spans) {
  // The size is tested first because the indexing after it relies on it. Up to the message a
  // mismatch means another shape; from there on it is a fault.
  if (output.size() != 3 || !output[0].is_ident("compile_error") || !output[1].is_punct('!') ||
      !output[2].is_group(Delimiter::Brace)) {
    return std::nullopt;
  }
  const Trees inner = trees(output[2].group()->stream());
  // Only a literal made by `Literal::string` knows its value; the input's never do.
  if (inner.size() != 1 || inner[0].literal() == nullptr || !inner[0].literal()->string_value()) {
    return std::nullopt;
  }
  const std::string message(*inner[0].literal()->string_value());
  const auto seen = [&] { return message + "\n" + show(output); };
  require(is_message(message), "an error carries one of the library's messages", seen);
  require(output[1].punct()->spacing() == Spacing::Alone, "the `!` of `compile_error!` is alone",
          seen);
  require(output[0].span() == output[1].span() && output[2].span() == inner[0].span(),
          "`compile_error` and `!` share the begin span, the braces and message the end span",
          seen);
  // Two spans are enough here: the requirement above has made the other two equal to them.
  require(from_input(output[0].span(), input_spans) && from_input(output[2].span(), input_spans),
          "an error points at input tokens or at the call site", seen);
  // Origins are checked by themselves because these tokens may carry input spans, which
  // `made_here` would reject.
  for (const TokenTree& tree : {output[0], output[1], output[2], inner[0]}) {
    require(tree.origin() == 0, "the tokens of an error are made here", seen);
  }
  return message;
}

bool has_allow_prefix(const Trees& output) {
  static const Trees prefix = lexed("#[allow(clippy::incompatible_msrv)]");
  if (output.size() < ALLOW_PREFIX_TREES) return false;
  // `#` and the bracket group are the only top-level trees of the prefix. The lint's path lies
  // inside the group, where both `same` and `made_here` descend.
  for (std::size_t i = 0; i < ALLOW_PREFIX_TREES; ++i) {
    if (!same(output[i], prefix[i], Spans::Ignored) || !made_here(output[i])) return false;
  }
  return true;
}

std::optional<Trees> attribute_arguments(const Trees& output, std::size_t at,
                                         std::string_view name) {
  // Both trees must exist before they are indexed: with `at` 2 the output needs at least 4. The
  // groups have only their own span and origin checked, since `made_here` would descend into them
  // and reject arguments that come from the input.
  if (output.size() < at + 2 || !output[at].is_punct('#') || !made_here(output[at]) ||
      output[at].punct()->spacing() != Spacing::Alone ||
      !output[at + 1].is_group(Delimiter::Bracket) || output[at + 1].span() != Span::call_site() ||
      output[at + 1].origin() != 0) {
    return std::nullopt;
  }
  const Trees attribute = trees(output[at + 1].group()->stream());
  // Exactly a name and its parentheses: `#[cfg]` has one tree and `#[a::cfg(x)]` has five, so both
  // give nothing.
  if (attribute.size() != 2 || !attribute[0].is_ident(name) || !made_here(attribute[0]) ||
      !attribute[1].is_group(Delimiter::Parenthesis) || attribute[1].span() != Span::call_site() ||
      attribute[1].origin() != 0) {
    return std::nullopt;
  }
  return trees(attribute[1].group()->stream());
}

std::optional<Trees> cfg_attr_attributes(const Trees& output, std::size_t at) {
  static const Trees condition = lexed("all(),");
  std::optional<Trees> inner = attribute_arguments(output, at, "cfg_attr");
  // `all(),` is three trees: the name, the empty parentheses and the comma. With `all(), inline`
  // one tree is left after the erase; with `all(),` alone the result is an empty list, which
  // differs from nothing.
  if (!inner || inner->size() < condition.size()) return std::nullopt;
  for (std::size_t i = 0; i < condition.size(); ++i) {
    if (!same((*inner)[i], condition[i], Spans::Ignored) || !made_here((*inner)[i])) {
      return std::nullopt;
    }
  }
  inner->erase(inner->begin(), inner->begin() + condition.size());
  return inner;
}

namespace {

// The trees from `at` on are `text`'s, made here.
bool made_as(const Trees& trees, std::size_t at, const Trees& text) {
  // More trees may follow the text, so a caller that allows none must check the total size itself.
  if (trees.size() < at + text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!same(trees[at + i], text[i], Spans::Ignored) || !made_here(trees[at + i])) return false;
  }
  return true;
}

void require_own_or_made(const Trees& predicate, const std::set<std::uint32_t>& input_spans) {
  // The spans are gathered at every depth, so an operand nested in `not(any(...))` is checked too.
  // Id 0 passes without being in the input's set.
  for (std::uint32_t span : spans_of(stream(predicate))) {
    require(span == 0 || input_spans.count(span) != 0,
            "a predicate is the input's own tokens and the library's `not`, `any` and `all`",
            [&] { return show(predicate); });
  }
}

}  // namespace

Decision cfg_decision(const Trees& output, const std::set<std::uint32_t>& input_spans) {
  static const Trees outer = lexed("const V: bool = false;");
  static const Trees inner = lexed("const V: bool = true; V");
  const auto seen = [&] { return show(output); };
  if (output.size() == 1 && made_here(output[0]) && output[0].is_ident("true")) {
    return {Decision::Kind::Holds, {}};
  }
  if (output.size() == 1 && made_here(output[0]) && output[0].is_ident("false")) {
    return {Decision::Kind::Fails, {}};
  }
  require(output.size() == 1 && output[0].is_group(Delimiter::Brace) &&
              output[0].span() == Span::call_site() && output[0].origin() == 0,
          "`cfg!` gives `true`, `false`, one block or an error alone", seen);
  const Trees block = trees(output[0].group()->stream());
  // The outer constant is 7 trees, so the block must have 8, the last being the inner block. The
  // size test also keeps `back()` off an empty list.
  require(block.size() == outer.size() + 1 && made_as(block, 0, outer) &&
              block.back().is_group(Delimiter::Brace) && block.back().span() == Span::call_site() &&
              block.back().origin() == 0,
          "the block of `cfg!` holds `V`, false, and a block that may shadow it", seen);
  const Trees shadowing = trees(block.back().group()->stream());
  std::optional<Trees> predicate = attribute_arguments(shadowing, 0, "cfg");
  // The 2 trees of the attribute and the 8 of `inner` make exactly 10, which leaves no room for
  // others. Where P fails, `#[cfg(P)]` removes the inner constant and the final `V` names the
  // outer one, false; where P holds, the inner one shadows it and the block is true.
  require(predicate && shadowing.size() == 2 + inner.size() && made_as(shadowing, 2, inner),
          "the inner block of `cfg!` holds `V`, true, behind `#[cfg(P)]`", seen);
  require(!predicate->empty(), "a predicate is never empty", seen);
  require_own_or_made(*predicate, input_spans);
  return {Decision::Kind::Predicate, std::move(*predicate)};
}

// Only the name and the parentheses are new; the operand's trees are copied in. For `not` and the
// operand `a` this gives `not(a)`.
Trees wrapped(const char* name, const Trees& operand) {
  return {proc_macro::Ident(name, Span::call_site()),
          proc_macro::Group(Delimiter::Parenthesis, stream(operand))};
}

bool is_message(std::string_view message) {
  // Emptiness is tested first because `front` and `back` need a character. `expected a date`
  // passes, `Expected a date` and `expected a date.` do not.
  return !message.empty() && message.front() >= 'a' && message.front() <= 'z' &&
         message.back() != '.';
}

}  // namespace epochsentry::fuzz
