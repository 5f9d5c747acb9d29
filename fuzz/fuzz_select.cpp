// `cfg_select!` on arbitrary tokens, handed over as the compiler does, each group's contents
// held until fetched. Its output is an error alone, input tokens unchanged (a run of the
// top-level trees or the contents of one top-level brace group, never fetched), or the arms
// left undecided for `::core::cfg_select!`. Around the
// input: `_ => { input }` gives the input back unread, an arm not taken leaves it unread,
// `since(1.0) => input, _ => x` and `_ => input` give an input with no `=` at its top level
// back tree for tree, and `input => {}` reports what `cfg!(input)` reports, at the same
// tokens, with `=>` in place of the end of the input, or its predicate in the arm it leaves
// to the standard library.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "entry.hpp"
#include "shapes.hpp"
#include "text/held.hpp"
#include "text/lex.hpp"
#include "version.hpp"

namespace epochsentry::fuzz {
namespace {

using entry::Macro;
using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// Spans that no lexed token has, for the tokens the checks put around the input.
constexpr Span ARROW_BEGIN{UINT32_MAX - 2};
constexpr Span ARROW_END{UINT32_MAX - 1};

TokenStream arrow() {
  Punct eq('=', Spacing::Joint);
  eq.set_span(ARROW_BEGIN);
  Punct gt('>', Spacing::Alone);
  gt.set_span(ARROW_END);
  TokenStream out(eq);
  out.push(gt);
  return out;
}

TokenStream ident(const char* text) { return TokenStream(Ident(text, Span::call_site())); }

TokenStream call(const char* keyword, std::string_view argument) {
  TokenStream out = ident(keyword);
  out.push(Group(Delimiter::Parenthesis, text::lex_ok(argument).stream));
  return out;
}

TokenStream concat(std::initializer_list<TokenStream> parts) {
  TokenStream out;
  for (const TokenStream& part : parts) out.extend(part);
  return out;
}

TokenStream braced(TokenStream contents) { return TokenStream(Group(Delimiter::Brace, contents)); }

TokenStream comma() { return TokenStream(Punct(',', Spacing::Alone)); }

Trees expand(const TokenStream& input) {
  return trees(entry::expand(Macro::CfgSelect, input, TokenStream()));
}

bool is_run_of(const Trees& output, const Trees& input) {
  if (output.size() > input.size()) return false;
  for (std::size_t begin = 0; begin + output.size() <= input.size(); ++begin) {
    if (same(output, Trees(input.begin() + begin, input.begin() + begin + output.size()))) {
      return true;
    }
  }
  return false;
}

// The arms of `::core::cfg_select! { arms }` made here: the arms left to the compiler.
std::optional<Trees> arms_for_std(const Trees& output) {
  static const Trees path = trees(text::lex_ok("::core::cfg_select!").stream);
  if (output.size() != path.size() + 1) return std::nullopt;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!same(output[i], path[i], Spans::Ignored) || !made_here(output[i])) return std::nullopt;
  }
  const TokenTree& arms = output.back();
  if (!arms.is_group(Delimiter::Brace) || arms.span() != Span::call_site() || arms.origin() != 0) {
    return std::nullopt;
  }
  return trees(arms.group()->stream());
}

// The input itself as the invocation: no top-level brace group is ever entered, and what
// comes back is an error or input trees as they came.
void check_invocation(const TokenStream& input, const std::set<std::uint32_t>& spans) {
  text::HeldStreams held;
  const TokenStream output = entry::expand(Macro::CfgSelect, held.foreign(input), TokenStream());
  const Sequence<TokenTree>& held_top = held.trees(1);
  const Trees top(held_top.begin(), held_top.end());
  for (const TokenTree& tree : top) {
    if (!tree.is_group(Delimiter::Brace)) continue;
    require(!held.contents_fetched(*tree.group()), "no brace group at the top level is read");
  }
  const Trees out = trees(output);
  if (compile_error_message(out, spans) || is_run_of(out, top) || arms_for_std(out)) return;
  for (const TokenTree& tree : top) {
    if (tree.is_group(Delimiter::Brace) && same(out, trees(tree.group()->stream()))) return;
  }
  fail("the output is an error, a run of top-level trees or a braced body's contents", show(out));
}

// `_ => { input }` hands the input back as the stream it came as, unread; a false arm's
// braced body is never read either.
void check_braced(const TokenStream& input) {
  text::HeldStreams body;
  const TokenStream taken = entry::expand(
      Macro::CfgSelect, concat({ident("_"), arrow(), braced(body.foreign(input))}), {});
  require(body.fetched().empty(), "a taken braced body is handed back unread");
  require(same(trees(taken), trees(input)), "a taken braced body comes back unchanged",
          [&] { return show(trees(taken)); });

  text::HeldStreams skipped;
  const Trees none = expand(concat({call("before", "1.0"), arrow(), braced(skipped.foreign(input)),
                                    ident("_"), arrow(), braced(TokenStream())}));
  require(skipped.fetched().empty() && none.empty(), "a braced body not taken is never read");
}

// An unbraced body ends at the last top-level comma before the next `=>`, or at the end
// without a final comma; a body with no `=` at its top level is handed back tree for tree.
void check_unbraced(const TokenStream& input) {
  const Trees body = trees(input);
  if (body.empty() || body.front().is_punct(',') || body.front().is_group(Delimiter::Brace)) {
    return;
  }
  for (const TokenTree& tree : body) {
    if (tree.is_punct('=')) return;
  }
  const Trees first = expand(
      concat({call("since", "1.0"), arrow(), input, comma(), ident("_"), arrow(), ident("x")}));
  require(same(first, body), "an unbraced body before another arm comes back unchanged",
          [&] { return show(first); });
  if (body.back().is_punct(',')) return;
  const Trees last = expand(concat({ident("_"), arrow(), input}));
  require(same(last, body), "an unbraced last body comes back unchanged",
          [&] { return show(last); });
}

// `input => {}` reads the input as `cfg!` does. (`_` starts the wildcard instead, and an
// empty selector is reported at the arrow.)
void check_selector(const TokenStream& input, std::set<std::uint32_t> spans) {
  const Trees flat = dissolved(input);
  if (flat.empty() || flat.front().is_ident("_")) return;
  for (const TokenTree& tree : trees(input)) {
    if (tree.is_punct('=')) return;
  }
  spans.insert({ARROW_BEGIN.id, ARROW_END.id});
  const Trees cfg = trees(entry::expand(Macro::Cfg, input, TokenStream()));
  const Trees select = expand(concat({input, arrow(), braced(TokenStream())}));
  const std::optional<std::string> select_error = compile_error_message(select, spans);
  const std::optional<std::string> cfg_error = compile_error_message(cfg, spans);
  const auto seen = [&] { return show(cfg) + " / " + show(select); };
  if (!cfg_error) {
    const Decision decision = cfg_decision(cfg, spans);
    if (decision.kind != Decision::Kind::Predicate) {
      const bool holds = decision.kind == Decision::Kind::Holds;
      require(holds ? select.empty() : select_error && select_error->rfind("none of", 0) == 0,
              "an arm is taken exactly when `cfg!` of its selector is `true`", seen);
      return;
    }
    if (BUILD_VERSION.minor < 95) {
      require(select_error && select_error->find("needs rustc 1.95") != std::string::npos,
              "an arm left undecided needs the standard library's `cfg_select!`", seen);
      return;
    }
    Trees expected = decision.predicate;
    expected.insert(expected.end(), {Punct('=', Spacing::Joint), Punct('>', Spacing::Alone),
                                     Group(Delimiter::Brace, TokenStream())});
    const std::optional<Trees> arms = arms_for_std(select);
    require(arms && same(*arms, expected),
            "an arm left undecided goes to the standard library's `cfg_select!` with the "
            "predicate of `cfg!`",
            seen);
    return;
  }
  // A token after the whole selector stands at the top level; inside a group it is
  // unexpected for both.
  bool after_selector = false;
  for (const TokenTree& tree : flat) after_selector |= tree.span() == cfg[0].span();
  const std::string expected =
      *cfg_error == "unexpected token" && after_selector ? "expected `=>`" : *cfg_error;
  require(select_error == expected && cfg[0].span() == select[0].span() &&
              cfg[2].span() == select[2].span(),
          "a selector's error is that of `cfg!`, at the same tokens", seen);
}

void test_one(std::string_view bytes) {
  const std::optional<text::Lexed> lexed = text::lex(bytes);
  if (!lexed) return;
  const TokenStream& input = lexed->stream;
  const std::set<std::uint32_t> spans = spans_of(input);
  check_invocation(input, spans);
  check_braced(input);
  check_unbraced(input);
  check_selector(input, spans);
}

}  // namespace
}  // namespace epochsentry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  epochsentry::fuzz::test_one(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
