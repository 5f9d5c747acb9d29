// `nested` on arbitrary arguments and items, the item handed over as the compiler does,
// each group's contents held until fetched. Its output is a `compile_error!` for each error,
// with one of the library's messages at input tokens, then the item; arguments are always
// reported. An item in which no identifier `epochsentry` stands, to any depth, comes back as
// the compiler's own trees, no group of it made anew; without arguments, one whose printed
// text does not hold the word comes back unread. And the input as the selector of a
// field's `#[epochsentry::any(..)]` keeps the field, drops it, leaves it to a `cfg`
// predicate, or fails exactly as `cfg!` of `any(..)` does, with the same message.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check.hpp"
#include "entry.hpp"
#include "invocation.hpp"
#include "nested.hpp"
#include "shapes.hpp"
#include "text/held.hpp"
#include "text/print.hpp"

namespace epochsentry::fuzz {
namespace {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// The span of the brackets the field check makes, which no lexed token has.
constexpr Span BRACKETS{UINT32_MAX - 1};

// The errors in front of the output, taken apart, and the trees after them.
struct Split {
  std::vector<std::string> errors;
  Trees rest;
};

Split split(const Trees& output, const std::set<std::uint32_t>& spans) {
  Split out;
  std::size_t at = 0;
  while (at + 3 <= output.size() && output[at].is_ident("compile_error")) {
    const std::optional<std::string> message =
        compile_error_message(Trees(output.begin() + at, output.begin() + at + 3), spans);
    if (!message) break;
    out.errors.push_back(*message);
    at += 3;
  }
  out.rest.assign(output.begin() + at, output.end());
  return out;
}

// Whether the identifier `epochsentry` stands anywhere in the stream, walked with a stack.
bool names_the_library(const TokenStream& stream) {
  std::vector<Trees> pending{trees(stream)};
  while (!pending.empty()) {
    const Trees level = std::move(pending.back());
    pending.pop_back();
    for (const TokenTree& tree : level) {
      if (tree.is_ident("epochsentry")) return true;
      if (const Group* group = tree.group()) pending.push_back(trees(group->stream()));
    }
  }
  return false;
}

// A group handed back as itself still holds its contents as the held stream it came with.
bool still_held(const TokenTree& out, const TokenTree& in) {
  const Group* group = out.group();
  if (group == nullptr) return true;
  const Sequence<TokenStream::Piece>& was = in.group()->stream().pieces();
  const Sequence<TokenStream::Piece>& is = group->stream().pieces();
  if (was.empty()) return is.empty();
  return is.size() == 1 && is[0].foreign() != nullptr &&
         is[0].foreign()->handle == was[0].foreign()->handle;
}

// The output is the held item itself, still unread.
bool unread_item(const TokenStream& output, const text::HeldStreams& held) {
  if (!held.fetched().empty()) return false;
  const Sequence<TokenStream::Piece>& pieces = output.pieces();
  if (held.trees(1).empty()) return pieces.empty();
  return pieces.size() == 1 && pieces[0].foreign() != nullptr && pieces[0].foreign()->handle == 1;
}

void check_invocation(const Invocation& in) {
  text::HeldStreams held;
  const TokenStream output = nested::expand(in.args, held.foreign(in.item));
  if (in.args.is_empty() && text::print(in.item).find("epochsentry") == std::string::npos) {
    require(unread_item(output, held),
            "an item whose printed text does not name the library goes back unread",
            [&] { return show(trees(output)); });
  }
  const Split out = split(trees(output), in.spans);
  const auto seen = [&] { return show(out.rest); };
  if (!in.args.is_empty()) {
    require(!out.errors.empty() && out.errors[0] == "unexpected argument: `nested` takes none",
            "an argument is reported first", seen);
  }
  if (!in.args.is_empty() || names_the_library(in.item)) return;
  require(out.errors.empty(), "an item that names no `epochsentry` has nothing to report", seen);
  const Sequence<TokenTree>& held_top = held.trees(1);
  const Trees top(held_top.begin(), held_top.end());
  require(same(out.rest, top), "an item that names no `epochsentry` comes back as it came", seen);
  for (std::size_t i = 0; i < top.size(); ++i) {
    require(still_held(out.rest[i], top[i]), "a group with nothing to rewrite is not made anew",
            seen);
  }
}

// `struct S { #[epochsentry::any(input)] a: u8 }` beside `cfg!(any(input))`.
void check_field(const TokenStream& input, std::set<std::uint32_t> spans) {
  TokenStream attribute(Ident("epochsentry", Span::call_site()));
  attribute.push(Punct(':', Spacing::Joint));
  attribute.push(Punct(':', Spacing::Alone));
  attribute.push(Ident("any", Span::call_site()));
  attribute.push(Group(Delimiter::Parenthesis, input));
  TokenStream fields(Punct('#', Spacing::Alone));
  fields.push(Group(Delimiter::Bracket, std::move(attribute), BRACKETS, 0));
  fields.push(Ident("a", Span::call_site()));
  TokenStream item(Ident("S", Span::call_site()));
  item.push(Group(Delimiter::Brace, std::move(fields)));

  TokenStream selector(Ident("any", Span::call_site()));
  selector.push(Group(Delimiter::Parenthesis, input));
  const Trees cfg = trees(entry::expand(entry::Macro::Cfg, selector, TokenStream()));
  spans.insert(BRACKETS.id);
  const Split out = split(trees(nested::expand(TokenStream(), item)), spans);
  const auto seen = [&] { return show(cfg) + " / " + show(out.rest); };
  const std::optional<std::string> cfg_error = compile_error_message(cfg, spans);
  if (cfg_error) {
    require(out.errors.size() == 1 && out.errors[0] == *cfg_error,
            "a field's selector fails as `cfg!` of it does", seen);
    return;
  }
  require(out.errors.empty() && out.rest.size() == 2,
          "a field's selector that holds or fails "
          "reports nothing",
          seen);
  // `cfg!` is `true`, `false`, or a block that leaves a `cfg` predicate to the compiler.
  const bool holds = cfg.size() == 1 && cfg[0].is_ident("true");
  const bool fails = cfg.size() == 1 && cfg[0].is_ident("false");
  const Trees body = trees(out.rest[1].group()->stream());
  const Trees meta = trees(body.at(1).group()->stream());
  if (holds) {
    require(body.size() == 3 && meta.at(0).is_ident("cfg_attr"),
            "a field whose selector holds is kept behind the allow prefix alone", seen);
    return;
  }
  // A predicate left to the compiler is the user's, which may itself read `any()`.
  const Trees condition = trees(meta.at(1).group()->stream());
  const bool dropped = condition.size() == 2 && condition[0].is_ident("any") &&
                       condition[1].is_group(Delimiter::Parenthesis) &&
                       trees(condition[1].group()->stream()).empty();
  require(meta[0].is_ident("cfg") && (!fails || dropped),
          "a field is dropped or left to a predicate as `cfg!` of its selector says", seen);
  require(body.size() == (fails ? 3u : 5u),
          "a field left to a predicate has the allow prefix, a dropped one not", seen);
}

void test_one(const std::uint8_t* data, std::size_t size) {
  const std::optional<Invocation> in = invocation(data, size);
  if (!in) return;
  check_invocation(*in);
  check_field(in->item, in->spans);
}

}  // namespace
}  // namespace epochsentry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  epochsentry::fuzz::test_one(data, size);
  return 0;
}
