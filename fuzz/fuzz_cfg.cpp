// `cfg!` on arbitrary tokens. Its output is `true` or `false` at the call site, or an error
// alone; an invisible group around the input changes nothing; a token after a selector is
// "unexpected token" there; `not`, `any`, `all` and `not(not(..))` around a selector give
// its negation, its value, or the nesting bound.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "check.hpp"
#include "entry.hpp"
#include "expr.hpp"
#include "shapes.hpp"
#include "text/lex.hpp"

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

struct Outcome {
  std::optional<Decision> decision;
  std::string message;  // when it does not parse
};

Outcome cfg(const TokenStream& input, const std::set<std::uint32_t>& spans) {
  const Trees output = trees(entry::expand(Macro::Cfg, input, TokenStream()));
  if (std::optional<std::string> message = compile_error_message(output, spans)) {
    return {std::nullopt, std::move(*message)};
  }
  return {cfg_decision(output, spans), ""};
}

TokenStream around(const char* keyword, TokenStream inner) {
  TokenStream out(Ident(keyword, Span::call_site()));
  out.push(Group(Delimiter::Parenthesis, std::move(inner)));
  return out;
}

Decision negated(const Decision& decision) {
  switch (decision.kind) {
    case Decision::Kind::Holds: return {Decision::Kind::Fails, {}};
    case Decision::Kind::Fails: return {Decision::Kind::Holds, {}};
    case Decision::Kind::Predicate:
      return {Decision::Kind::Predicate, wrapped("not", decision.predicate)};
  }
  return decision;
}

bool same_decision(const Decision& a, const Decision& b) {
  return a.kind == b.kind && same(a.predicate, b.predicate);
}

void check_wrapped(const TokenStream& input, const Decision& decision,
                   const std::set<std::uint32_t>& spans) {
  const std::pair<TokenStream, Decision> wrapped[] = {
      {around("not", input), negated(decision)},
      {around("any", input), decision},
      {around("all", input), decision},
      {around("not", around("not", input)), negated(negated(decision))},
  };
  for (const auto& [selector, expected] : wrapped) {
    const Outcome got = cfg(selector, spans);
    require((got.decision && same_decision(*got.decision, expected)) ||
                (!got.decision && got.message == expr::nesting_message().view()),
            "`not`, `any` and `all` around a selector decide as it does, a predicate left "
            "wrapped in `not` or as it is",
            [&] { return got.decision ? show(got.decision->predicate) : got.message; });
  }
}

// A token after a selector is left over: "unexpected token", pointing at it. It gets a
// span that no input token has.
void check_token_after(const TokenStream& input, std::set<std::uint32_t> spans) {
  const Span comma_span{UINT32_MAX};
  Punct comma(',', Spacing::Alone);
  comma.set_span(comma_span);
  TokenStream more = input;
  more.push(comma);
  spans.insert(comma_span.id);
  const Trees error = trees(entry::expand(Macro::Cfg, more, TokenStream()));
  require(compile_error_message(error, spans) == std::string("unexpected token") &&
              error[0].span() == comma_span && error[2].span() == comma_span,
          "a token after the selector is unexpected, and the error points at it",
          [&] { return show(error); });
}

void test_one(std::string_view bytes) {
  const std::optional<text::Lexed> lexed = text::lex(bytes);
  if (!lexed) return;
  const TokenStream& input = lexed->stream;
  const std::set<std::uint32_t> spans = spans_of(input);
  const Outcome outcome = cfg(input, spans);

  const Trees plain = trees(entry::expand(Macro::Cfg, input, TokenStream()));
  const Trees invisible =
      trees(entry::expand(Macro::Cfg, TokenStream(Group(Delimiter::None, input)), TokenStream()));
  require(same(plain, invisible), "an invisible group around the input changes nothing",
          [&] { return show(plain) + " / " + show(invisible); });
  if (!outcome.decision) return;
  check_wrapped(input, *outcome.decision, spans);
  check_token_after(input, spans);
}

}  // namespace
}  // namespace epochsentry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  epochsentry::fuzz::test_one(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
