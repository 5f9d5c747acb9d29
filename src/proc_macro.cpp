#include "proc_macro.hpp"

#include <new>

namespace epochsentry::proc_macro {

namespace {

// The room a stream built piece by piece starts with: it grows to a few pieces, and grown
// one by one from nothing, it would move every piece at each step. A function item's top
// level with `const` inserted is nine pieces or more.
constexpr std::size_t FEW_PIECES = 16;

}  // namespace

void internal_error(std::string_view message) { throw InternalError{String(message)}; }

TokenStream::TokenStream(TokenTree tree) { push(std::move(tree)); }

TokenStream::TokenStream(Text text) {
  if (text.source.empty()) return;
  // Made text begins an output that trees and streams follow.
  pieces_.reserve(FEW_PIECES);
  pieces_.emplace_back(text);
}

namespace {

// Whether a foreign stream holds nothing, asked of its source once if it did not say.
bool holds_nothing(Foreign& stream) {
  if (!stream.known) {
    stream.empty = stream.source->is_empty(stream.handle);
    stream.known = true;
  }
  return stream.empty;
}

}  // namespace

bool Source::is_empty(std::uint32_t handle) const {
  internal_error("a token source did not say whether stream " + String::decimal(handle) +
                 " is empty");
}

bool TokenStream::is_empty() const {
  // Empty texts and foreign streams known to be empty are never stored; one found to be
  // empty is dropped, so that reading it fetches nothing.
  if (whole_.source != nullptr) {
    if (!holds_nothing(whole_)) return false;
    whole_.source = nullptr;
    return true;
  }
  for (Piece& piece : pieces_) {
    if (piece.kind_ != Piece::Kind::Foreign || !holds_nothing(piece.foreign_)) return false;
  }
  return true;
}

std::optional<String> TokenStream::to_string() const {
  if (whole_.source == nullptr && pieces_.empty()) return String();
  const Foreign* stream = lone_foreign();
  if (stream == nullptr) return std::nullopt;
  return stream->source->to_string(stream->handle);
}

const Foreign* TokenStream::lone_foreign() const {
  if (whole_.source != nullptr) return &whole_;
  return pieces_.size() == 1 ? pieces_[0].foreign() : nullptr;
}

const Sequence<TokenStream::Piece>& TokenStream::pieces() const {
  spill();
  return pieces_;
}

void TokenStream::spill() const {
  if (whole_.source == nullptr) return;
  pieces_.emplace_back(whole_);
  whole_.source = nullptr;
}

void TokenStream::push(TokenTree&& tree) {
  spill();
  if (pieces_.capacity() == 0) pieces_.reserve(FEW_PIECES);
  pieces_.emplace_back(std::move(tree));
}

void TokenStream::extend(TokenStream other) {
  if (is_empty()) {
    *this = std::move(other);
    return;
  }
  spill();
  if (other.whole_.source != nullptr) {
    pieces_.emplace_back(other.whole_);
    return;
  }
  pieces_.reserve(pieces_.size() + other.pieces_.size());
  for (Piece& piece : other.pieces_) pieces_.push_back(std::move(piece));
}

TokenStream::IntoIter TokenStream::into_iter() && { return IntoIter(std::move(*this)); }

TokenStream::Piece::Piece(const Piece& other) : kind_(other.kind_) {
  switch (kind_) {
    case Kind::Tree: new (&tree_) TokenTree(other.tree_); break;
    case Kind::Foreign: foreign_ = other.foreign_; break;
    case Kind::Text: text_ = other.text_; break;
  }
}

TokenStream::Piece::Piece(Piece&& other) noexcept : kind_(other.kind_) { take(std::move(other)); }

TokenStream::Piece& TokenStream::Piece::operator=(Piece other) noexcept {
  if (kind_ == Kind::Tree) tree_.~TokenTree();
  kind_ = other.kind_;
  take(std::move(other));
  return *this;
}

TokenStream::Piece::~Piece() {
  if (kind_ == Kind::Tree) tree_.~TokenTree();
}

// Moves what `other` holds, of the kind already set here, into the empty union.
void TokenStream::Piece::take(Piece&& other) noexcept {
  switch (kind_) {
    case Kind::Tree: new (&tree_) TokenTree(std::move(other.tree_)); break;
    case Kind::Foreign: foreign_ = other.foreign_; break;
    case Kind::Text: text_ = other.text_; break;
  }
}

namespace {

constexpr std::string_view OPENING = "([{";
constexpr std::string_view CLOSING = ")]}";
constexpr Delimiter DELIMITERS[] = {Delimiter::Parenthesis, Delimiter::Bracket, Delimiter::Brace};

[[noreturn]] void unlexable(std::string_view source) {
  internal_error("the core wrote text it cannot lex: " + String(source));
}

// Where the group opened at `open` closes: at the first closing delimiter that brings the
// depth back to zero, which must be of the group's kind.
std::size_t closing_of(std::string_view source, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < source.size(); ++i) {
    if (OPENING.find(source[i]) != std::string_view::npos) {
      ++depth;
      continue;
    }
    const std::size_t kind = CLOSING.find(source[i]);
    if (kind == std::string_view::npos || --depth > 0) continue;
    if (kind == OPENING.find(source[open])) return i;
    break;
  }
  unlexable(source);
}

// The top-level trees of a text; each group keeps its contents as text, lexed when read.
Sequence<TokenTree> lex_level(std::string_view source) {
  Sequence<TokenTree> trees;
  std::size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    const std::size_t next = i + 1;
    if (c == ' ') {
      i = next;
    } else if (is_ident_start(c)) {
      std::size_t end = next;
      while (end < source.size() && is_ident_continue(source[end])) ++end;
      trees.emplace_back(Ident(source.substr(i, end - i), Span::call_site()));
      i = end;
    } else if (is_punct_char(c)) {
      const bool joint = next < source.size() && is_punct_char(source[next]);
      trees.emplace_back(Punct(c, joint ? Spacing::Joint : Spacing::Alone));
      i = next;
    } else if (const std::size_t kind = OPENING.find(c); kind != std::string_view::npos) {
      const std::size_t close = closing_of(source, i);
      trees.emplace_back(
          Group(DELIMITERS[kind], TokenStream(Text{source.substr(next, close - next)})));
      i = close + 1;
    } else {
      unlexable(source);
    }
  }
  return trees;
}

}  // namespace

TokenStream::IntoIter::IntoIter(TokenStream&& stream)
    : whole_(stream.whole_), pieces_(std::move(stream.pieces_)) {
  stream.whole_.source = nullptr;
}

TokenStream::IntoIter::IntoIter(const TokenStream& stream)
    : whole_(stream.whole_), pieces_(stream.pieces_) {}

std::optional<TokenTree> TokenStream::IntoIter::next() {
  if (peek() == nullptr) return std::nullopt;
  return std::move(advance());
}

TokenTree& TokenStream::IntoIter::advance() {
  if (fetched_tree_ < fetched_.size()) return fetched_[fetched_tree_++];
  if (piece_ == pieces_.size() || pieces_[piece_].kind_ != Piece::Kind::Tree) {
    internal_error("a tree passed over that was not shown");
  }
  return pieces_[piece_++].tree_;
}

TokenTree* TokenStream::IntoIter::peek() {
  while (fetched_tree_ == fetched_.size()) {
    if (whole_.source != nullptr) {
      fetched_ = whole_.source->fetch(whole_.handle);
      fetched_tree_ = 0;
      whole_.source = nullptr;
      continue;
    }
    if (piece_ == pieces_.size()) return nullptr;
    Piece& piece = pieces_[piece_];
    if (piece.kind_ == Piece::Kind::Tree) return &piece.tree_;
    if (piece.kind_ == Piece::Kind::Foreign && piece.foreign_.known && piece.foreign_.empty) {
      ++piece_;
      continue;
    }
    fetched_ = piece.kind_ == Piece::Kind::Foreign
                   ? piece.foreign_.source->fetch(piece.foreign_.handle)
                   : lex_level(piece.text_.source);
    fetched_tree_ = 0;
    ++piece_;
  }
  return &fetched_[fetched_tree_];
}

Group::Group(Delimiter delimiter, TokenStream stream)
    : delimiter_(delimiter), stream_(std::move(stream)), span_(Span::call_site()) {}

Group::Group(Delimiter delimiter, TokenStream stream, Span span, Origin origin)
    : delimiter_(delimiter), stream_(std::move(stream)), span_(span), origin_(origin) {}

void Group::set_span(Span span) {
  span_ = span;
  origin_ = 0;
}

Punct::Punct(char ch, Spacing spacing) : ch_(ch), spacing_(spacing), span_(Span::call_site()) {}

Punct::Punct(char ch, Spacing spacing, Span span, Origin origin)
    : ch_(ch), spacing_(spacing), span_(span), origin_(origin) {}

void Punct::set_span(Span span) {
  span_ = span;
  origin_ = 0;
}

namespace {

// The text a string literal with this value is written as, the way the compiler writes
// it: quotes, backslashes and control characters escaped, everything else as it is.
String quoted(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  String text = "\"";
  for (char c : value) {
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\0': text += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          text += "\\u{";
          text += hex[(c >> 4) & 0xf];
          text += hex[c & 0xf];
          text += '}';
        } else {
          text += c;
        }
    }
  }
  text += '"';
  return text;
}

}  // namespace

Literal Literal::string(std::string_view value) {
  Literal literal(std::string_view(), Span::call_site());
  literal.made_ = quoted(value);
  literal.quoted_size_ = literal.made_.size();
  literal.made_ += value;
  return literal;
}

void Literal::set_span(Span span) {
  span_ = span;
  origin_ = 0;
}

bool TokenTree::is_ident(std::string_view text) const {
  const Ident* i = ident();
  return i != nullptr && i->text() == text;
}

TokenTree::TokenTree(const TokenTree& other) : kind_(other.kind_) {
  switch (kind_) {
    case Kind::Group: new (&group_) Group(other.group_); break;
    case Kind::Ident: new (&ident_) Ident(other.ident_); break;
    case Kind::Punct: new (&punct_) Punct(other.punct_); break;
    case Kind::Literal: new (&literal_) Literal(other.literal_); break;
  }
}

TokenTree& TokenTree::operator=(TokenTree other) noexcept {
  release();
  kind_ = other.kind_;
  take(std::move(other));
  return *this;
}

// Moves the token of `other`, of the kind already set here, into the empty union.
void TokenTree::take(TokenTree&& other) noexcept {
  switch (kind_) {
    case Kind::Group: new (&group_) Group(std::move(other.group_)); break;
    case Kind::Ident: new (&ident_) Ident(std::move(other.ident_)); break;
    case Kind::Punct: new (&punct_) Punct(other.punct_); break;
    case Kind::Literal: new (&literal_) Literal(std::move(other.literal_)); break;
  }
}

void TokenTree::release() noexcept {
  switch (kind_) {
    case Kind::Group: group_.~Group(); break;
    case Kind::Ident: ident_.~Ident(); break;
    case Kind::Punct: punct_.~Punct(); break;
    case Kind::Literal: literal_.~Literal(); break;
  }
}

Span TokenTree::span() const {
  switch (kind_) {
    case Kind::Group: return group_.span();
    case Kind::Ident: return ident_.span();
    case Kind::Punct: return punct_.span();
    case Kind::Literal: return literal_.span();
  }
  internal_error("a token of no kind");
}

Origin TokenTree::origin() const {
  switch (kind_) {
    case Kind::Group: return group_.origin();
    case Kind::Ident: return ident_.origin();
    case Kind::Punct: return punct_.origin();
    case Kind::Literal: return literal_.origin();
  }
  internal_error("a token of no kind");
}

}  // namespace epochsentry::proc_macro
