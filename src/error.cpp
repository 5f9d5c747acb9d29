/*
 * Carries a message with the two ends of its source range and renders it as an invocation that
 * makes the compiler report it there. Rendering consumes the error; misreading a result becomes an
 * internal error instead.
 */
#include "error.hpp"

#include <optional>
#include <utility>

#include "result.hpp"

namespace epochsentry {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

Error::Error(Span begin, Span end, String message)
    : message_(std::move(message)), begin_(begin), end_(end) {}

Error Error::at(Span span, String message) { return Error(span, span, std::move(message)); }

Error Error::spanning(Span begin, Span end, String message) {
  return Error(begin, end, std::move(message));
}

Error Error::group(Group group, String message) {
  // Taken before `take_stream` moves the group away; it serves as both ends when the group is
  // empty.
  const Span whole = group.span();
  TokenStream::IntoIter trees = std::move(group).take_stream().into_iter();
  std::optional<TokenTree> first = trees.next();
  const Span begin = first ? first->span() : whole;
  // With a single token the loop below never runs, so both ends are that token.
  Span end = begin;
  while (std::optional<TokenTree> tree = trees.next()) end = tree->span();
  return spanning(begin, end, std::move(message));
}

TokenStream Error::into_compile_error() && {
  Punct bang('!', Spacing::Alone);
  bang.set_span(begin_);
  Literal text = Literal::string(message_);
  text.set_span(end_);
  Group braces(Delimiter::Brace, TokenStream(std::move(text)));
  // The reported range runs from the invocation's first token to its last, so the group carries
  // `end_`.
  braces.set_span(end_);

  TokenStream out(Ident("compile_error", begin_));
  out.push(std::move(bang));
  out.push(std::move(braces));
  return out;
}

void result_misread(const Error* error) {
  if (error == nullptr)
    proc_macro::internal_error("the error of a result that holds a value was read");
  proc_macro::internal_error(String("the value of a result that holds an error was read: ") +
                             error->message());
}

}  // namespace epochsentry
