/*
 * Splits fuzz bytes at the first NUL, lexes both halves as one text and gives them back as two
 * token streams, or nothing when the text does not lex. The item can then be wrapped in a source
 * that copies its trees out on each fetch and counts the fetches. That same source later tells by
 * identity whether an output ends in the very stream it gave out, and not in a copy of its trees.
 */
#include "invocation.hpp"

#include "tokens.hpp"

namespace epochsentry::fuzz {

using proc_macro::Foreign;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

std::optional<Invocation> invocation(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view args = bytes.substr(0, nul);
  // Without a NUL the whole input is the arguments and the item is empty. The bytes `a`, NUL, `b`
  // become the text `(a) b`.
  const std::string_view item = nul == std::string_view::npos ? "" : bytes.substr(nul + 1);
  auto text =
      std::make_unique<const std::string>("(" + std::string(args) + ") " + std::string(item));
  std::optional<text::Lexed> lexed = text::lex(*text);
  if (!lexed) return std::nullopt;
  Invocation out;
  out.text = std::move(text);
  // Has to come before the next line, which moves the stream away.
  out.spans = spans_of(lexed->stream);
  TokenStream::IntoIter trees = std::move(lexed->stream).into_iter();
  // The text starts with `(`: a text that lexes starts with that group.
  out.args = std::move(*trees.next()->group()).take_stream();
  out.item.extend_from(trees);
  return out;
}

ForeignItem::ForeignItem(const TokenStream& item) : trees_(trees(item)) {}

TokenStream ForeignItem::stream() const {
  return TokenStream::foreign(Foreign{this, 0, trees_.empty()});
}

Sequence<TokenTree> ForeignItem::fetch(std::uint32_t) const {
  ++fetched;
  Sequence<TokenTree> trees;
  trees.reserve(trees_.size());
  for (const TokenTree& tree : trees_) trees.push_back(tree);
  return trees;
}

bool ForeignItem::ends_output(const TokenStream& output, std::size_t before) const {
  const Sequence<TokenStream::Piece>& pieces = output.pieces();
  std::size_t end = pieces.size();
  // An empty item need not show up in the output, so every piece then counts towards `before`.
  if (!trees_.empty()) {
    const Foreign* item = end == 0 ? nullptr : pieces.back().foreign();
    if (item == nullptr || item->source != this || item->handle != 0) return false;
    --end;
  }
  // What comes before is made here: trees, and texts counted by the trees they lex into.
  std::size_t made = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (pieces[i].tree() != nullptr) {
      ++made;
    } else if (const proc_macro::Text* text = pieces[i].text()) {
      // A text piece counts by its top-level trees: `a b` adds 2, `(a b)` adds 1.
      made += trees(TokenStream(*text)).size();
    } else {
      return false;
    }
  }
  return made == before;
}

}  // namespace epochsentry::fuzz
