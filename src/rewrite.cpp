#include "rewrite.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "attr.hpp"
#include "condition.hpp"
#include "error.hpp"
#include "expand.hpp"
#include "expr.hpp"
#include "iter.hpp"
#include "result.hpp"
#include "version.hpp"

namespace epochsentry::rewrite {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

namespace {

// A copy of the trees with every invisible group dissolved into its contents, as the
// compiler reads an attribute's path through them; nothing when there is none.
std::optional<Sequence<TokenTree>> dissolved(const Sequence<TokenTree>& trees) {
  bool invisible = false;
  for (const TokenTree& tree : trees) invisible = invisible || tree.is_invisible_group();
  if (!invisible) return std::nullopt;
  TokenStream stream;
  for (const TokenTree& tree : trees) stream.push(TokenTree(tree));
  Cursor cursor(std::move(stream));
  Sequence<TokenTree> flat;
  while (std::optional<TokenTree> tree = cursor.next()) flat.push_back(std::move(*tree));
  return flat;
}

// A library attribute as written inside its brackets: the name after `epochsentry::`, and
// the parenthesized group after it when there is one. Both are the compiler's own trees,
// so that a selector's errors point into the user's attribute.
struct Call {
  TokenTree name;
  std::optional<TokenTree> args;
};

// `::` at `at`, its first colon joined to the second.
bool path_separator_at(const Sequence<TokenTree>& trees, std::size_t at) {
  return at + 1 < trees.size() && trees[at].is_punct(':') &&
         trees[at].punct()->spacing() == Spacing::Joint && trees[at + 1].is_punct(':');
}

// The library's attribute names that mean something away from an item: the selector
// attributes and `attr`.
bool is_rewritten_name(const TokenTree& tree) {
  const Ident* ident = tree.ident();
  if (ident == nullptr) return false;
  for (std::string_view keyword : expr::KEYWORDS) {
    if (ident->text() == keyword) return true;
  }
  return ident->text() == "attr";
}

// `epochsentry::NAME`, `epochsentry::NAME(..)` or either behind `::`, copied from the
// brackets' contents, which stay to be walked should the attribute be another's; nothing for
// any other attribute.
std::optional<Call> library_call(const Sequence<TokenTree>& contents) {
  const std::optional<Sequence<TokenTree>> flat = dissolved(contents);
  const Sequence<TokenTree>& trees = flat ? *flat : contents;
  const std::size_t crate = path_separator_at(trees, 0) ? 2 : 0;
  const std::size_t name = crate + 3;
  if (name >= trees.size() || !trees[crate].is_ident(LIBRARY) ||
      !path_separator_at(trees, crate + 1) || !is_rewritten_name(trees[name])) {
    return {};
  }
  const bool args = name + 1 < trees.size() && trees[name + 1].is_group(Delimiter::Parenthesis);
  if (name + (args ? 2 : 1) != trees.size()) return {};
  Call call{trees[name], std::nullopt};
  if (args) call.args = trees[name + 1];
  return call;
}

// `attr(SEL, const)`, told by the `const` right after the first comma at the top level: it
// stays for the `attr` macro, which the compiler runs on the function it stands on.
bool is_const_form(const Group& args) {
  Cursor cursor{TokenStream(args.stream())};
  while (std::optional<TokenTree> tree = cursor.next()) {
    if (tree->is_punct(',')) {
      const TokenTree* then = cursor.peek();
      return then != nullptr && then->is_ident("const");
    }
  }
  return false;
}

Rewrite foreign() { return {Rewrite::Kind::Foreign, {}, false, std::nullopt}; }
Rewrite kept() { return {Rewrite::Kind::Kept, {}, true, std::nullopt}; }
Rewrite removed() { return {Rewrite::Kind::Removed, {}, false, std::nullopt}; }
Rewrite failed(Error error) { return {Rewrite::Kind::Failed, {}, false, std::move(error)}; }
Rewrite replaced(TokenStream meta, bool kept) {
  return {Rewrite::Kind::Replaced, std::move(meta), kept, std::nullopt};
}

// An error the core reports at the call site, which for an attribute inside the item is the
// `nested` attribute, is moved to the attribute it concerns.
Error located(Error error, Span brackets) {
  if (error.begin() != Span::call_site()) return error;
  return Error::at(brackets, error.message());
}

// A node behind a selector that does not fail is kept, or left to a `cfg` predicate, and
// so earns the allow prefix.
Rewrite selector(Call call, Span brackets) {
  TokenStream stream(std::move(call.name));
  if (call.args) stream.push(std::move(*call.args));
  Result<Condition> condition = expand::selector_condition(std::move(stream));
  if (!condition) return failed(located(std::move(condition).error(), brackets));
  switch (condition->kind) {
    case Condition::Kind::Holds: return kept();
    case Condition::Kind::Fails: return replaced(TokenStream::from_literal("cfg(any())"), false);
    case Condition::Kind::Predicate: break;
  }
  return replaced(condition::call("cfg", std::move(condition->predicate)), true);
}

Rewrite attribute_of(Call call, Span brackets) {
  TokenStream args;
  if (call.args) {
    Group group = std::move(*call.args->group());
    if (is_const_form(group)) return foreign();
    args = std::move(group).take_stream();
  }
  Result<attr::Args> parsed = attr::parse(std::move(args));
  if (!parsed) return failed(located(std::move(parsed).error(), brackets));
  Condition condition = condition::decide(std::move(parsed->condition), BUILD_VERSION);
  if (condition.kind == Condition::Kind::Fails) return removed();
  return replaced(
      expand::cfg_attr_meta(std::move(condition), std::move(parsed->then).take_tokens()), true);
}

}  // namespace

Rewrite attribute(const Sequence<TokenTree>& contents, Span brackets) {
  std::optional<Call> call = library_call(contents);
  if (!call) return foreign();
  if (call->name.is_ident("attr")) return attribute_of(std::move(*call), brackets);
  return selector(std::move(*call), brackets);
}

}  // namespace epochsentry::rewrite
