#include "nested.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "attr.hpp"
#include "condition.hpp"
#include "error.hpp"
#include "expand.hpp"
#include "expr.hpp"
#include "iter.hpp"
#include "result.hpp"
#include "version.hpp"

namespace epochsentry::nested {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// The name by which every attribute rewritten here is written.
constexpr std::string_view LIBRARY = "epochsentry";

std::string depth_message() {
  return "attribute nested deeper than " + std::to_string(MAX_DEPTH) + " levels in the item";
}

namespace {

// A library attribute as written inside its brackets: the name after `epochsentry::`, and
// the parenthesized group after it when there is one. Both are the compiler's own trees,
// so that a selector's errors point into the user's attribute.
struct Call {
  TokenTree name;
  std::optional<TokenTree> args;
};

bool take_punct(Cursor& cursor, char ch) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr || !tree->is_punct(ch)) return false;
  cursor.next();
  return true;
}

// `::`, its first colon joined to the second.
bool take_path_separator(Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr || !tree->is_punct(':') || tree->punct()->spacing() != Spacing::Joint) {
    return false;
  }
  cursor.next();
  return take_punct(cursor, ':');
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

// `epochsentry::NAME`, `epochsentry::NAME(..)` or either behind `::`, read from a copy of
// the brackets' contents; nothing for any other attribute. Invisible groups dissolve, as
// the compiler reads an attribute's path through them.
std::optional<Call> library_call(const Group& brackets) {
  Cursor cursor{TokenStream(brackets.stream())};
  const TokenTree* first = cursor.peek();
  if (first != nullptr && first->is_punct(':') && !take_path_separator(cursor)) return {};
  const TokenTree* crate = cursor.peek();
  if (crate == nullptr || !crate->is_ident(LIBRARY)) return {};
  cursor.next();
  if (!take_path_separator(cursor)) return {};
  const TokenTree* name = cursor.peek();
  if (name == nullptr || !is_rewritten_name(*name)) return {};
  Call call{*cursor.next(), std::nullopt};
  const TokenTree* args = cursor.peek();
  if (args != nullptr && args->is_group(Delimiter::Parenthesis)) call.args = cursor.next();
  if (cursor.peek() != nullptr) return {};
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

// What becomes of one attribute.
struct Rewrite {
  enum class Kind : std::uint8_t { Foreign, Replaced, Removed, Failed };
  Kind kind;
  // For `Replaced`, the meta of the attribute put in its place, and whether the node may be
  // kept, which earns it the allow prefix.
  TokenStream meta;
  bool kept = false;
  // For `Failed`.
  std::optional<Error> error;
};

Rewrite foreign() { return {Rewrite::Kind::Foreign, {}, false, std::nullopt}; }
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

// `name(predicate)`.
TokenStream applied(TokenStream name, TokenStream predicate) {
  name.push(Group(Delimiter::Parenthesis, std::move(predicate)));
  return name;
}

// A node behind a selector that does not fail is kept, or left to a `cfg` predicate, and
// so earns the allow prefix.
Rewrite selector(Call call, Span brackets) {
  TokenStream stream(std::move(call.name));
  if (call.args) stream.push(std::move(*call.args));
  Result<Condition> condition = expand::selector_condition(std::move(stream));
  if (!condition) return failed(located(std::move(condition).error(), brackets));
  switch (condition->kind) {
    case Condition::Kind::Holds: return replaced(TokenStream::from_literal("cfg(all())"), true);
    case Condition::Kind::Fails: return replaced(TokenStream::from_literal("cfg(any())"), false);
    case Condition::Kind::Predicate: break;
  }
  return replaced(applied(TokenStream::from_literal("cfg"), std::move(condition->predicate)), true);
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

Rewrite rewrite_of(const Group& brackets) {
  std::optional<Call> call = library_call(brackets);
  if (!call) return foreign();
  if (call->name.is_ident("attr")) return attribute_of(std::move(*call), brackets.span());
  return selector(std::move(*call), brackets.span());
}

// One group of the item being walked, and what it becomes.
struct Level {
  Level(TokenStream stream, std::optional<Group> group)
      : trees(std::move(stream).into_iter()), original(std::move(group)) {}

  // The next tree, from the trees looked ahead at first.
  std::optional<TokenTree> next() {
    if (ahead_at < ahead.size()) return std::move(ahead[ahead_at++]);
    ahead.clear();
    ahead_at = 0;
    return trees.next();
  }
  // The tree `n` places after the next one, left in place; nullptr past the end.
  const TokenTree* peek(std::size_t n) {
    while (ahead.size() - ahead_at <= n) {
      std::optional<TokenTree> tree = trees.next();
      if (!tree) return nullptr;
      ahead.push_back(std::move(*tree));
    }
    return &ahead[ahead_at + n];
  }

  TokenStream::IntoIter trees;
  std::vector<TokenTree> ahead;
  std::size_t ahead_at = 0;
  TokenStream out;
  // The group itself, which goes back as it came while nothing in it changes; none for
  // the item's own level.
  std::optional<Group> original;
  bool changed = false;
  // A `#`, and a `!` after it, that may begin an attribute.
  std::optional<Punct> hash;
  std::optional<Punct> bang;
};

// Whether the node after an attribute, behind any further outer attributes, is a macro
// call, `path!(..)`, `path![..]` or `path!{..}`: the compiler warns of a lint attribute
// there as unused. A `macro_rules!` definition takes one.
bool before_macro_call(Level& level) {
  std::size_t at = 0;
  while (level.peek(at) != nullptr && level.peek(at)->is_punct('#') &&
         level.peek(at + 1) != nullptr && level.peek(at + 1)->is_group(Delimiter::Bracket)) {
    at += 2;
  }
  bool named = false;
  for (const TokenTree* tree = level.peek(at); tree != nullptr; tree = level.peek(++at)) {
    if (tree->ident() != nullptr) {
      named = true;
    } else if (tree->is_punct('!')) {
      const TokenTree* after = level.peek(at + 1);
      return named && after != nullptr && after->group() != nullptr;
    } else if (!tree->is_punct(':')) {
      return false;
    }
  }
  return false;
}

class Walk {
 public:
  explicit Walk(TokenStream item) { levels_.emplace_back(std::move(item), std::nullopt); }

  // The item rewritten, behind a `compile_error!` for each error found on the way.
  TokenStream run() && {
    for (;;) {
      Level& level = levels_.back();
      std::optional<TokenTree> tree = level.next();
      if (tree) {
        step(std::move(*tree));
        continue;
      }
      flush(level);
      if (levels_.size() == 1) break;
      leave();
    }
    TokenStream out;
    for (Error& error : errors_) out.extend(std::move(error).into_compile_error());
    out.extend(std::move(levels_.front().out));
    return out;
  }

  void report(Error error) { errors_.push_back(std::move(error)); }

 private:
  void step(TokenTree tree) {
    Level& level = levels_.back();
    if (level.hash) {
      if (!level.bang && tree.is_punct('!')) {
        level.bang = *tree.punct();
        return;
      }
      if (tree.is_group(Delimiter::Bracket) && attribute(tree)) return;
      flush(level);
    }
    if (tree.is_punct('#')) {
      level.hash = *tree.punct();
    } else if (tree.group() != nullptr) {
      enter(std::move(tree));
    } else {
      level.out.push(std::move(tree));
    }
  }

  // Rewrites the attribute whose brackets these are, behind the pending `#` (and `!`);
  // false when it is not the library's and is to be walked as any group.
  bool attribute(const TokenTree& brackets) {
    Rewrite rewrite = rewrite_of(*brackets.group());
    if (rewrite.kind == Rewrite::Kind::Foreign) return false;
    Level& level = levels_.back();
    // The item's own level is no group.
    if (levels_.size() - 1 > static_cast<std::size_t>(MAX_DEPTH)) {
      report(Error::at(brackets.span(), depth_message()));
      return false;
    }
    if (rewrite.kind == Rewrite::Kind::Failed) report(std::move(*rewrite.error));
    if (rewrite.kind == Rewrite::Kind::Replaced) {
      std::vector<TokenStream> metas;
      metas.push_back(std::move(rewrite.meta));
      if (rewrite.kept && !before_macro_call(level)) {
        metas.push_back(TokenStream::from_literal("allow(clippy::incompatible_msrv)"));
      }
      put(level, std::move(metas), brackets);
    }
    level.hash.reset();
    level.bang.reset();
    level.changed = true;
    return true;
  }

  // The attributes with these metas in place of one, the first behind the user's own `#`
  // (and `!`), so that an inner attribute stays inner. What is made has the span of the
  // replaced brackets, so that what the compiler says of an attribute points at the user's;
  // what the library writes inside them is text for the compiler to lex.
  static void put(Level& level, std::vector<TokenStream> metas, const TokenTree& brackets) {
    const Span span = brackets.span();
    const bool inner = level.bang.has_value();
    for (TokenStream& meta : metas) {
      const Spacing spacing = inner ? Spacing::Joint : Spacing::Alone;
      level.out.push(level.hash ? TokenTree(*level.hash) : Punct('#', spacing, span, 0));
      level.hash.reset();
      if (inner) {
        level.out.push(level.bang ? TokenTree(*level.bang) : Punct('!', Spacing::Alone, span, 0));
      }
      level.bang.reset();
      level.out.push(Group(Delimiter::Bracket, std::move(meta), span, 0));
    }
  }

  static void flush(Level& level) {
    if (level.hash) level.out.push(*level.hash);
    if (level.bang) level.out.push(*level.bang);
    level.hash.reset();
    level.bang.reset();
  }

  void enter(TokenTree tree) {
    Group& group = *tree.group();
    TokenStream contents = group.stream();
    levels_.emplace_back(std::move(contents), std::move(group));
  }

  // Ends the innermost level: its group goes to the level around it as it came, or made
  // anew with its span when something in it changed.
  void leave() {
    Level done = std::move(levels_.back());
    levels_.pop_back();
    Level& outer = levels_.back();
    if (!done.changed) {
      outer.out.push(std::move(*done.original));
      return;
    }
    const Group& group = *done.original;
    outer.out.push(Group(group.delimiter(), std::move(done.out), group.span(), 0));
    outer.changed = true;
  }

  std::vector<Level> levels_;
  std::vector<Error> errors_;
};

// Whether the item may hold an attribute to rewrite, from its text as the compiler prints
// it: each names the library by an identifier, which the compiler prints as written (a raw
// one with its `r#`), inside the invisible groups of `macro_rules!` fragments too. The name
// in a literal or a doc comment only costs the walk, as does an item with no such text.
bool may_name_library(const TokenStream& item) {
  const std::optional<std::string> text = item.to_string();
  return !text || text->find(LIBRARY) != std::string::npos;
}

}  // namespace

TokenStream expand(TokenStream args, TokenStream item) {
  // Most items hold nothing to rewrite: such an item goes back as it came, never fetched.
  if (args.is_empty() && !may_name_library(item)) return item;
  Walk walk(std::move(item));
  TokenStream::IntoIter given = std::move(args).into_iter();
  if (std::optional<TokenTree> first = given.next()) {
    Span last = first->span();
    while (std::optional<TokenTree> tree = given.next()) last = tree->span();
    walk.report(Error::spanning(first->span(), last, "unexpected argument: `nested` takes none"));
  }
  return std::move(walk).run();
}

}  // namespace epochsentry::nested
