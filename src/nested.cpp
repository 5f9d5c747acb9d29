#include "nested.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "error.hpp"
#include "rewrite.hpp"

namespace epochsentry::nested {

using proc_macro::Delimiter;
using proc_macro::Foreign;
using proc_macro::Group;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;
using rewrite::LIBRARY;
using rewrite::Rewrite;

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
    Rewrite outcome = rewrite::attribute(contents, place.span);
    // The item's own level is no group.
    const bool deep = levels_.size() - 1 > static_cast<std::size_t>(MAX_DEPTH);
    if (outcome.kind != Rewrite::Kind::Foreign && deep)
      report(Error::at(place.span, depth_message()));
    if (outcome.kind == Rewrite::Kind::Foreign || deep) {
      enter(std::move(contents));
      return;
    }
    meet(1);
    const bool lint = outcome.kept && !before_macro_call(level.trees, at + 1);
    level.replace(place.hash, at + 1);
    switch (outcome.kind) {
      case Rewrite::Kind::Kept:
        // A node that stays needs no `cfg(all())` in front of it, only the allow prefix; where
        // no lint attribute may stand, `#[cfg(all())]` still takes the attribute's place, so
        // that the compiler accepts or refuses an attribute there as on every compiler.
        put(level, place, true,
            lint ? TokenStream::from_literal(ALLOW) : TokenStream::from_literal("cfg(all())"));
        break;
      case Rewrite::Kind::Replaced:
        put(level, place, true, std::move(outcome.meta));
        if (lint) {
          put(level, place, false, TokenStream::from_literal(ALLOW));
        }
        break;
      case Rewrite::Kind::Failed: report(std::move(*outcome.error)); break;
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
