#include "select.hpp"

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "iter.hpp"
#include "version.hpp"

namespace epochsentry::select {

using proc_macro::Delimiter;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

namespace {

// The top level of the input as the compiler's own trees: bodies keep their invisible
// groups, which carry the precedence and hygiene of substituted fragments, and no group
// is entered.
class Trees {
 public:
  explicit Trees(TokenStream stream) : trees_(std::move(stream).into_iter()) {}

  const TokenTree* peek() {
    if (!next_) next_ = trees_.next();
    return next_ ? &*next_ : nullptr;
  }

  TokenTree take() {
    if (peek() == nullptr) proc_macro::internal_error("a tree taken past the end of the input");
    TokenTree tree = std::move(*next_);
    next_.reset();
    return tree;
  }

 private:
  TokenStream::IntoIter trees_;
  std::optional<TokenTree> next_;
};

struct Arrow {
  Span begin;  // `=`
  Span end;    // `>`
};

// The trees before the next `=>` outside delimiters, and that arrow, which is missing when
// the input ends first.
struct Run {
  std::vector<TokenTree> trees;
  std::optional<Arrow> arrow;
};

bool is_joint(const TokenTree& tree) {
  return tree.punct() != nullptr && tree.punct()->spacing() == Spacing::Joint;
}

Run read_to_arrow(Trees& trees) {
  Run run;
  // A `=` glued to the punctuation before it ends an operator such as `<=` or `==`.
  bool glued = false;
  while (trees.peek() != nullptr) {
    TokenTree tree = trees.take();
    if (!glued && tree.is_punct('=') && is_joint(tree) && trees.peek() != nullptr &&
        trees.peek()->is_punct('>')) {
      run.arrow = Arrow{tree.span(), trees.take().span()};
      return run;
    }
    glued = is_joint(tree);
    run.trees.push_back(std::move(tree));
  }
  return run;
}

TokenStream stream_of(std::vector<TokenTree> trees) {
  TokenStream stream;
  for (TokenTree& tree : trees) stream.push(std::move(tree));
  return stream;
}

Error spanning(const std::vector<TokenTree>& trees, std::string message) {
  return Error::spanning(trees.front().span(), trees.back().span(), std::move(message));
}

Error at(const Arrow& arrow, std::string message) {
  return Error::spanning(arrow.begin, arrow.end, std::move(message));
}

// `_` or a selector, then the arrow. The selector is read through the cursor, as `cfg!`
// reads it; an empty one is reported at the arrow it should stand before.
Result<std::optional<Expr>> parse_selector(Run head) {
  Cursor cursor(stream_of(std::move(head.trees)));
  const TokenTree* first = cursor.peek();
  if (first == nullptr && head.arrow) return at(*head.arrow, expr::keyword_list_message());
  std::optional<Expr> selector;
  if (first != nullptr && first->is_ident("_")) {
    cursor.next();
  } else {
    Result<Expr> parsed = expr::parse(cursor);
    if (!parsed.ok()) return std::move(parsed).error();
    selector = std::move(parsed).value();
  }
  if (const TokenTree* extra = cursor.peek()) return Error::at(extra->span(), "expected `=>`");
  if (!head.arrow) return Error::at(Span::call_site(), "expected `=>`");
  return selector;
}

// An arm's body, and the head of the next arm if there is one.
struct Body {
  TokenStream tokens;
  std::optional<Run> next;
};

Result<Body> read_braced(Trees& trees) {
  TokenTree braces = trees.take();
  Body body{std::move(*braces.group()).take_stream(), std::nullopt};
  const TokenTree* after = trees.peek();
  if (after != nullptr && after->is_punct(',')) {
    trees.take();
  } else if (after != nullptr && after->ident() == nullptr) {
    // Only a selector or `_`, both starting with an identifier, may follow unseparated.
    return Error::at(after->span(), "unexpected token after arm body");
  }
  if (trees.peek() != nullptr) body.next = read_to_arrow(trees);
  return body;
}

Result<Body> read_unbraced(Trees& trees, const Arrow& arrow) {
  Run run = read_to_arrow(trees);
  if (run.trees.empty()) return at(arrow, "expected arm body after `=>`");
  std::vector<TokenTree>& tokens = run.trees;
  if (!run.arrow) {
    if (tokens.back().is_punct(',')) tokens.pop_back();
    return Body{stream_of(std::move(tokens)), std::nullopt};
  }
  std::size_t comma = tokens.size();
  while (comma > 0 && !tokens[comma - 1].is_punct(',')) --comma;
  if (comma == 0) return spanning(tokens, "expected `,` between arms");
  const auto head = tokens.begin() + static_cast<std::ptrdiff_t>(comma);
  Run next{{std::make_move_iterator(head), std::make_move_iterator(tokens.end())}, run.arrow};
  tokens.erase(head - 1, tokens.end());
  return Body{stream_of(std::move(tokens)), std::move(next)};
}

Result<Body> read_body(Trees& trees, const Arrow& arrow) {
  const TokenTree* first = trees.peek();
  if (first == nullptr || first->is_punct(',')) return at(arrow, "expected arm body after `=>`");
  if (first->is_group(Delimiter::Brace)) return read_braced(trees);
  return read_unbraced(trees, arrow);
}

}  // namespace

Result<std::vector<Arm>> parse(TokenStream input) {
  Trees trees(std::move(input));
  if (trees.peek() == nullptr) return Error::at(Span::call_site(), "expected one or more arms");
  std::vector<Arm> arms;
  Run head = read_to_arrow(trees);
  for (;;) {
    if (!arms.empty() && !arms.back().selector) {
      if (head.trees.empty()) return at(*head.arrow, "unreachable arm after `_`");
      return spanning(head.trees, "unreachable arm after `_`");
    }
    const std::optional<Arrow> arrow = head.arrow;
    Result<std::optional<Expr>> selector = parse_selector(std::move(head));
    if (!selector.ok()) return std::move(selector).error();
    // A selector that parses has its arrow.
    Result<Body> body = read_body(trees, *arrow);
    if (!body.ok()) return std::move(body).error();
    arms.push_back(Arm{std::move(selector).value(), std::move(body.value().tokens)});
    if (!body.value().next) return arms;
    head = std::move(*body.value().next);
  }
}

Result<TokenStream> expand(TokenStream input) {
  Result<std::vector<Arm>> arms = parse(std::move(input));
  if (!arms.ok()) return std::move(arms).error();
  for (Arm& arm : arms.value()) {
    if (!arm.selector || arm.selector->eval(BUILD_VERSION)) return std::move(arm.body);
  }
  return Error::at(
      Span::call_site(),
      "none of the selectors in this `cfg_select!` holds for rustc " + BUILD_VERSION.to_string());
}

}  // namespace epochsentry::select
