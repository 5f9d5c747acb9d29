#include "nested.hpp"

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

namespace epochsentry::nested {

using proc_macro::Delimiter;
using proc_macro::Foreign;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// The name by which every attribute rewritten here is written.
constexpr std::string_view LIBRARY = "epochsentry";
// The allow prefix, on a node that may be kept, for clippy alone: rustc looks up the name
// of a tool lint at every `allow` that names one, which costs a field more than all the
// rest of its rewrite, and the lint is clippy's.
constexpr char ALLOW[] = "cfg_attr(clippy, allow(clippy::incompatible_msrv))";
// How often an item names the library when its text is not known.
constexpr std::size_t NEVER = SIZE_MAX;

String depth_message() {
  return "attribute nested deeper than " + String::decimal(MAX_DEPTH) + " levels in the item";
}

namespace {

// How often the library's name occurs in `text`.
std::size_t occurrences(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find(LIBRARY); at != std::string_view::npos;
       at = text.find(LIBRARY, at + LIBRARY.size())) {
    ++count;
  }
  return count;
}

// The trees of one level of `stream`. A stream that is still wholly the compiler's is
// fetched from its source in one go, so that no tree moves through an iterator on its way
// into the walk.
Sequence<TokenTree> trees_of(const TokenStream& stream) {
  if (const Foreign* foreign = stream.lone_foreign()) {
    return foreign->source->fetch(foreign->handle);
  }
  Sequence<TokenTree> trees;
  TokenStream::IntoIter iter = TokenStream(stream).into_iter();
  while (std::optional<TokenTree> tree = iter.next()) trees.push_back(std::move(*tree));
  return trees;
}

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

// What becomes of one attribute.
struct Rewrite {
  // `Kept`: a selector that holds, whose node stays as it is.
  enum class Kind : std::uint8_t { Foreign, Kept, Replaced, Removed, Failed };
  Kind kind;
  // For `Replaced`, the meta of the attribute put in its place, and whether the node may be
  // kept, which earns it the allow prefix.
  TokenStream meta;
  bool kept = false;
  // For `Failed`.
  std::optional<Error> error;
};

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

// What becomes of the attribute with these brackets and contents.
Rewrite rewrite_of(const Sequence<TokenTree>& contents, Span brackets) {
  std::optional<Call> call = library_call(contents);
  if (!call) return foreign();
  if (call->name.is_ident("attr")) return attribute_of(std::move(*call), brackets);
  return selector(std::move(*call), brackets);
}

// Whether the node after the attribute, from `at` on behind any further outer attributes,
// is a macro call, `path!(..)`, `path![..]` or `path!{..}`: the compiler warns of a lint
// attribute there as unused. A `macro_rules!` definition takes one.
bool before_macro_call(const Sequence<TokenTree>& trees, std::size_t at) {
  while (at + 1 < trees.size() && trees[at].is_punct('#') &&
         trees[at + 1].is_group(Delimiter::Bracket)) {
    at += 2;
  }
  bool named = false;
  for (; at < trees.size(); ++at) {
    const TokenTree& tree = trees[at];
    if (tree.ident() != nullptr) {
      named = true;
    } else if (tree.is_punct('!')) {
      return named && at + 1 < trees.size() && trees[at + 1].group() != nullptr;
    } else if (!tree.is_punct(':')) {
      return false;
    }
  }
  return false;
}

// One group of the item being walked, and what it becomes. Its trees stay where the fetch
// put them until something in it changes: a group with nothing rewritten in it goes back as
// the tree it was, and only a changed level moves its trees into `out`, each once.
struct Level {
  explicit Level(Sequence<TokenTree>&& level) : trees(std::move(level)) {}

  // Moves the trees not yet taken, up to `end`, into `out`, and passes over those up to
  // `resume`, which the caller puts something else in place of.
  void replace(std::size_t end, std::size_t resume) {
    for (; kept < end; ++kept) out.push(std::move(trees[kept]));
    kept = resume;
    changed = true;
  }

  Sequence<TokenTree> trees;
  // The tree to walk next.
  std::size_t next = 0;
  // The trees before this one are in `out`, or replaced there.
  std::size_t kept = 0;
  TokenStream out;
  bool changed = false;
};

// Where an attribute stands: its `#`, whether a `!` follows, and the span of its brackets.
struct Place {
  std::size_t hash;
  bool inner;
  Span span;
};

class Walk {
 public:
  // `mentions` is how often the item names the library, or NEVER when that is not known.
  Walk(const TokenStream& item, std::size_t mentions) : unseen_(mentions) {
    levels_.reserve(8);
    levels_.emplace_back(trees_of(item));
  }

  // The item rewritten, behind a `compile_error!` for each error found on the way.
  TokenStream run() && {
    for (;;) {
      Level& level = levels_.back();
      if (unseen_ != 0 && level.next < level.trees.size()) {
        step(level);
      } else if (levels_.size() > 1) {
        leave();
      } else {
        break;
      }
    }
    Level& item = levels_.front();
    item.replace(item.trees.size(), item.trees.size());
    TokenStream out;
    for (Error& error : errors_) out.extend(std::move(error).into_compile_error());
    out.extend(std::move(item.out));
    return out;
  }

  void report(Error error) { errors_.push_back(std::move(error)); }

 private:
  // Walks the next tree of `level`, the innermost; entering a group ends with `level`. The
  // tree's kind is asked once: every tree of the item comes through here.
  void step(Level& level) {
    const std::size_t at = level.next++;
    const TokenTree& tree = level.trees[at];
    switch (tree.kind()) {
      case TokenTree::Kind::Punct:
        if (tree.punct()->as_char() == '#') hash(level, at);
        return;
      case TokenTree::Kind::Group: return enter(trees_of(tree.group()->stream()));
      case TokenTree::Kind::Ident: return meet_names_in(tree.ident()->text());
      case TokenTree::Kind::Literal: return meet_names_in(tree.literal()->text());
    }
  }

  // The `#` at `at`, which begins an attribute when its brackets follow.
  void hash(Level& level, std::size_t at) {
    const bool inner = at + 1 < level.trees.size() && level.trees[at + 1].is_punct('!');
    const std::size_t brackets = at + (inner ? 2 : 1);
    if (brackets < level.trees.size() && level.trees[brackets].is_group(Delimiter::Bracket)) {
      attribute(level, Place{at, inner, level.trees[brackets].span()});
    }
  }

  void enter(Sequence<TokenTree>&& trees) { levels_.emplace_back(std::move(trees)); }

  // The library named this many times more. Once every name the item's text holds has been
  // met, nothing after it can be an attribute to rewrite.
  void meet(std::size_t names) {
    if (unseen_ != NEVER) unseen_ -= names < unseen_ ? names : unseen_;
  }

  // The names in an identifier's or literal's text; most are shorter than the name, and
  // spare the search.
  void meet_names_in(std::string_view text) {
    if (text.size() >= LIBRARY.size()) meet(occurrences(text));
  }

  // Rewrites the attribute at `place` when it is the library's; any other is walked on,
  // into its brackets, whose contents were fetched to tell. Ends with `level`.
  void attribute(Level& level, const Place& place) {
    const std::size_t at = place.hash + (place.inner ? 2 : 1);
    level.next = at + 1;
    Sequence<TokenTree> contents = trees_of(level.trees[at].group()->stream());
    Rewrite rewrite = rewrite_of(contents, place.span);
    // The item's own level is no group.
    const bool deep = levels_.size() - 1 > static_cast<std::size_t>(MAX_DEPTH);
    if (rewrite.kind != Rewrite::Kind::Foreign && deep)
      report(Error::at(place.span, depth_message()));
    if (rewrite.kind == Rewrite::Kind::Foreign || deep) {
      enter(std::move(contents));
      return;
    }
    meet(1);
    const bool lint = rewrite.kept && !before_macro_call(level.trees, at + 1);
    level.replace(place.hash, at + 1);
    switch (rewrite.kind) {
      case Rewrite::Kind::Kept:
        // A node that stays needs no `cfg(all())` in front of it, only the allow prefix; where
        // no lint attribute may stand, `#[cfg(all())]` still takes the attribute's place, so
        // that the compiler accepts or refuses an attribute there as on every compiler.
        put(level, place, true,
            lint ? TokenStream::from_literal(ALLOW) : TokenStream::from_literal("cfg(all())"));
        break;
      case Rewrite::Kind::Replaced:
        put(level, place, true, std::move(rewrite.meta));
        if (lint) {
          put(level, place, false, TokenStream::from_literal(ALLOW));
        }
        break;
      case Rewrite::Kind::Failed: report(std::move(*rewrite.error)); break;
      case Rewrite::Kind::Removed:
      case Rewrite::Kind::Foreign: break;
    }
  }

  // `#[meta]`, or `#![meta]` in the place of an inner attribute, where the attribute at
  // `place` stood: the `first` behind the user's own `#` (and `!`), any after it made with
  // the span of the replaced brackets, as its brackets are, so that what the compiler says
  // of an attribute points at the user's. What the library writes inside them is text for
  // the compiler to lex.
  static void put(Level& level, const Place& place, bool first, TokenStream meta) {
    const Span span = place.span;
    const Spacing spacing = place.inner ? Spacing::Joint : Spacing::Alone;
    level.out.push(first ? std::move(level.trees[place.hash])
                         : TokenTree(Punct('#', spacing, span, 0)));
    if (place.inner) {
      level.out.push(first ? std::move(level.trees[place.hash + 1])
                           : TokenTree(Punct('!', Spacing::Alone, span, 0)));
    }
    level.out.push(Group(Delimiter::Bracket, std::move(meta), span, 0));
  }

  // Ends the innermost level: its group stays in the level around it as it came, or is made
  // anew with its span when something in it changed.
  void leave() {
    // A level with nothing changed is dropped where it stands, never moved.
    if (!levels_.back().changed) {
      levels_.pop_back();
      return;
    }
    Level done = std::move(levels_.back());
    levels_.pop_back();
    done.replace(done.trees.size(), done.trees.size());
    Level& outer = levels_.back();
    const std::size_t at = outer.next - 1;
    const Group& group = *outer.trees[at].group();
    const Delimiter delimiter = group.delimiter();
    const Span span = group.span();
    outer.replace(at, at + 1);
    outer.out.push(Group(delimiter, std::move(done.out), span, 0));
  }

  Sequence<Level> levels_;
  Sequence<Error> errors_;
  std::size_t unseen_;
};

// How often the item's text, as the compiler prints it, names the library; NEVER when the
// source does not print. Each attribute to rewrite names it by an identifier, which the
// compiler prints as written (a raw one with its `r#`), inside the invisible groups of
// `macro_rules!` fragments too, and prints each token whole, so the walk meets the name in
// the identifiers and literals it reads no more often than the text holds it. The name in
// a literal or a doc comment only costs the walk.
std::size_t mentions_of(const TokenStream& item) {
  const std::optional<String> text = item.to_string();
  return text ? occurrences(*text) : NEVER;
}

}  // namespace

TokenStream expand(TokenStream args, TokenStream item) {
  const std::size_t mentions = args.is_empty() ? mentions_of(item) : NEVER;
  // Most items hold nothing to rewrite: such an item goes back as it came, never fetched.
  if (mentions == 0) return item;
  Walk walk(item, mentions);
  TokenStream::IntoIter given = std::move(args).into_iter();
  if (std::optional<TokenTree> first = given.next()) {
    Span last = first->span();
    while (std::optional<TokenTree> tree = given.next()) last = tree->span();
    walk.report(Error::spanning(first->span(), last, "unexpected argument: `nested` takes none"));
  }
  return std::move(walk).run();
}

}  // namespace epochsentry::nested
