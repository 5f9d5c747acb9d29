// The C ABI: one outcome left per invocation, the output on success, and a failure with its
// message, never an exception, whatever goes wrong inside the core.
#include "ffi.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_compiler.hpp"
#include "text/lex.hpp"
#include "text/print.hpp"
#include "wire.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using proc_macro::Literal;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

std::uint8_t index(Macro macro) { return static_cast<std::uint8_t>(macro); }

// The compiler side of one invocation: its inputs kept as handles 0 and 1.
struct Call {
  fake::FakeCompiler compiler;
  ffi::Invocation invocation;

  Call(const char* args, const char* item) {
    const TokenStream args_stream = text::lex_ok(args).stream;
    const TokenStream item_stream = text::lex_ok(item).stream;
    invocation = {index(Macro::Stable), compiler.input(args_stream), args_stream.is_empty(),
                  compiler.input(item_stream), item_stream.is_empty()};
  }

  // What `expand` led to.
  fake::Delivery run(ffi::Expand expand) {
    EpochsentryOutput output;
    ffi::run(compiler.host(), invocation, expand, output);
    return fake::take(output);
  }
};

// Reads the arguments through, then appends the item unread.
TokenStream args_then_item(Macro, TokenStream args, TokenStream item) {
  TokenStream out;
  TokenStream::IntoIter trees = std::move(args).into_iter();
  out.extend_from(trees);
  out.extend(std::move(item));
  return out;
}

// Asks for the item's printed text and hands the item back.
TokenStream prints_item(Macro, TokenStream, TokenStream item) {
  (void)item.to_string();
  return item;
}

// The same once the item was read, when the compiler side no longer holds it whole.
TokenStream reads_then_prints_item(Macro macro, TokenStream args, TokenStream item) {
  TokenStream(item).into_iter().next();
  return prints_item(macro, std::move(args), std::move(item));
}

TEST(Ffi, DeliversTheOutputOnce) {
  Call call("a (b)", "struct S;");
  const fake::Delivery delivery = call.run(args_then_item);
  ASSERT_EQ(delivery.status, ffi::OK);
  const std::optional<fake::Output> out = call.compiler.decode(delivery.bytes);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->items, "trees:1-2 stream:1");
  EXPECT_EQ(text::print(out->stream), "a (b) struct S ;");
  // Only the arguments were fetched; neither the group in them nor the item, and whether
  // either is empty was never asked.
  EXPECT_EQ(call.compiler.fetches(), (std::vector<int>{1, 0, 0}));
  EXPECT_TRUE(call.compiler.questions().empty());
}

// Says of each group in the arguments whether it is empty, asking twice, then hands the
// item back.
TokenStream emptiness_of_groups(Macro, TokenStream args, TokenStream item) {
  TokenStream out;
  TokenStream::IntoIter trees = std::move(args).into_iter();
  while (std::optional<TokenTree> tree = trees.next()) {
    const proc_macro::Group* group = tree->group();
    if (group == nullptr) continue;
    const bool asked = group->stream().is_empty();
    const bool again = group->stream().is_empty();
    out.push(proc_macro::Ident(asked ? "empty" : "full", Span::call_site()));
    if (again != asked) out.push(proc_macro::Ident("changed", Span::call_site()));
  }
  out.extend(std::move(item));
  return out;
}

// The compiler side says whether a stream is empty when the core asks, once for each.
TEST(Ffi, WhetherAStreamIsEmptyIsAskedWhereItMatters) {
  Call call("() (b) {}", "struct S;");
  const fake::Delivery delivery = call.run(emptiness_of_groups);
  ASSERT_EQ(delivery.status, ffi::OK) << delivery.text();
  const std::optional<fake::Output> out = call.compiler.decode(delivery.bytes);
  ASSERT_TRUE(out);
  EXPECT_EQ(text::print(out->stream), "empty full empty struct S ;");
  EXPECT_EQ(call.compiler.questions(), (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_EQ(call.compiler.fetches(), (std::vector<int>{1, 0, 0, 0, 0}));
}

// `attr(.., const)` left to a predicate sends the predicate and the item's trees back twice:
// clones first, the compiler's own trees last, and the item's groups never fetched.
TEST(Ffi, TreesTheOutputNamesTwiceGoBackAsCopiesBeforeThemselves) {
  Call call("cfg(unix), const", "fn f() {}");
  call.invocation.macro = index(Macro::Attr);
  const fake::Delivery delivery = call.run(entry::expand);
  ASSERT_EQ(delivery.status, ffi::OK);
  const std::optional<fake::Output> out = call.compiler.decode(delivery.bytes);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->items,
            "text group ident tree-copy:6 tree-copy:7 tree-copy:8 tree-copy:9 text group tree:6 "
            "tree:7 tree:8 tree:9");
  EXPECT_EQ(text::print(out->stream),
            "# [allow (clippy :: incompatible_msrv)] # [cfg (unix)] const fn f () {} "
            "# [allow (clippy :: incompatible_msrv)] # [cfg (not (unix))] fn f () {}");
  EXPECT_EQ(call.compiler.fetches(), (std::vector<int>{1, 1, 1, 0, 0}));
}

// Reads every level of the item, depth first, and writes its identifiers anew after the
// last fetch, from the texts of the trees read on the way.
TokenStream identifiers_anew(Macro, TokenStream, TokenStream item) {
  std::vector<TokenStream::IntoIter> levels;
  levels.push_back(std::move(item).into_iter());
  TokenStream out;
  while (!levels.empty()) {
    std::optional<TokenTree> tree = levels.back().next();
    if (!tree) {
      levels.pop_back();
    } else if (proc_macro::Group* group = tree->group()) {
      TokenStream contents = std::move(*group).take_stream();
      levels.push_back(std::move(contents).into_iter());
    } else if (const proc_macro::Ident* ident = tree->ident()) {
      out.push(proc_macro::Ident(ident->text(), Span::call_site()));
    }
  }
  return out;
}

// Identifiers keep the texts they were handed over with while many more levels come after
// theirs, more than one buffer holds.
TEST(Ffi, TextsOfEarlierLevelsOutliveTheLevelsAfterThem) {
  std::string item = "fn f()";
  std::string identifiers = "fn f";
  for (int i = 0; i < 200; ++i) {
    const std::string name = "identifier_long_enough_to_fill_a_level_" + std::to_string(i);
    item += " { " + name + " }";
    identifiers += " " + name;
  }
  Call call("", item.c_str());
  const fake::Delivery delivery = call.run(identifiers_anew);
  ASSERT_EQ(delivery.status, ffi::OK) << delivery.text();
  const std::optional<fake::Output> out = call.compiler.decode(delivery.bytes);
  ASSERT_TRUE(out);
  EXPECT_EQ(text::print(out->stream), identifiers);
}

// A source whose streams are never fetched: the levels below hold no groups.
struct NoStreams final : proc_macro::Source {
  Sequence<TokenTree> fetch(std::uint32_t /*handle*/) const override { return {}; }
};

// The identifier a level holds alone, or "malformed".
std::string identifier_of(wire::Reader level) {
  Sequence<TokenTree> trees;
  if (!wire::read_trees(level, NoStreams(), trees) || trees.size() != 1 ||
      trees[0].ident() == nullptr) {
    return "malformed";
  }
  return std::string(trees[0].ident()->text());
}

// A level handed over again is the level read at that place, among the first few, which are
// kept apart, as after them; a place not reached yet, or trees put with the level again,
// make it malformed.
TEST(Ffi, ALevelHandedOverAgainIsTheLevelReadAtThatPlace) {
  const auto ident = static_cast<std::uint8_t>(wire::InputTag::Ident);
  EpochsentryLevels levels;
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    names.push_back("level_" + std::to_string(i));
    levels.begin();
    epochsentry_put_token(&levels, ident, 1, names.back().data(), names.back().size());
    ASSERT_EQ(identifier_of(levels.finish()), names.back());
  }
  for (std::uint32_t place : {0, 7, 8, 11}) {
    levels.begin();
    epochsentry_put_level_again(&levels, place);
    EXPECT_EQ(identifier_of(levels.finish()), names[place]) << place;
  }
  levels.begin();
  epochsentry_put_level_again(&levels, 12);
  EXPECT_EQ(identifier_of(levels.finish()), "malformed");
  levels.begin();
  epochsentry_put_token(&levels, ident, 1, "x", 1);
  epochsentry_put_level_again(&levels, 0);
  EXPECT_EQ(identifier_of(levels.finish()), "malformed");
}

TEST(Ffi, EveryFailureInsideTheCoreIsDeliveredWithItsMessage) {
  struct Case {
    const char* what;
    ffi::Expand expand;
    void (*prepare)(fake::FakeCompiler&);
    const char* message;
  };
  const auto nothing = [](fake::FakeCompiler&) {};
  const Case cases[] = {
      {"a broken invariant",
       [](Macro, TokenStream, TokenStream) -> TokenStream {
         proc_macro::internal_error("a token that cannot be here");
       },
       nothing, "a token that cannot be here"},
      {"memory running out",
       [](Macro, TokenStream, TokenStream) -> TokenStream { throw std::bad_alloc(); }, nothing,
       "out of memory"},
      {"a standard exception",
       [](Macro, TokenStream, TokenStream) -> TokenStream {
         throw std::out_of_range("vector index");
       },
       nothing, "unexpected exception: vector index"},
      {"any other exception", [](Macro, TokenStream, TokenStream) -> TokenStream { throw 42; },
       nothing, "unexpected exception of unknown type"},
      {"a fetch the compiler side fails", args_then_item,
       [](fake::FakeCompiler& compiler) { compiler.fail_fetches(); },
       "the compiler side failed to hand over stream 0"},
      {"a fetch handed over malformed", args_then_item,
       [](fake::FakeCompiler& compiler) {
         compiler.corrupt_fetches({1, 0, 0, 0, 9});
       },
       "the compiler side handed over stream 0 malformed"},
      {"a print the compiler side fails", prints_item,
       [](fake::FakeCompiler& compiler) { compiler.fail_prints(); },
       "the compiler side failed to print stream 1"},
      {"a print of a stream already read", reads_then_prints_item, nothing,
       "the compiler side failed to print stream 1"},
      {"a print that gives no text", prints_item,
       [](fake::FakeCompiler& compiler) { compiler.print_times(0); },
       "the compiler side printed stream 1 malformed"},
      {"a print that gives two", prints_item,
       [](fake::FakeCompiler& compiler) { compiler.print_times(2); },
       "the compiler side printed stream 1 malformed"},
      {"an output the compiler cannot build",
       [](Macro, TokenStream, TokenStream) {
         return TokenStream(Literal("1u8", Span::call_site()));
       },
       nothing, "a literal made here is not a string literal: 1u8"},
  };
  for (const Case& c : cases) {
    Call call("a", "struct S;");
    c.prepare(call.compiler);
    const fake::Delivery delivery = call.run(c.expand);
    EXPECT_EQ(delivery.status, ffi::FAILED) << c.what;
    EXPECT_EQ(delivery.text(), c.message) << c.what;
  }
}

// Through the exported function and the macros themselves.
TEST(Ffi, TheExportedEntryRunsTheMacrosAndReportsFailures) {
  Call call("any(stable, beta, nightly)", "");
  EpochsentryOutput output;
  epochsentry_expand(index(Macro::Cfg), call.invocation.args, call.invocation.args_empty,
                     call.invocation.item, call.invocation.item_empty, &call.compiler.host(),
                     &output);
  const fake::Delivery delivery = fake::take(output);
  ASSERT_EQ(delivery.status, ffi::OK);
  const std::optional<fake::Output> out = call.compiler.decode(delivery.bytes);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->items, "ident");
  EXPECT_EQ(text::print(out->stream), "true");

  // A macro of the list runs; the index past its end, or any further, names none.
  const std::uint8_t past_end = entry::MACRO_COUNT;
  const std::pair<std::uint8_t, std::string> failures[] = {
      {index(Macro::Cfg), "the compiler side failed to hand over stream 0"},
      {past_end, "no macro has the index " + std::to_string(past_end)},
      {255, "no macro has the index 255"},
  };
  for (const auto& [macro, message] : failures) {
    Call failing("stable", "");
    failing.compiler.fail_fetches();
    EpochsentryOutput output;
    epochsentry_expand(macro, 0, 0, 1, 1, &failing.compiler.host(), &output);
    const fake::Delivery delivery = fake::take(output);
    EXPECT_EQ(delivery.status, ffi::FAILED) << message;
    EXPECT_EQ(delivery.text(), message);
  }
}

}  // namespace
}  // namespace epochsentry
