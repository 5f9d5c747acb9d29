/*
 * Resolves token streams into flat lists of trees and compares, searches or copies them. Whatever
 * reads a stream goes through `Level`, and the helpers that look inside groups build another
 * `Level` for each nested stream. A `Level` points into the stream it was built from, which must
 * therefore outlive it, while the `Trees` handed out hold copies.
 */
#include "tokens.hpp"

#include <optional>

#include "text/print.hpp"

namespace epochsentry::fuzz {

using proc_macro::Foreign;
using proc_macro::Group;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

namespace {

// The top-level trees of a stream without copying them, so that walking nested groups
// costs their size and not their size times their depth. Foreign pieces are fetched, texts
// lexed.
class Level {
 public:
  explicit Level(const TokenStream& stream) {
    // The fetched trees stay where they are, pointed at.
    fetched_.reserve(stream.pieces().size());
    for (const TokenStream::Piece& piece : stream.pieces()) {
      if (const TokenTree* tree = piece.tree()) {
        trees_.push_back(tree);
        continue;
      }
      // At most one list is added per piece, so the room reserved above is enough and no list
      // moves while `trees_` points into it.
      for (const TokenTree& tree : fetched_.emplace_back(read(piece))) trees_.push_back(&tree);
    }
  }

  std::vector<const TokenTree*>::const_iterator begin() const { return trees_.begin(); }
  std::vector<const TokenTree*>::const_iterator end() const { return trees_.end(); }
  std::size_t size() const { return trees_.size(); }
  const TokenTree& operator[](std::size_t i) const { return *trees_[i]; }

 private:
  // The trees of a piece that is no tree: a foreign stream fetched, or a text lexed.
  static Sequence<TokenTree> read(const TokenStream::Piece& piece) {
    // Each `Level` built on a stream fetches its foreign pieces again, which shows in a source
    // that counts fetches.
    if (const Foreign* foreign = piece.foreign()) return foreign->source->fetch(foreign->handle);
    Sequence<TokenTree> trees;
    // `into_iter` consumes its stream, so the text is first copied into one made for this.
    TokenStream::IntoIter lexed = TokenStream(*piece.text()).into_iter();
    while (std::optional<TokenTree> tree = lexed.next()) trees.push_back(std::move(*tree));
    return trees;
  }

  // Each level's trees stay where they were read as the list grows.
  std::vector<Sequence<TokenTree>> fetched_;
  std::vector<const TokenTree*> trees_;
};

void dissolve_into(const TokenStream& stream, Trees& out) {
  for (const TokenTree* tree : Level(stream)) {
    // Contents take the place of their invisible group, in order: `a`, an invisible group of `b
    // c`, then `d` gives `a b c d`. A visible group is kept whole, with any invisible groups
    // inside it.
    if (tree->is_invisible_group()) {
      dissolve_into(tree->group()->stream(), out);
    } else {
      out.push_back(*tree);
    }
  }
}

bool same_streams(const TokenStream& a, const TokenStream& b, Spans spans) {
  const Level left(a);
  const Level right(b);
  // Sizes are compared after pieces are resolved, so one text `a b` can equal two separate trees.
  // The test also keeps the index within `right`.
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!same(left[i], right[i], spans)) return false;
  }
  return true;
}

void collect_spans(const TokenStream& stream, std::set<std::uint32_t>& out) {
  for (const TokenTree* tree : Level(stream)) {
    out.insert(tree->span().id);
    if (const Group* group = tree->group()) collect_spans(group->stream(), out);
  }
}

}  // namespace

Trees trees(const TokenStream& stream) {
  Trees out;
  for (const TokenTree* tree : Level(stream)) out.push_back(*tree);
  return out;
}

Trees dissolved(const TokenStream& stream) {
  Trees out;
  dissolve_into(stream, out);
  return out;
}

TokenStream stream(const Trees& trees) {
  TokenStream out;
  for (const TokenTree& tree : trees) out.push(TokenTree(tree));
  return out;
}

bool same(const TokenTree& a, const TokenTree& b, Spans spans) {
  // Must come first: the branches below look only at what `a` is and then dereference the same
  // accessor of `b`.
  if (a.kind() != b.kind()) return false;
  if (spans == Spans::Compared && (a.span() != b.span() || a.origin() != b.origin())) return false;
  if (const Group* group = a.group()) {
    return group->delimiter() == b.group()->delimiter() &&
           same_streams(group->stream(), b.group()->stream(), spans);
  }
  if (a.ident()) return a.ident()->text() == b.ident()->text();
  if (a.punct()) {
    return a.punct()->as_char() == b.punct()->as_char() &&
           a.punct()->spacing() == b.punct()->spacing();
  }
  // The string value counts as well as the text, so a literal that knows its value differs from
  // one with the same text that does not.
  return a.literal()->text() == b.literal()->text() &&
         a.literal()->string_value() == b.literal()->string_value();
}

bool same(const Trees& a, const Trees& b, Spans spans) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i], spans)) return false;
  }
  return true;
}

// One input token at any depth makes the whole tree fail: `not(a)` with `a` from the input is not
// made here. An empty group passes on its own span and origin.
bool made_here(const TokenTree& tree) {
  if (tree.span() != Span::call_site() || tree.origin() != 0) return false;
  const Group* group = tree.group();
  if (group == nullptr) return true;
  for (const TokenTree* inner : Level(group->stream())) {
    if (!made_here(*inner)) return false;
  }
  return true;
}

std::set<std::uint32_t> spans_of(const TokenStream& stream) {
  std::set<std::uint32_t> out;
  collect_spans(stream, out);
  return out;
}

std::string show(const Trees& trees) { return text::print(stream(trees)); }

}  // namespace epochsentry::fuzz
