#include "select.hpp"

#include <utility>

#include "condition.hpp"
#include "iter.hpp"
#include "version.hpp"

namespace epochsentry::select {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

namespace {

// The input is read at its top level as the compiler's own trees: bodies keep their
// invisible groups, which carry the precedence and hygiene of substituted fragments, and
// no group is entered.
using Trees = TokenStream::IntoIter;

struct Arrow {
  Span begin;  // `=`
  Span end;    // `>`
};

// The trees before the next `=>` outside delimiters, and that arrow, which is missing when
// the input ends first.
struct Run {
  Sequence<TokenTree> trees;
  bool has_arrow = false;
  Arrow arrow{};

  // Nothing is left of the input.
  bool at_end() const { return trees.empty() && !has_arrow; }
};

// The trees of a usual head: a keyword and its group, or `_`, with room to spare.
constexpr std::size_t HEAD_ROOM = 4;
// The arms of most.
constexpr std::size_t ARMS_ROOM = 4;

bool is_joint(const TokenTree& tree) {
  return tree.punct() != nullptr && tree.punct()->spacing() == Spacing::Joint;
}

// Reads the next run into `run`, whose room is kept from one arm to the next.
void read_to_arrow(Trees& trees, Run& run) {
  run.trees.clear();
  run.has_arrow = false;
  // A `=` glued to the punctuation before it ends an operator such as `<=` or `==`.
  bool glued = false;
  while (trees.peek() != nullptr) {
    // Moved from where the level holds it, which the next `peek` may drop.
    TokenTree& tree = run.trees.emplace_back(std::move(trees.advance()));
    const bool joint = is_joint(tree);
    if (!glued && joint && tree.is_punct('=')) {
      const TokenTree* after = trees.peek();
      if (after != nullptr && after->is_punct('>')) {
        run.has_arrow = true;
        run.arrow = Arrow{tree.span(), trees.advance().span()};
        run.trees.pop_back();
        return;
      }
    }
    glued = joint;
  }
}

// The trees from `begin` to `end`, moved out.
TokenStream stream_of(Sequence<TokenTree>& trees, std::size_t begin, std::size_t end) {
  TokenStream stream;
  for (std::size_t i = begin; i < end; ++i) stream.push(std::move(trees[i]));
  return stream;
}

Error spanning(const Sequence<TokenTree>& trees, String message) {
  return Error::spanning(trees.front().span(), trees.back().span(), std::move(message));
}

Error at_arrow(const Arrow& arrow, String message) {
  return Error::spanning(arrow.begin, arrow.end, std::move(message));
}

// `_` or a selector, then the arrow, the trees taken from `head`: an arm without its body
// yet, put in place at the end of `arms`. The selector is read through the cursor, as `cfg!`
// reads it; an empty one is reported at the arrow it should stand before.
Status parse_selector(Run& head, Sequence<Arm>& arms) {
  // A lone `_`, the usual last arm, is read without a stream and a cursor made for it.
  if (head.has_arrow && head.trees.size() == 1 && head.trees.front().is_ident("_")) {
    arms.push_back(Arm{Expr::all({}), true, TokenStream()});
    return success();
  }
  // So is a keyword and its group, the usual selector.
  if (head.has_arrow && head.trees.size() == 2 && head.trees[1].is_group(Delimiter::Parenthesis)) {
    const proc_macro::Ident* keyword = head.trees[0].ident();
    if (keyword != nullptr && expr::takes_group(keyword->text())) {
      Result<Expr> selector = expr::parse_call(keyword->text(), *head.trees[1].group());
      if (!selector) return std::move(selector).error();
      arms.push_back(Arm{std::move(selector).value(), false, TokenStream()});
      return success();
    }
  }
  Cursor cursor(stream_of(head.trees, 0, head.trees.size()));
  const TokenTree* first = cursor.peek();
  if (first == nullptr && head.has_arrow) return at_arrow(head.arrow, expr::keyword_list_message());
  const bool wildcard = first != nullptr && first->is_ident("_");
  if (wildcard) cursor.skip();
  Result<Expr> selector = wildcard ? Result<Expr>(Expr::all({})) : expr::parse(cursor);
  if (!selector) return std::move(selector).error();
  if (const TokenTree* extra = cursor.peek()) return Error::at(extra->span(), "expected `=>`");
  if (!head.has_arrow) return Error::at(Span::call_site(), "expected `=>`");
  arms.push_back(Arm{std::move(selector).value(), wildcard, TokenStream()});
  return success();
}

// Each reads an arm's body, after which `head`, the arm's, is the next arm's head, `at_end()`
// after the last.
Result<TokenStream> read_braced(Trees& trees, Run& head) {
  TokenStream body = std::move(*trees.advance().group()).take_stream();
  const TokenTree* after = trees.peek();
  if (after != nullptr && after->is_punct(',')) {
    trees.advance();
  } else if (after != nullptr && after->ident() == nullptr) {
    // Only a selector or `_`, both starting with an identifier, may follow unseparated.
    return Error::at(after->span(), "unexpected token after arm body");
  }
  read_to_arrow(trees, head);
  return body;
}

// The body and the next head are read as one run, into the head's room, and split at the last
// comma.
Result<TokenStream> read_unbraced(Trees& trees, Run& head) {
  const Arrow arrow = head.arrow;
  read_to_arrow(trees, head);
  Sequence<TokenTree>& tokens = head.trees;
  if (tokens.empty()) return at_arrow(arrow, "expected arm body after `=>`");
  if (!head.has_arrow) {
    const std::size_t end = tokens.back().is_punct(',') ? tokens.size() - 1 : tokens.size();
    TokenStream body = stream_of(tokens, 0, end);
    tokens.clear();
    return body;
  }
  std::size_t comma = tokens.size();
  while (comma > 0 && !tokens[comma - 1].is_punct(',')) --comma;
  if (comma == 0) return spanning(tokens, "expected `,` between arms");
  TokenStream body = stream_of(tokens, 0, comma - 1);
  // The next head is what follows the comma, moved to the front of the room.
  const std::size_t next = tokens.size() - comma;
  for (std::size_t i = 0; i < next; ++i) tokens[i] = std::move(tokens[comma + i]);
  while (tokens.size() > next) tokens.pop_back();
  return body;
}

Result<TokenStream> read_body(Trees& trees, Run& head) {
  const TokenTree* first = trees.peek();
  if (first == nullptr || first->is_punct(',')) {
    return at_arrow(head.arrow, "expected arm body after `=>`");
  }
  if (first->is_group(Delimiter::Brace)) return read_braced(trees, head);
  return read_unbraced(trees, head);
}

constexpr char CORE_CFG_SELECT[] = "::core::cfg_select!";

// The first release whose standard library has `cfg_select!`.
constexpr std::uint16_t STD_CFG_SELECT = 95;

// The standard library's `cfg_select!` over the arms left undecided, by a path that names
// `core` in every edition and in `no_std` crates.
Result<TokenStream> to_the_compiler(TokenStream&& arms) {
  if (BUILD_VERSION.minor < STD_CFG_SELECT) {
    return Error::at(Span::call_site(),
                     "this `cfg_select!` leaves `cfg` arms to `core::cfg_select!`, which needs "
                     "rustc 1." +
                         String::decimal(STD_CFG_SELECT) + " or newer");
  }
  TokenStream out = TokenStream::from_literal(CORE_CFG_SELECT);
  out.push(Group(Delimiter::Brace, std::move(arms)));
  return out;
}

}  // namespace

Status parse(TokenStream&& input, Sequence<Arm>& arms) {
  Trees trees = std::move(input).into_iter();
  if (trees.peek() == nullptr) return Error::at(Span::call_site(), "expected one or more arms");
  // Lent room for an arm's head, a keyword and its group, and a short unbraced body: grown
  // one tree at a time from nothing, the sequence would move every tree at each step.
  alignas(TokenTree) std::uint8_t head_room[HEAD_ROOM * sizeof(TokenTree) + 1];
  Run head{Sequence<TokenTree>::lent(head_room, HEAD_ROOM)};
  read_to_arrow(trees, head);
  for (;;) {
    if (!arms.empty() && arms.back().wildcard) {
      if (head.trees.empty()) return at_arrow(head.arrow, "unreachable arm after `_`");
      return spanning(head.trees, "unreachable arm after `_`");
    }
    Status selector = parse_selector(head, arms);
    if (!selector) return std::move(selector).error();
    // A selector that parses has its arrow.
    Result<TokenStream> body = read_body(trees, head);
    if (!body) return std::move(body).error();
    arms.back().body = std::move(body).value();
    if (head.at_end()) return success();
  }
}

Result<TokenStream> expand(TokenStream&& input) {
  // Lent room for the arms of most, each moved at every step of a sequence grown from nothing.
  alignas(Arm) std::uint8_t room[ARMS_ROOM * sizeof(Arm) + 1];
  Sequence<Arm> arms = Sequence<Arm>::lent(room, ARMS_ROOM);
  Status read = parse(std::move(input), arms);
  if (!read) return std::move(read).error();
  // The arms left to the compiler, in order, each with its predicate, or with `_` for the
  // arm that holds after them.
  TokenStream undecided;
  for (Arm& arm : arms) {
    Condition condition = condition::decide(std::move(arm.selector), BUILD_VERSION);
    if (condition.kind == Condition::Kind::Fails) continue;
    const bool holds = condition.kind == Condition::Kind::Holds;
    if (holds && undecided.is_empty()) return std::move(arm.body);
    undecided.extend(holds ? TokenStream::from_literal("_") : std::move(condition.predicate));
    undecided.extend(TokenStream::from_literal("=>"));
    undecided.push(Group(Delimiter::Brace, std::move(arm.body)));
    if (holds) break;
  }
  if (!undecided.is_empty()) return to_the_compiler(std::move(undecided));
  return Error::at(
      Span::call_site(),
      "none of the selectors in this `cfg_select!` holds for rustc " + BUILD_VERSION.to_string());
}

}  // namespace epochsentry::select
