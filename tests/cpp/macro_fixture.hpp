// Fixtures for tests of the macros: invocations written as source text, the spans of an
// output read back as the text they cover, and `compile_error!` outputs taken apart.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entry.hpp"
#include "located.hpp"
#include "proc_macro.hpp"
#include "text/lex.hpp"
#include "text/print.hpp"

namespace epochsentry::fixture {

using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// One macro invocation lexed from one text, so that the spans of the arguments and of
// the item resolve through the same map.
// The text is kept where it is, for the tokens that view it.
struct Invocation {
  std::shared_ptr<const std::string> source;
  TokenStream args;
  TokenStream item;
  text::SourceMap map;
};

inline Invocation invocation(std::string_view args, std::string_view item) {
  auto source =
      std::make_shared<const std::string>("(" + std::string(args) + ") " + std::string(item));
  text::Lexed lexed = text::lex_ok(*source);
  TokenStream::IntoIter trees = std::move(lexed.stream).into_iter();
  Invocation out{std::move(source), {}, {}, std::move(lexed.map)};
  std::optional<TokenTree> args_group = trees.next();
  out.args = std::move(*args_group->group()).take_stream();
  while (std::optional<TokenTree> tree = trees.next()) out.item.push(std::move(*tree));
  return out;
}

// What a macro made of an invocation, with the map that resolves its spans.
struct Expansion {
  std::shared_ptr<const std::string> source;
  TokenStream output;
  text::SourceMap map;
};

inline Expansion expand(entry::Macro macro, std::string_view args, std::string_view item) {
  Invocation in = invocation(args, item);
  TokenStream output = entry::expand(macro, std::move(in.args), std::move(in.item));
  return {std::move(in.source), std::move(output), std::move(in.map)};
}

// The stream as source text, through the lexer, for comparison with an output.
inline std::string normalized(std::string_view source) {
  return text::print(text::lex_ok(source).stream);
}

// What every token's span covers, depth first (a group before its contents), joined by
// spaces; `@` stands for the call site.
inline void append_spans(const TokenStream& stream, const text::SourceMap& map, std::string& out) {
  TokenStream::IntoIter trees = TokenStream(stream).into_iter();
  while (std::optional<TokenTree> tree = trees.next()) {
    if (!out.empty()) out += ' ';
    out += tree->span() == Span::call_site() ? "@" : map.text(tree->span());
    if (const proc_macro::Group* group = tree->group()) append_spans(group->stream(), map, out);
  }
}

inline std::string spans(const TokenStream& stream, const text::SourceMap& map) {
  std::string out;
  append_spans(stream, map, out);
  return out;
}

// The error the output reports, if it is exactly `compile_error ! { "message" }` with the
// first two tokens on one span and the last two on another; otherwise the message says
// what the output was.
inline Located read_compile_error(const TokenStream& output, const text::SourceMap& map) {
  const Located wrong{"not a compile_error! invocation: " + text::print(output), "", ""};
  std::vector<TokenTree> trees;
  TokenStream::IntoIter iter = TokenStream(output).into_iter();
  while (std::optional<TokenTree> tree = iter.next()) trees.push_back(std::move(*tree));
  if (trees.size() != 3 || !trees[0].is_ident("compile_error") || !trees[1].is_punct('!') ||
      trees[1].punct()->spacing() != proc_macro::Spacing::Alone ||
      !trees[2].is_group(proc_macro::Delimiter::Brace)) {
    return wrong;
  }
  TokenStream::IntoIter inner = TokenStream(trees[2].group()->stream()).into_iter();
  std::optional<TokenTree> literal = inner.next();
  if (!literal || literal->literal() == nullptr || inner.next()) return wrong;
  const std::optional<std::string_view> message = literal->literal()->string_value();
  if (!message || trees[1].span() != trees[0].span() || trees[2].span() != literal->span()) {
    return wrong;
  }
  return {std::string(*message), map.text(trees[0].span()), map.text(literal->span())};
}

}  // namespace epochsentry::fixture
