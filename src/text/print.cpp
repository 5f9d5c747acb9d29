/*
 * Writes tokens back as text, with one space between neighbours unless the left one is joint
 * punctuation. `print_stream` walks a level and `print_tree` writes each tree, calling back into
 * `print_stream` for a group's contents, so both append to one shared string. Invisible groups
 * appear between the same `«` and `»` that the lexer reads.
 */
#include "print.hpp"

namespace epochsentry::text {

using proc_macro::Delimiter;
using proc_macro::Spacing;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

namespace {

std::pair<const char*, const char*> delimiters(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return {"(", ")"};
    case Delimiter::Brace: return {"{", "}"};
    case Delimiter::Bracket: return {"[", "]"};
    case Delimiter::None: return {"\u00ab", "\u00bb"};
  }
  return {"", ""};
}

void print_tree(const TokenTree& tree, std::string& out);

// Reads a copy, so that foreign pieces are fetched without consuming the stream.
void print_stream(const TokenStream& stream, std::string& out) {
  TokenStream::IntoIter trees = TokenStream(stream).into_iter();
  // True at first so that no level starts with a space.
  bool glue = true;
  while (std::optional<TokenTree> tree = trees.next()) {
    if (!glue) out += ' ';
    print_tree(*tree, out);
    // The joint `=` of `=>` keeps the `>` against it, while `f(x)` prints as `f (x)`.
    glue = tree->punct() != nullptr && tree->punct()->spacing() == Spacing::Joint;
  }
}

void print_tree(const TokenTree& tree, std::string& out) {
  if (const auto* group = tree.group()) {
    const auto [open, close] = delimiters(group->delimiter());
    out += open;
    print_stream(group->stream(), out);
    out += close;
  } else if (const auto* ident = tree.ident()) {
    out += ident->text();
  } else if (const auto* punct = tree.punct()) {
    out += punct->as_char();
  } else {
    out += tree.literal()->text();
  }
}

}  // namespace

std::string print(const TokenStream& stream) {
  std::string out;
  print_stream(stream, out);
  return out;
}

std::string print(const TokenTree& tree) {
  std::string out;
  print_tree(tree, out);
  return out;
}

}  // namespace epochsentry::text
