// `attr` on arbitrary arguments and items. Its output is an error alone, the item as it
// came, or behind the allow prefix the item with `#[cfg_attr(all(), <the rest of the
// arguments>)]` (`#[cfg_attr(P, ...)]` with a predicate left to the compiler) in front or
// with `const` before the qualifiers pending at its first top-level `fn`; `const` left to a
// predicate gives the item twice, made `const` under `#[cfg(P)]` and as written under
// `#[cfg(not(P))]`.
// Which one agrees with `cfg!` of the selector (the arguments up to their first top-level
// comma), and only `const` reads the item.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "check.hpp"
#include "entry.hpp"
#include "invocation.hpp"
#include "shapes.hpp"
#include "text/lex.hpp"

namespace epochsentry::fuzz {
namespace {

using entry::Macro;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

enum class Outcome { Error, Unchanged, Attributes, Const, ConstWhere };

constexpr const char* NO_FN = "only allowed on a fn item";

Trees slice(const Trees& trees, std::size_t begin, std::size_t end) {
  return Trees(trees.begin() + begin, trees.begin() + end);
}

// The arguments as the macro reads them: the selector, which has no comma at its top
// level, and what follows the comma after it.
struct Args {
  Trees selector;
  std::optional<Trees> then;  // nothing when there is no comma
};

Args split(const TokenStream& args) {
  const Trees flat = dissolved(args);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    if (flat[i].is_punct(',')) return {slice(flat, 0, i), slice(flat, i + 1, flat.size())};
  }
  return {flat, std::nullopt};
}

// `cfg!` of the selector decides it as `kind`, with `predicate` left when it is left.
void require_cfg(const Trees& selector, Decision::Kind kind, const Trees& predicate,
                 const std::set<std::uint32_t>& spans) {
  const Trees output = trees(entry::expand(Macro::Cfg, stream(selector), TokenStream()));
  const Decision decision = cfg_decision(output, spans);
  require(decision.kind == kind && same(decision.predicate, predicate),
          "`attr` decides its selector as `cfg!` does", [&] { return show(selector); });
}

// `#[cfg_attr(P, rest)]` made here at `at`, split at the first comma at its top level,
// which no predicate has.
std::optional<std::pair<Trees, Trees>> cfg_attr_where(const Trees& output, std::size_t at) {
  const std::optional<Trees> inner = attribute_arguments(output, at, "cfg_attr");
  if (!inner) return std::nullopt;
  for (std::size_t i = 0; i < inner->size(); ++i) {
    if ((*inner)[i].is_punct(',') && made_here((*inner)[i])) {
      return std::make_pair(slice(*inner, 0, i), slice(*inner, i + 1, inner->size()));
    }
  }
  return std::nullopt;
}

// The then-part is `const`, with one comma after it at most.
std::optional<Span> const_keyword(const Trees& then) {
  const bool is_const = !then.empty() && then[0].is_ident("const") &&
                        (then.size() == 1 || (then.size() == 2 && then[1].is_punct(',')));
  return is_const ? std::optional<Span>(then[0].span()) : std::nullopt;
}

// The pending qualifiers of const insertion, as its state table has them: a token joins
// them when its rank rises above the current one (a literal ranks as the ABI right after
// `extern`); any other token flushes them, and the rank falls back to none.
int rank_after(const TokenTree& token, int current) {
  constexpr int ABI = 4;
  const char* const ranked[] = {"async", "unsafe", "extern"};
  int rank = token.literal() && current == ABI - 1 ? ABI : 0;
  for (int r = 1; r < ABI; ++r) {
    if (token.is_ident(ranked[r - 1])) rank = r;
  }
  return rank > current ? rank : 0;
}

// Where `const` goes in the item (invisible groups dissolved): before the qualifiers
// pending when the first top-level `fn` comes; nothing without a `fn`.
std::optional<std::size_t> const_position(const Trees& item) {
  std::size_t pending_from = 0;
  int rank = 0;
  for (std::size_t i = 0; i < item.size(); ++i) {
    if (item[i].is_ident("fn")) return rank == 0 ? i : pending_from;
    const int next = rank_after(item[i], rank);
    if (next != 0 && rank == 0) pending_from = i;
    rank = next;
  }
  return std::nullopt;
}

// The item's tokens with `const` inserted there, carrying the span of the `const` in the
// arguments; nothing else changed.
void check_const(const Trees& output, const Trees& item, Span keyword) {
  const auto seen = [&] { return show(output) + "\nitem: " + show(item); };
  const std::optional<std::size_t> at = const_position(item);
  require(at.has_value(), "`const` is made only of an item with a top-level `fn`", seen);
  require(output.size() == item.size() + 1 && same(slice(output, 0, *at), slice(item, 0, *at)) &&
              same(slice(output, *at + 1, output.size()), slice(item, *at, item.size())),
          "`const` goes before the qualifiers pending at the first top-level `fn`", seen);
  require(
      output[*at].is_ident("const") && output[*at].span() == keyword && output[*at].origin() == 0,
      "the inserted `const` is new, with the span of the `const` in the arguments", seen);
}

// `const` left to the predicate, after the allow prefix: `#[cfg(P)]` on the item made
// `const`, then behind the prefix again `#[cfg(not(P))]` on the item as `const` reads it.
void check_const_where(const Trees& rest, const Invocation& in, Span keyword,
                       const Trees& selector) {
  const auto seen = [&] { return show(rest); };
  const Trees item = dissolved(in.item);
  const std::optional<Trees> predicate = attribute_arguments(rest, 0, "cfg");
  const std::size_t second = 2 + item.size() + 1;
  require(predicate && rest.size() == second + ALLOW_PREFIX_TREES + 2 + item.size(),
          "`const` left to a predicate gives the item twice, each under its `cfg`", seen);
  check_const(slice(rest, 2, second), item, keyword);
  const Trees written = slice(rest, second, rest.size());
  const std::optional<Trees> negated = attribute_arguments(written, ALLOW_PREFIX_TREES, "cfg");
  require(has_allow_prefix(written) && negated && same(*negated, wrapped("not", *predicate)),
          "the item as written stands behind the allow prefix where the predicate fails", seen);
  require(same(slice(written, ALLOW_PREFIX_TREES + 2, written.size()), item),
          "the item as written is the item as `const` reads it", seen);
  require_cfg(selector, Decision::Kind::Predicate, *predicate, in.spans);
}

Outcome outcome(const Trees& output, const Invocation& in) {
  if (compile_error_message(output, in.spans)) return Outcome::Error;
  const Args args = split(in.args);
  const auto seen = [&] { return show(output); };
  require(args.then && !args.then->empty(), "an `attr` without a then-part is an error", seen);
  const std::optional<Span> keyword = const_keyword(*args.then);
  require(keyword || !args.then->front().is_ident("const"),
          "a then-part that starts with `const` is `const` alone", seen);

  const Trees item = trees(in.item);
  if (same(output, item)) {
    require_cfg(args.selector, Decision::Kind::Fails, {}, in.spans);
    return Outcome::Unchanged;
  }
  require(has_allow_prefix(output), "what `attr` adds stands behind the allow prefix", seen);
  const Trees rest = slice(output, ALLOW_PREFIX_TREES, output.size());
  if (keyword && attribute_arguments(rest, 0, "cfg")) {
    check_const_where(rest, in, *keyword, args.selector);
    return Outcome::ConstWhere;
  }
  if (keyword) {
    require_cfg(args.selector, Decision::Kind::Holds, {}, in.spans);
    check_const(rest, dissolved(in.item), *keyword);
    return Outcome::Const;
  }
  if (const std::optional<Trees> attributes = cfg_attr_attributes(rest, 0)) {
    require_cfg(args.selector, Decision::Kind::Holds, {}, in.spans);
    require(same(*attributes, *args.then) && same(slice(rest, 2, rest.size()), item),
            "the then-part goes to `cfg_attr` in front of the unchanged item", seen);
    return Outcome::Attributes;
  }
  const std::optional<std::pair<Trees, Trees>> parts = cfg_attr_where(rest, 0);
  require(parts && same(parts->second, *args.then) && same(slice(rest, 2, rest.size()), item),
          "the then-part goes to `cfg_attr` under the predicate left, in front of the unchanged "
          "item",
          seen);
  require_cfg(args.selector, Decision::Kind::Predicate, parts->first, in.spans);
  return Outcome::Attributes;
}

// The item is handed over as the compiler does, unfetched: only `const` may read it, and
// an item left as it is goes back as the compiler's own stream.
void test_one(const Invocation& in) {
  const ForeignItem item(in.item);
  const TokenStream output = entry::expand(Macro::Attr, in.args, item.stream());
  const int fetched = item.fetched;
  const Trees out = trees(output);
  const Outcome result = outcome(out, in);
  const bool no_fn = compile_error_message(out, in.spans) == std::string(NO_FN);
  if (no_fn) require(!const_position(dissolved(in.item)), "an item with a `fn` takes `const`");
  if (fetched != 0) {
    require(result == Outcome::Const || result == Outcome::ConstWhere || no_fn,
            "only `const` reads the item");
  } else if (result == Outcome::Unchanged || result == Outcome::Attributes) {
    const std::size_t before = result == Outcome::Unchanged ? 0 : ALLOW_PREFIX_TREES + 2;
    require(item.ends_output(output, before), "an item left as it is goes back as it came");
  }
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
