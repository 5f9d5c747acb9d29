// The selector attributes on arbitrary arguments and items. Each output is an error
// alone, nothing, or the item unchanged behind the allow prefix, with `#[cfg(P)]` where a
// predicate is left to the compiler; the item is never read;
// `since(B)` and `before(B)` never agree, for the built compiler and for others; `not`,
// `any` and `all` agree with `cfg!` of their arguments.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "check.hpp"
#include "entry.hpp"
#include "expr.hpp"
#include "invocation.hpp"
#include "iter.hpp"
#include "shapes.hpp"
#include "token.hpp"
#include "version.hpp"

namespace epochsentry::fuzz {
namespace {

using entry::Macro;
using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;

struct Outcome {
  enum class Kind { Error, Dropped, Kept, Left } kind = Kind::Dropped;
  std::string message;
  Trees predicate;  // for `Left`
};

// What stands in front of the item: the allow prefix, then `#[cfg(P)]` for a selector left
// to the compiler.
std::size_t trees_before(const Outcome& outcome) {
  return ALLOW_PREFIX_TREES + (outcome.kind == Outcome::Kind::Left ? 2 : 0);
}

Outcome outcome(const Trees& output, const Invocation& in) {
  if (output.empty()) return {Outcome::Kind::Dropped, "", {}};
  if (std::optional<std::string> message = compile_error_message(output, in.spans)) {
    return {Outcome::Kind::Error, std::move(*message), {}};
  }
  Outcome result{Outcome::Kind::Kept, "", {}};
  if (std::optional<Trees> predicate = attribute_arguments(output, ALLOW_PREFIX_TREES, "cfg")) {
    result = {Outcome::Kind::Left, "", std::move(*predicate)};
  }
  const Trees item = trees(in.item);
  const std::size_t before = std::min(output.size(), trees_before(result));
  const Trees rest(output.begin() + before, output.end());
  require(has_allow_prefix(output) && same(rest, item),
          "a selector attribute gives an error alone, nothing, or the item behind the allow "
          "prefix, and `#[cfg(P)]` when the selector is left to the compiler",
          [&] { return show(output); });
  return result;
}

// The item is handed over as the compiler does, unfetched: it must stay so, and go back
// as the compiler's own stream when it is kept.
Outcome expand(Macro macro, const Invocation& in) {
  const ForeignItem item(in.item);
  const TokenStream output = entry::expand(macro, in.args, item.stream());
  require(item.fetched == 0, "a selector attribute never reads its item");
  const Outcome result = outcome(trees(output), in);
  if (result.kind == Outcome::Kind::Kept || result.kind == Outcome::Kind::Left) {
    require(item.ends_output(output, trees_before(result)),
            "a kept item goes back as the stream it came as");
  }
  return result;
}

// The selector `keyword(args)`, or the bare keyword for empty arguments, as `cfg!` reads it.
TokenStream selector(const char* keyword, const TokenStream& args) {
  TokenStream out(Ident(keyword, Span::call_site()));
  if (!args.is_empty()) out.push(Group(Delimiter::Parenthesis, args));
  return out;
}

std::optional<Expr> parse(TokenStream stream) {
  Cursor cursor(std::move(stream));
  Result<Expr> expr = expr::parse(cursor);
  if (!expr || !token::parse_end(cursor)) return std::nullopt;
  return std::move(expr).value();
}

// Compilers of every channel, around the releases and dates that selectors name.
const Version VERSIONS[] = {
    {0, 0, Channel::stable()},
    {93, 1, Channel::stable()},
    {34, 0, Channel::stable()},
    {94, 0, Channel::beta()},
    {86, 0, Channel::nightly({2025, 1, 1})},
    {31, 2, Channel::nightly({2016, 2, 29})},
    {UINT16_MAX, UINT16_MAX, Channel::nightly({UINT16_MAX, UINT8_MAX, UINT8_MAX})},
    {50, 7, Channel::dev()},
};

void check_since_before(const Outcome& since, const Outcome& before, const Invocation& in) {
  const auto seen = [&] { return since.message + " / " + before.message; };
  if (since.kind == Outcome::Kind::Error || before.kind == Outcome::Kind::Error) {
    // Only the bare keywords, for empty arguments, fail with messages that name them.
    require(since.kind == before.kind && (in.args.is_empty() || since.message == before.message),
            "`since` and `before` read the same bound", seen);
    return;
  }
  require(since.kind != before.kind, "`since(B)` and `before(B)` never agree", seen);
  const std::optional<Expr> since_expr = parse(selector("since", in.args));
  const std::optional<Expr> before_expr = parse(selector("before", in.args));
  require(since_expr && before_expr, "a bound that expands also parses");
  for (const Version& version : VERSIONS) {
    require(since_expr->eval(version) != before_expr->eval(version),
            "`since(B)` and `before(B)` never agree, on any compiler",
            [&] { return std::to_string(version.minor) + "." + std::to_string(version.patch); });
  }
}

int index(Macro macro) { return static_cast<int>(macro); }

// `not`, `any` and `all` around one selector that `cfg!` reads: the negation, the same
// value twice, or the nesting bound, which the extra level may pass; a predicate left to
// the compiler is `cfg!`'s, in `not` for `not`.
void check_combinators(const Outcome (&outcomes)[entry::MACRO_COUNT], const Invocation& in) {
  const Trees truth = trees(entry::expand(Macro::Cfg, in.args, TokenStream()));
  if (compile_error_message(truth, in.spans)) return;
  const Decision decision = cfg_decision(truth, in.spans);
  const bool left = decision.kind == Decision::Kind::Predicate;
  const bool holds = decision.kind == Decision::Kind::Holds;
  const std::pair<Macro, bool> expected[] = {
      {Macro::Not, !holds}, {Macro::Any, holds}, {Macro::All, holds}};
  for (const auto& [macro, kept] : expected) {
    const Outcome& got = outcomes[index(macro)];
    const Trees predicate =
        macro == Macro::Not ? wrapped("not", decision.predicate) : decision.predicate;
    const bool agrees =
        (left ? got.kind == Outcome::Kind::Left && same(got.predicate, predicate)
              : got.kind == (kept ? Outcome::Kind::Kept : Outcome::Kind::Dropped)) ||
        (got.kind == Outcome::Kind::Error && got.message == expr::nesting_message().view());
    require(agrees, "`not`, `any` and `all` agree with `cfg!` of their argument",
            [&] { return got.message + show(got.predicate); });
  }
}

void test_one(const Invocation& in) {
  Outcome outcomes[entry::MACRO_COUNT];
  for (Macro macro : {Macro::Stable, Macro::Beta, Macro::Nightly, Macro::Since, Macro::Before,
                      Macro::Not, Macro::Any, Macro::All}) {
    outcomes[index(macro)] = expand(macro, in);
  }
  check_since_before(outcomes[index(Macro::Since)], outcomes[index(Macro::Before)], in);
  check_combinators(outcomes, in);
  if (!in.args.is_empty()) return;
  int kept = 0;
  for (Macro macro : {Macro::Stable, Macro::Beta, Macro::Nightly}) {
    kept += outcomes[index(macro)].kind == Outcome::Kind::Kept;
  }
  require(kept == 1, "exactly one of `stable`, `beta` and `nightly` holds");
}

}  // namespace
}  // namespace epochsentry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const std::optional<epochsentry::fuzz::Invocation> in =
          epochsentry::fuzz::invocation(data, size)) {
    epochsentry::fuzz::test_one(*in);
  }
  return 0;
}
