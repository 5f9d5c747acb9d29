/*
 * Turns text into token trees in one forward pass, with `pos_` as the shared cursor. `run`
 * alternates `skip_trivia` and `token`; `token` picks a reader by the first bytes, and the reader
 * moves `pos_` past what it took and pushes onto the innermost open frame. Opening a delimiter
 * adds a frame, and closing it wraps that frame's stream into a group for the frame below. The
 * const helpers only measure, returning an end offset. A reader that returns false ends the run
 * with nothing.
 */
#include "lex.hpp"

#include <cstring>

namespace epochsentry::text {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::is_punct_char;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;

std::string SourceMap::text(Span span) const {
  // Answered before the lookup, as the call site covers no range.
  if (span == Span::call_site()) return "<call site>";
  const auto& [begin, end] = ranges_.at(span.id - 1);
  return source_.substr(begin, end - begin);
}

namespace {

constexpr std::string_view OPEN_INVISIBLE = "\u00ab";   // «
constexpr std::string_view CLOSE_INVISIBLE = "\u00bb";  // »

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Source text may hold identifiers in any script, as the compiler hands them over; the
// library itself makes only ASCII ones. Any byte of a UTF-8 sequence counts.
bool starts_source_ident(char c) {
  // The cast matters where `char` is signed: bytes from 0x80 up would be negative there and fail
  // the comparison.
  return proc_macro::is_ident_start(c) || static_cast<unsigned char>(c) >= 0x80;
}
bool continues_source_ident(char c) { return starts_source_ident(c) || is_digit(c); }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Reads one level at a time into an explicit stack of open groups, so that deep nesting
// costs heap, not stack.
class Lexer {
 public:
  // The map keeps its own copy of the text, so its spans resolve even after `source` is gone,
  // while the tokens go on viewing `source`.
  explicit Lexer(std::string_view source) : src_(source) { map_.source_ = std::string(source); }

  std::optional<Lexed> run() {
    frames_.push_back(Frame{Delimiter::None, 0, {}});
    while (skip_trivia(), pos_ < src_.size()) {
      if (!token()) return std::nullopt;
    }
    // Only the bottom frame, which collects the top level, may remain; one more means a delimiter
    // was never closed.
    if (frames_.size() != 1) return std::nullopt;
    return Lexed{std::move(frames_.back().stream), std::move(map_)};
  }

 private:
  struct Frame {
    Delimiter delimiter;
    std::size_t open;
    TokenStream stream;
  };

  // Past the end this gives a zero byte, so lookahead needs no bounds checks of its own and loops
  // over digits or hashes stop there.
  char at(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
  bool starts(std::string_view s) const { return src_.substr(pos_, s.size()) == s; }

  Span span(std::size_t begin, std::size_t end) {
    map_.ranges_.emplace_back(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
    return Span{static_cast<std::uint32_t>(map_.ranges_.size())};
  }

  void push(proc_macro::TokenTree tree) { frames_.back().stream.push(std::move(tree)); }

  void skip_trivia() {
    for (;;) {
      // `strchr` also finds the terminating zero of its list, so without the last test a zero byte
      // in the source would pass as whitespace.
      while (pos_ < src_.size() && std::strchr(" \t\r\n", src_[pos_]) && src_[pos_] != '\0') {
        ++pos_;
      }
      if (starts("//") && !doc_comment_ahead()) {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else if (starts("/*")) {
        skip_block_comment();
      } else {
        return;
      }
    }
  }

  // Four slashes make a plain comment again, so `//// x` is skipped while `/// x` is left for
  // `token`.
  bool doc_comment_ahead() const { return (starts("///") && !starts("////")) || starts("//!"); }

  void skip_block_comment() {
    int depth = 0;
    do {
      if (starts("/*")) {
        ++depth;
        pos_ += 2;
      } else if (starts("*/")) {
        --depth;
        pos_ += 2;
      } else {
        ++pos_;
      }
    } while (depth > 0 && pos_ < src_.size());
  }

  bool token() {
    const char c = src_[pos_];
    // `skip_trivia` has already passed plain comments, so slashes found here start a doc comment.
    if (starts("//")) return doc_comment();
    if (starts(OPEN_INVISIBLE)) return open(Delimiter::None, OPEN_INVISIBLE.size());
    if (starts(CLOSE_INVISIBLE)) return close(Delimiter::None, CLOSE_INVISIBLE.size());
    switch (c) {
      case '(': return open(Delimiter::Parenthesis, 1);
      case '[': return open(Delimiter::Bracket, 1);
      case '{': return open(Delimiter::Brace, 1);
      case ')': return close(Delimiter::Parenthesis, 1);
      case ']': return close(Delimiter::Bracket, 1);
      case '}': return close(Delimiter::Brace, 1);
      case '"': return literal(pos_, quoted('"', pos_));
      case '\'': return quote();
      default: break;
    }
    if (is_digit(c)) return literal(pos_, number());
    // Tried before identifiers, since `b"x"` and `r"x"` start with a letter and would otherwise
    // lose their prefix to `ident`.
    if (std::size_t end = prefixed_literal(); end != 0) return literal(pos_, end);
    if (starts_source_ident(c)) return ident();
    if (is_punct_char(c)) return punct();
    return false;
  }

  bool open(Delimiter delimiter, std::size_t width) {
    // The bottom frame counts in the size, so exactly `MAX_NESTING` groups may be open at once and
    // the next is refused.
    if (frames_.size() > static_cast<std::size_t>(MAX_NESTING)) return false;
    frames_.push_back(Frame{delimiter, pos_, {}});
    pos_ += width;
    return true;
  }

  bool close(Delimiter delimiter, std::size_t width) {
    // The bottom frame is itself `Delimiter::None`, so without the size test a stray `»` would
    // match it and pop it.
    if (frames_.size() == 1 || frames_.back().delimiter != delimiter) return false;
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    pos_ += width;
    push(Group(delimiter, std::move(frame.stream), span(frame.open, pos_), 0));
    return true;
  }

  // `///` and `//!` comments reach macros as `#[doc = "..."]` and `#![doc = "..."]`.
  bool doc_comment() {
    const std::size_t begin = pos_;
    const bool inner = starts("//!");
    pos_ += 3;
    const std::size_t text_begin = pos_;
    while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    const Span s = span(begin, pos_);

    Literal text = Literal::string(src_.substr(text_begin, pos_ - text_begin));
    text.set_span(s);
    TokenStream attribute(Ident("doc", s));
    attribute.push(Punct('=', Spacing::Alone, s, 0));
    attribute.push(std::move(text));
    push(Punct('#', Spacing::Alone, s, 0));
    if (inner) push(Punct('!', Spacing::Alone, s, 0));
    push(Group(Delimiter::Bracket, std::move(attribute), s, 0));
    return true;
  }

  bool literal(std::size_t begin, std::size_t end) {
    if (end == 0) return false;
    // A suffix belongs to its literal: for `1u8`, `number` stops after `1` and this extends the
    // end over `u8`, giving one token.
    end = suffix(end);
    pos_ = end;
    push(Literal(src_.substr(begin, end - begin), span(begin, end)));
    return true;
  }

  // `«` and `»` are beyond ASCII like letters, but end a suffix as they end an identifier.
  std::size_t suffix(std::size_t i) const {
    const auto mark = [&](std::size_t j) {
      return src_.substr(j, 2) == OPEN_INVISIBLE || src_.substr(j, 2) == CLOSE_INVISIBLE;
    };
    // The identifier test comes first because it fails at the end of the text, which keeps the
    // `substr` in `mark` within bounds.
    if (!starts_source_ident(at(i)) || mark(i)) return i;
    while (continues_source_ident(at(i)) && !mark(i)) ++i;
    return i;
  }

  // The end of a quoted literal whose opening quote is at `i`, or 0 if it never closes.
  std::size_t quoted(char quote, std::size_t i) const {
    for (++i; i < src_.size(); ++i) {
      // A backslash takes the next byte with it, so the inner quote of `"a\"b"` does not close the
      // literal.
      if (src_[i] == '\\') {
        ++i;
      } else if (src_[i] == quote) {
        return i + 1;
      }
    }
    return 0;
  }

  // `r"…"`, `r#"…"#` and so on, the `r` at `i`; 0 if it is not one or never closes.
  std::size_t raw_string(std::size_t i) const {
    std::size_t hashes = 0;
    for (++i; at(i) == '#'; ++i) ++hashes;
    if (at(i) != '"') return 0;
    // The closing quote needs as many hashes as the opening: in `r#"a"b"#` the terminator is `"#`,
    // so the quote before `b` is content.
    const std::string terminator = "\"" + std::string(hashes, '#');
    const std::size_t close = src_.find(terminator, i + 1);
    return close == std::string_view::npos ? 0 : close + terminator.size();
  }

  // Byte, C and raw strings and byte characters; 0 if none starts here.
  std::size_t prefixed_literal() const {
    std::size_t i = pos_;
    if (at(i) == 'b' || at(i) == 'c') ++i;
    if (at(i) == 'r') {
      std::size_t quote = i + 1;
      while (at(quote) == '#') ++quote;
      return at(quote) == '"' ? raw_string(i) : 0;  // else an identifier, raw ones included
    }
    if (i == pos_) return 0;
    if (at(i) == '"') return quoted('"', i);
    if (at(i) == '\'' && at(pos_) == 'b') return quoted('\'', i);
    return 0;
  }

  // A character literal, or the `'` of a lifetime.
  bool quote() {
    const std::size_t begin = pos_;
    std::size_t i = pos_ + 1;
    if (at(i) == '\\') return literal(begin, quoted('\'', begin));
    // One character may be several bytes, so UTF-8 continuation bytes are counted in. `'é'` has
    // width 2 and closes right after; `'ab` has no quote after `a` and becomes a lifetime.
    std::size_t width = 1;
    while ((static_cast<unsigned char>(at(i + width)) & 0xc0) == 0x80) ++width;
    if (at(i + width) == '\'') return literal(begin, i + width + 1);
    if (!starts_source_ident(at(i))) return false;
    push(Punct('\'', Spacing::Joint, span(begin, begin + 1), 0));
    ++pos_;
    return ident();
  }

  std::size_t number() const {
    std::size_t i = pos_;
    // A zero byte is excluded because `strchr` would find it at the end of `"xob"`.
    const bool radix = at(i) == '0' && std::strchr("xob", at(i + 1)) && at(i + 1) != '\0';
    if (radix) i += 2;
    while (is_digit(at(i)) || at(i) == '_' || (radix && is_hex_digit(at(i)))) ++i;
    if (radix) return i;
    // One fraction at most: `1.31.2` is `1.31`, `.`, `2`; `1..2` and `1.max` keep the `.`
    // for what follows.
    if (at(i) == '.' && at(i + 1) != '.' && !starts_source_ident(at(i + 1))) {
      ++i;
      while (is_digit(at(i)) || at(i) == '_') ++i;
    }
    // The exponent is taken only if a digit follows the optional sign: `1e-5` is read whole, while
    // in `1em` the number ends at `1` and `em` is left to `suffix`.
    const bool sign = at(i + 1) == '+' || at(i + 1) == '-';
    if ((at(i) == 'e' || at(i) == 'E') && is_digit(at(i + 1 + sign))) {
      i += 1 + sign;
      while (is_digit(at(i)) || at(i) == '_') ++i;
    }
    return i;
  }

  bool ident() {
    const std::size_t begin = pos_;
    // The `r#` of a raw identifier stays in its text, so `r#type` is one token.
    if (starts("r#") && starts_source_ident(at(pos_ + 2))) pos_ += 2;
    // The invisible-group marks consist of bytes that count as identifier characters, so they must
    // be tested for or `a«` would swallow the opening.
    while (continues_source_ident(at(pos_)) && !starts(OPEN_INVISIBLE) &&
           !starts(CLOSE_INVISIBLE)) {
      ++pos_;
    }
    push(Ident(src_.substr(begin, pos_ - begin), span(begin, pos_)));
    return true;
  }

  bool punct() {
    const char c = src_[pos_];
    // Judged by the very next byte: in `a => b` the `=` is joint because `>` touches it, and the
    // `>` before the space is alone.
    const Spacing spacing = is_punct_char(at(pos_ + 1)) ? Spacing::Joint : Spacing::Alone;
    push(Punct(c, spacing, span(pos_, pos_ + 1), 0));
    ++pos_;
    return true;
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  std::vector<Frame> frames_;
  SourceMap map_;
};

std::optional<Lexed> lex(std::string_view source) { return Lexer(source).run(); }

// The tokens view `source` here too, so the caller must keep that text alive while using the
// result.
Lexed lex_ok(std::string_view source) {
  std::optional<Lexed> lexed = lex(source);
  if (!lexed) proc_macro::internal_error("test text does not lex: " + std::string(source));
  return std::move(*lexed);
}

}  // namespace epochsentry::text
