// The compiler's token model, mirrored in C++: streams of trees (groups, identifiers,
// punctuation, literals), each carrying an opaque span.
//
// A stream received from the compiler stays in the compiler until it is iterated: it is
// held as a `Foreign` piece and fetched one level at a time through its `Source`, which can
// also print it as the compiler does without handing anything over. A stream or tree that
// is emitted without being changed goes back as the compiler's own.
// Tokens the library makes at the call site are written as source text, a `Text` piece,
// which the compiler lexes in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "owned.hpp"

namespace epochsentry::proc_macro {

// An opaque source location. The value 0 stands for the call site; every other value
// is a handle that only the token source that made it can resolve.
struct Span {
  std::uint32_t id = 0;

  static Span call_site() { return Span{}; }
  friend bool operator==(Span a, Span b) { return a.id == b.id; }
  friend bool operator!=(Span a, Span b) { return a.id != b.id; }
};

enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Alone, Joint };

// The characters a `Punct` can be: the compiler's one-character punctuation, which its
// lexer joins into operators and `Punct::new` accepts.
constexpr std::string_view PUNCT_CHARS = "=<>!~+-*/%^&|@.,;:#$?'";
constexpr bool is_punct_char(char ch) { return PUNCT_CHARS.find(ch) != std::string_view::npos; }

// The characters of the identifiers the library makes: plain ASCII, which `Ident::new`
// accepts on every compiler.
constexpr bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_ident_continue(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// A token as the compiler handed it over carries the handle of the compiler's own tree,
// so that it can be re-emitted as itself. 0 means the token was made here.
using Origin = std::uint32_t;

class TokenTree;
class Source;

// A temporary that owns text, a string of any kind: a view of it would not outlive the
// token, so tokens refuse one.
template <typename Owner>
constexpr bool holds_text_v = std::is_class_v<Owner> && !std::is_same_v<Owner, std::string_view>;

// A stream still held by a token source, known by its handle. Whether it is empty is known
// when the source said so as it made the handle; else the source is asked when it matters,
// which the compiler's side answers only then.
struct Foreign {
  const Source* source;
  std::uint32_t handle;
  bool empty;
  bool known = true;
};

// Tokens at the call site written as source text: identifiers, punctuation and
// delimiters, separated by spaces where a person would write them. The text is not
// copied: it is a string literal, or a part of one (`TokenStream::from_literal`).
struct Text {
  std::string_view source;
};

class TokenStream {
 public:
  class IntoIter;
  class Piece;

  TokenStream() = default;
  TokenStream(const TokenStream& other) = default;
  TokenStream& operator=(const TokenStream& other) = default;
  // A stream moved from is empty, as a sequence moved from is.
  TokenStream(TokenStream&& other) noexcept
      : pieces_(std::move(other.pieces_)), whole_(other.whole_) {
    other.whole_.source = nullptr;
  }
  TokenStream& operator=(TokenStream&& other) noexcept {
    pieces_ = std::move(other.pieces_);
    whole_ = other.whole_;
    other.whole_.source = nullptr;
    return *this;
  }
  ~TokenStream() = default;
  explicit TokenStream(TokenTree tree);
  // The trees in order, moved in: `TokenStream::of({a, b, c})`, one allocation.
  template <std::size_t N>
  static TokenStream of(TokenTree (&&trees)[N]);
  // In place: every group read makes one.
  static TokenStream foreign(Foreign stream) {
    TokenStream result;
    if (!stream.known || !stream.empty) result.whole_ = stream;
    return result;
  }
  // The tokens of the literal `source`, as the compiler's `TokenStream::from_str` makes
  // them: at the call site, a punctuation character joint when another follows it at
  // once. The stream keeps a view of the text, so only a string literal, which lives as
  // long as the program, is taken. The compiler side lexes the text itself; the core
  // reads it only where it reads back its own output, in tests, and a text it cannot lex
  // there is an internal error.
  template <std::size_t N>
  static TokenStream from_literal(const char (&source)[N]) {
    return TokenStream(Text{std::string_view(source, N - 1)});
  }
  // The stream of a text that outlives it: a piece of another stream, or text that a
  // stand-in for the compiler keeps.
  explicit TokenStream(Text text);

  bool is_empty() const;
  // The text the compiler's `to_string` gives for a stream that is still wholly its own (one
  // foreign piece, not fetched yet, or nothing), asked of the source: nothing is fetched and
  // the stream may still go back unread. Nothing for a stream with trees or text made here,
  // or whose source does not print.
  std::optional<String> to_string() const;
  void push(TokenTree&& tree);
  void extend(TokenStream other);
  // Appends every tree that `next()` of the source yields until it returns nothing.
  template <typename Cursor>
  void extend_from(Cursor& cursor);

  // Iteration takes the stream over; foreign pieces are fetched as they are reached.
  IntoIter into_iter() &&;

  // The stream as stored, in order: trees made or fetched here, foreign streams not yet
  // read, and text not yet lexed.
  const Sequence<Piece>& pieces() const;
  // The foreign stream this stream wholly is, not fetched yet, as every group's is when it
  // is handed over; nullptr for any other. Unlike `pieces()`, it allocates nothing.
  const Foreign* lone_foreign() const;

 private:
  // A stream that is one foreign stream and nothing else, as every group's is when it is
  // handed over, is `whole_`, with no sequence; `pieces_` is then empty.
  void spill() const;

  // One sequence, so that a stream is one allocation and, unoptimised, moving or dropping it
  // is one sequence's work; none at all for a foreign stream alone.
  mutable Sequence<Piece> pieces_;
  mutable Foreign whole_{nullptr, 0, false};
};

class Group {
 public:
  Group(Delimiter delimiter, TokenStream stream);
  Group(Delimiter delimiter, TokenStream stream, Span span, Origin origin);

  Delimiter delimiter() const { return delimiter_; }
  const TokenStream& stream() const { return stream_; }
  TokenStream take_stream() && { return std::move(stream_); }
  // The whole span, from the opening to the closing delimiter.
  Span span() const { return span_; }
  // Sets the opening, closing and whole span; the group is no longer the compiler's own.
  void set_span(Span span);
  Origin origin() const { return origin_; }

 private:
  Delimiter delimiter_;
  TokenStream stream_;
  Span span_;
  Origin origin_ = 0;
};

class Ident {
 public:
  // The text is not copied: it is a string literal, or text that the token source holds
  // for the invocation. A temporary string would not outlive the token, so none is taken.
  Ident(std::string_view text, Span span, Origin origin = 0)
      : text_(text), span_(span), origin_(origin) {}
  template <typename Owner, typename = std::enable_if_t<holds_text_v<Owner>>>
  Ident(Owner&& text, Span span, Origin origin = 0) = delete;

  // As written: a raw identifier keeps its `r#`.
  std::string_view text() const { return text_; }
  Span span() const { return span_; }
  Origin origin() const { return origin_; }

 private:
  std::string_view text_;
  Span span_;
  Origin origin_;
};

class Punct {
 public:
  Punct(char ch, Spacing spacing);
  Punct(char ch, Spacing spacing, Span span, Origin origin);

  char as_char() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  Span span() const { return span_; }
  void set_span(Span span);
  Origin origin() const { return origin_; }

 private:
  char ch_;
  Spacing spacing_;
  Span span_;
  Origin origin_ = 0;
};

class Literal {
 public:
  // A literal as written in source, suffix included; its text is held as an `Ident`'s is.
  Literal(std::string_view text, Span span, Origin origin = 0)
      : text_(text), span_(span), origin_(origin) {}
  template <typename Owner, typename = std::enable_if_t<holds_text_v<Owner>>>
  Literal(Owner&& text, Span span, Origin origin = 0) = delete;
  // A string literal whose value is exactly `value`, which it keeps.
  static Literal string(std::string_view value);

  std::string_view text() const {
    return made_.empty() ? text_ : made_.view().substr(0, quoted_size_);
  }
  // The value of a literal made by `string`; nothing for any other.
  std::optional<std::string_view> string_value() const {
    if (made_.empty()) return std::nullopt;
    return made_.view().substr(quoted_size_);
  }
  Span span() const { return span_; }
  void set_span(Span span);
  Origin origin() const { return origin_; }

 private:
  std::string_view text_;
  Span span_;
  Origin origin_;
  // A literal made by `string` owns its text, as written and then its value, in one string
  // (the text has its quotes, so it is never empty), and the text's size; an empty string
  // for any other literal, which moves as a few words.
  String made_;
  std::size_t quoted_size_ = 0;
};

// What a tree's moves and its destructor skip for these two kinds.
static_assert(std::is_trivially_copyable_v<Ident> && std::is_trivially_copyable_v<Punct>);

// One of the four kinds of token: a tagged union, as ARCHITECTURE.md's "Sum types" says
// why.
class TokenTree {
 public:
  enum class Kind : std::uint8_t { Group, Ident, Punct, Literal };

  // A group or literal, which own what they hold, is moved in once, not taken by value and
  // moved again: every tree fetched is made so.
  TokenTree(Group&& group) : kind_(Kind::Group), group_(std::move(group)) {}
  TokenTree(const Group& group) : kind_(Kind::Group), group_(group) {}
  TokenTree(Ident ident) : kind_(Kind::Ident), ident_(ident) {}
  TokenTree(Punct punct) : kind_(Kind::Punct), punct_(punct) {}
  TokenTree(Literal&& literal) : kind_(Kind::Literal), literal_(std::move(literal)) {}
  TokenTree(const Literal& literal) : kind_(Kind::Literal), literal_(literal) {}
  TokenTree(const TokenTree& other);
  // Trees move at every step of every macro, unoptimised: an identifier or a punctuation
  // character, which own nothing, is copied here, without a call.
  TokenTree(TokenTree&& other) noexcept : kind_(other.kind_) {
    if (kind_ == Kind::Ident) {
      new (&ident_) Ident(other.ident_);
    } else if (kind_ == Kind::Punct) {
      new (&punct_) Punct(other.punct_);
    } else {
      take(std::move(other));
    }
  }
  // By value: a copy is made before anything of this tree is released.
  TokenTree& operator=(TokenTree other) noexcept;
  ~TokenTree() {
    if (kind_ == Kind::Group || kind_ == Kind::Literal) release();
  }

  Kind kind() const { return kind_; }
  const Group* group() const { return kind_ == Kind::Group ? &group_ : nullptr; }
  const Ident* ident() const { return kind_ == Kind::Ident ? &ident_ : nullptr; }
  const Punct* punct() const { return kind_ == Kind::Punct ? &punct_ : nullptr; }
  const Literal* literal() const { return kind_ == Kind::Literal ? &literal_ : nullptr; }
  Group* group() { return kind_ == Kind::Group ? &group_ : nullptr; }

  // Asked of nearly every tree read, so in place, where a call is most of the work.
  bool is_invisible_group() const { return is_group(Delimiter::None); }
  bool is_group(Delimiter delimiter) const {
    return kind_ == Kind::Group && group_.delimiter() == delimiter;
  }
  bool is_punct(char ch) const { return kind_ == Kind::Punct && punct_.as_char() == ch; }
  bool is_ident(std::string_view text) const;

  // For a group its whole span; otherwise the token's own.
  Span span() const;
  Origin origin() const;

 private:
  void take(TokenTree&& other) noexcept;
  void release() noexcept;

  Kind kind_;
  union {
    Group group_;
    Ident ident_;
    Punct punct_;
    Literal literal_;
  };
};

// One tree, a foreign stream, or a text; a tagged union like the tree itself.
class TokenStream::Piece {
 public:
  explicit Piece(TokenTree&& tree) : kind_(Kind::Tree), tree_(std::move(tree)) {}
  explicit Piece(Foreign stream) : kind_(Kind::Foreign), foreign_(stream) {}
  explicit Piece(Text text) : kind_(Kind::Text), text_(text) {}
  Piece(const Piece& other);
  Piece(Piece&& other) noexcept;
  Piece& operator=(Piece other) noexcept;
  ~Piece();

  // Each nullptr for a piece of another kind.
  const TokenTree* tree() const { return kind_ == Kind::Tree ? &tree_ : nullptr; }
  const Foreign* foreign() const { return kind_ == Kind::Foreign ? &foreign_ : nullptr; }
  const Text* text() const { return kind_ == Kind::Text ? &text_ : nullptr; }

 private:
  friend class TokenStream;
  enum class Kind : std::uint8_t { Tree, Foreign, Text };

  void take(Piece&& other) noexcept;

  Kind kind_;
  union {
    TokenTree tree_;
    Foreign foreign_;
    Text text_;
  };
};

// Where foreign streams are fetched from: the compiler, through the bridge, or a
// stand-in in tests.
class Source {
 public:
  virtual ~Source() = default;
  // The top-level trees of the stream with that handle; nested groups stay foreign.
  virtual Sequence<TokenTree> fetch(std::uint32_t handle) const = 0;
  // Whether the stream with that handle, whose emptiness it did not give, is empty.
  virtual bool is_empty(std::uint32_t handle) const;
  // The text the compiler prints for the stream with that handle, which has not been fetched;
  // fetches nothing. Nothing from a stand-in that keeps no text: its streams are read instead.
  virtual std::optional<String> to_string(std::uint32_t /*handle*/) const { return std::nullopt; }
};

class TokenStream::IntoIter {
 public:
  explicit IntoIter(TokenStream&& stream);
  // Over a copy of `stream`, made here: a group's stream read in place, its tree kept.
  explicit IntoIter(const TokenStream& stream);

  std::optional<TokenTree> next();
  // The next tree, left in place; nullptr at the end.
  TokenTree* peek();
  // Moves past the tree that `peek()` has just shown, and returns it: it stays in place,
  // for the caller to move from or to look at, until the next `peek()` or `next()`. A tree
  // passed over is not moved, which unoptimised is a call, and its destructor another.
  TokenTree& advance();

 private:
  // A stream that was one foreign stream alone, until it is fetched.
  Foreign whole_;
  Sequence<Piece> pieces_;
  std::size_t piece_ = 0;
  // The trees of the foreign stream or the text being read.
  Sequence<TokenTree> fetched_;
  std::size_t fetched_tree_ = 0;
};

template <std::size_t N>
TokenStream TokenStream::of(TokenTree (&&trees)[N]) {
  TokenStream stream;
  stream.pieces_.reserve(N);
  for (TokenTree& tree : trees) stream.pieces_.emplace_back(std::move(tree));
  return stream;
}

template <typename Cursor>
void TokenStream::extend_from(Cursor& cursor) {
  while (std::optional<TokenTree> tree = cursor.next()) push(std::move(*tree));
}

// Ends the invocation because the library itself is at fault; never used for input errors.
[[noreturn]] void internal_error(std::string_view message);

// What `internal_error` raises; caught at the C ABI and reported as the macro's panic.
struct InternalError {
  String message;
};

}  // namespace epochsentry::proc_macro
