#include "expr.hpp"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "token.hpp"

namespace epochsentry {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

Expr::Expr(Kind kind, Sequence<Expr> children) : kind_(kind), children_(std::move(children)) {
  for (const Expr& child : children_) has_cfg_leaf_ = has_cfg_leaf_ || child.has_cfg_leaf_;
}

Expr::Expr(TokenStream predicate)
    : kind_(Kind::Cfg), has_cfg_leaf_(true), predicate_(std::move(predicate)) {}

Expr Expr::cfg(TokenStream predicate) { return Expr(std::move(predicate)); }

Expr::Expr(const Expr& other)
    : kind_(other.kind_), has_cfg_leaf_(other.has_cfg_leaf_), bound_(other.bound_) {
  if (has_children()) {
    new (&children_) Sequence<Expr>(other.children_);
  } else if (kind_ == Kind::Cfg) {
    new (&predicate_) TokenStream(other.predicate_);
  }
}

Expr& Expr::operator=(Expr other) noexcept {
  if (kind_ >= Kind::Not) release();
  kind_ = other.kind_;
  has_cfg_leaf_ = other.has_cfg_leaf_;
  bound_ = other.bound_;
  if (kind_ >= Kind::Not) take(std::move(other));
  return *this;
}

// Moves the children or the predicate of `other`, of the kind already set here, into the
// empty union.
void Expr::take(Expr&& other) noexcept {
  if (has_children()) {
    new (&children_) Sequence<Expr>(std::move(other.children_));
  } else {
    new (&predicate_) TokenStream(std::move(other.predicate_));
  }
}

void Expr::release() noexcept {
  if (has_children()) {
    children_.~Sequence();
  } else {
    predicate_.~TokenStream();
  }
}

const Sequence<Expr>& Expr::children() const {
  if (!has_children()) proc_macro::internal_error("the operands of a selector that has none");
  return children_;
}

Sequence<Expr> Expr::take_children() && {
  if (!has_children()) proc_macro::internal_error("the operands of a selector that has none");
  return std::move(children_);
}

const TokenStream& Expr::predicate() const {
  if (kind_ != Kind::Cfg) proc_macro::internal_error("the predicate of a selector that has none");
  return predicate_;
}

TokenStream Expr::take_predicate() && {
  if (kind_ != Kind::Cfg) proc_macro::internal_error("the predicate of a selector that has none");
  return std::move(predicate_);
}

bool Expr::operator==(const Expr& o) const {
  if (kind_ != o.kind_ || !(bound_ == o.bound_)) return false;
  return !has_children() || children_ == o.children_;
}

Expr Expr::negation(Expr operand) {
  // Not through an initializer list, which would copy the whole operand tree.
  Sequence<Expr> children;
  children.push_back(std::move(operand));
  return Expr(Kind::Not, std::move(children));
}

namespace expr {

namespace {

Result<Expr> parse_at(Cursor& cursor, int depth);
Result<Sequence<Expr>> parse_list_at(Cursor& cursor, int depth);

// What may follow an argument inside its parentheses: one trailing comma, then nothing.
Status finish(Cursor& inner) {
  token::parse_optional_punct(inner, ',');
  return token::parse_end(inner);
}

// The words a selector starts with: KEYWORDS in their order, then `cfg`.
enum class Word : std::uint8_t { Stable, Beta, Nightly, Since, Before, Not, Any, All, Cfg, Other };

constexpr bool words_follow_keywords() {
  constexpr Word words[] = {Word::Stable, Word::Beta, Word::Nightly, Word::Since,
                            Word::Before, Word::Not,  Word::Any,     Word::All};
  constexpr std::string_view names[] = {"stable", "beta", "nightly", "since",
                                        "before", "not",  "any",     "all"};
  for (std::size_t i = 0; i < std::size(words); ++i) {
    if (KEYWORDS[static_cast<std::size_t>(words[i])] != names[i]) return false;
  }
  return std::size(words) == std::size(KEYWORDS);
}
static_assert(words_follow_keywords(), "a `Word` for each keyword, in the order of KEYWORDS");

// Unoptimised, each `==` is a few calls; the lengths, compared in place, pass over most words,
// and the C library compares the bytes of the rest.
bool same(std::string_view text, std::string_view word) {
  return text.size() == word.size() && std::memcmp(text.data(), word.data(), word.size()) == 0;
}

Word word_of(std::string_view text) {
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i) {
    if (same(text, KEYWORDS[i])) return static_cast<Word>(i);
  }
  return same(text, "cfg") ? Word::Cfg : Word::Other;
}

// Every word that starts a selector takes a parenthesized group but `beta`.
bool takes_group(Word word) { return word != Word::Beta && word != Word::Other; }

// `stable` and `nightly` without an argument.
Expr alone(Word word) { return word == Word::Stable ? Expr::stable() : Expr::nightly(); }

// `read` looks at the group for its error position and takes a cursor over a copy of its
// contents.
template <typename T>
using Reader = Result<T> (*)(const Group& group, Cursor& cursor);

// The group is taken by reference here, in `parse_argument`, which hands it on, and by the
// readers: unoptimised, every move of a group is a call, and its destructor another.
template <typename T>
Result<Expr> read_argument(const Group& group, Reader<T> read, Expr (*make)(T)) {
  Cursor inner(group.stream());
  Result<T> value = read(group, inner);
  if (!value) return std::move(value).error();
  Status end = finish(inner);
  if (!end) return std::move(end).error();
  return make(std::move(value).value());
}

// The depth of `not`, `any` and `all` is bounded so that no input, however deeply nested,
// can exhaust the stack of the compiler that runs us.
Result<Expr> parse_not(const Group& group, int depth) {
  if (depth >= MAX_DEPTH) return Error::at(group.span(), nesting_message());
  Cursor inner(group.stream());
  Result<Expr> operand = parse_at(inner, depth + 1);
  if (!operand) return std::move(operand).error();
  Status end = finish(inner);
  if (!end) return std::move(end).error();
  return Expr::negation(std::move(operand).value());
}

Result<Expr> parse_list(const Group& group, int depth, Expr (*make)(Sequence<Expr>)) {
  if (depth >= MAX_DEPTH) return Error::at(group.span(), nesting_message());
  Cursor inner(group.stream());
  Result<Sequence<Expr>> list = parse_list_at(inner, depth + 1);
  if (!list) return std::move(list).error();
  return make(std::move(list).value());
}

// `cfg(PREDICATE)`. The predicate is the compiler's to read: it is only required to be
// there and to be one, with no comma at its top level but one at its end, so that `any` or
// `all` around the leaf cannot change what it means. Its trees go on as the compiler's own,
// invisible groups kept.
Result<Expr> parse_cfg(const Group& group) {
  const Span span = group.span();
  TokenStream::IntoIter trees(group.stream());
  TokenStream predicate;
  while (std::optional<TokenTree> tree = trees.next()) {
    if (!tree->is_punct(',')) {
      predicate.push(std::move(*tree));
      continue;
    }
    const TokenTree* more = trees.peek();
    if (predicate.is_empty()) break;
    if (more == nullptr) return Expr::cfg(std::move(predicate));
    Span last = more->span();
    while (const TokenTree* rest = trees.peek()) {
      last = rest->span();
      trees.next();
    }
    return Error::spanning(tree->span(), last, String(CFG_LIST_MESSAGE));
  }
  if (predicate.is_empty()) return Error::at(span, String(CFG_EMPTY_MESSAGE));
  return Expr::cfg(std::move(predicate));
}

// The selector that `word` starts, given the parenthesized group after it; never for
// `beta`, which takes none.
Result<Expr> parse_argument(Word word, const Group& group, int depth) {
  switch (word) {
    case Word::Stable: return read_argument(group, release::parse, Expr::stable_of);
    case Word::Nightly: return read_argument(group, date::parse, Expr::nightly_of);
    case Word::Since: return read_argument(group, bound::parse, Expr::since);
    case Word::Before: return read_argument(group, bound::parse, Expr::before);
    case Word::Not: return parse_not(group, depth);
    case Word::Any: return parse_list(group, depth, Expr::any);
    case Word::All: return parse_list(group, depth, Expr::all);
    case Word::Cfg: return parse_cfg(group);
    case Word::Beta:
    case Word::Other: break;
  }
  proc_macro::internal_error("an argument read for a word that takes none");
}

// `stable` and `nightly` stand alone without a parenthesized group next, which leaves the
// next token; every other keyword but `beta` requires the group.
Result<Expr> parse_keyword(const Ident& keyword, Cursor& cursor, int depth) {
  const Word word = word_of(keyword.text());
  if (word == Word::Other) return Error::at(keyword.span(), keyword_list_message());
  if (word == Word::Beta) return Expr::beta();
  if (word == Word::Stable || word == Word::Nightly) {
    const TokenTree* next = cursor.peek();
    if (next == nullptr || !next->is_group(Delimiter::Parenthesis)) return alone(word);
  }
  Result<const Group*> group = token::parse_paren(keyword, cursor);
  if (!group) return std::move(group).error();
  Result<Expr> selector = parse_argument(word, **group, depth);
  // Read where it stands in the cursor, the group is passed over once nothing views it.
  cursor.skip();
  return selector;
}

Result<Expr> parse_at(Cursor& cursor, int depth) {
  const TokenTree* tree = cursor.peek();
  if (tree == nullptr) return Error::at(Span::call_site(), keyword_list_message());
  const Ident* keyword = tree->ident();
  if (keyword == nullptr) return Error::at(tree->span(), keyword_list_message());
  // A copy, which owns nothing: the cursor's next step may drop the level it stands in.
  const Ident word = *keyword;
  cursor.skip();
  return parse_keyword(word, cursor, depth);
}

Result<Sequence<Expr>> parse_list_at(Cursor& cursor, int depth) {
  Sequence<Expr> list;
  // Room for the few selectors of a usual list, which would otherwise move at each step of its
  // growth; none for an empty one.
  if (cursor.peek() != nullptr) list.reserve(4);
  while (cursor.peek() != nullptr) {
    Result<Expr> element = parse_at(cursor, depth);
    if (!element) return std::move(element).error();
    list.push_back(std::move(element).value());
    if (cursor.peek() == nullptr) break;
    Status comma = token::parse_punct(cursor, ',');
    if (!comma) return std::move(comma).error();
  }
  return list;
}

}  // namespace

String keyword_list_message() {
  String message = "expected one of ";
  for (std::string_view keyword : KEYWORDS) {
    if (keyword != KEYWORDS[0]) message += ", ";
    message += '`';
    message += keyword;
    message += '`';
  }
  return message;
}

String nesting_message() {
  return "selector nested deeper than " + String::decimal(MAX_DEPTH) + " levels";
}

Result<Expr> parse(Cursor& cursor) { return parse_at(cursor, 0); }

bool takes_group(std::string_view keyword) { return takes_group(word_of(keyword)); }

Result<Expr> parse_call(std::string_view keyword, const Group& group) {
  return parse_argument(word_of(keyword), group, 0);
}

Result<Expr> parse_whole(TokenStream&& selector) {
  Cursor cursor(std::move(selector));
  Result<Expr> expr = parse(cursor);
  if (!expr) return expr;
  Status end = token::parse_end(cursor);
  if (!end) return std::move(end).error();
  return expr;
}

Result<Expr> parse_attribute(std::string_view name, TokenStream&& args) {
  const Word word = word_of(name);
  const bool bare = args.is_empty();
  if (bare && (word == Word::Stable || word == Word::Nightly)) return alone(word);
  if (bare && word == Word::Beta) return Expr::beta();
  if (!bare && takes_group(word)) {
    return parse_argument(word, Group(Delimiter::Parenthesis, std::move(args)), 0);
  }
  // What is left fails: read as the stream written out, for the same error. The name is a
  // macro's, which lives as long as the program.
  TokenStream selector(Ident(name, Span::call_site()));
  if (!bare) selector.push(Group(Delimiter::Parenthesis, std::move(args)));
  return parse_whole(std::move(selector));
}

Result<Sequence<Expr>> parse_comma_separated(Cursor& cursor) { return parse_list_at(cursor, 0); }

}  // namespace expr
}  // namespace epochsentry
