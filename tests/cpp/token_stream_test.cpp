// Streams as the macros build them: trees made here and foreign streams not yet read keep
// their order through `push` and `extend`, read back whole or walked as stored.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "proc_macro.hpp"
#include "text/held.hpp"
#include "text/lex.hpp"
#include "text/print.hpp"

namespace epochsentry {
namespace {

using proc_macro::Foreign;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

TokenStream made(std::string_view word) { return TokenStream(Ident(word, Span())); }

// The stream as stored, without fetching: trees printed, foreign streams by their handle.
std::string stored(const TokenStream& stream) {
  std::string out;
  for (const TokenStream::Piece& piece : stream.pieces()) {
    const Foreign* foreign = piece.foreign();
    if (!out.empty()) out += ' ';
    out += foreign ? "<" + std::to_string(foreign->handle) + ">" : text::print(*piece.tree());
  }
  return out;
}

// Whether `from_literal` takes an argument of type `T`.
template <typename T, typename = void>
struct TakesText : std::false_type {};
template <typename T>
struct TakesText<T, std::void_t<decltype(TokenStream::from_literal(std::declval<T>()))>>
    : std::true_type {};

// A stream keeps a view of its text, so nothing that could be gone before it is taken.
static_assert(TakesText<const char (&)[4]>::value);
static_assert(!TakesText<std::string>::value && !TakesText<const std::string&>::value);
static_assert(!TakesText<std::string_view>::value && !TakesText<const char*>::value);

TEST(TokenStream, KeepsTreesAndForeignStreamsInOrder) {
  text::HeldStreams held;
  TokenStream stream = made("a");
  stream.extend(held.foreign(text::lex_ok("x y").stream));
  stream.push(Ident("b", Span()));
  TokenStream tail = held.foreign(text::lex_ok("(z)").stream);
  tail.extend(held.foreign(text::lex_ok("").stream));
  tail.extend(TokenStream());
  tail.extend(made("c"));
  stream.extend(std::move(tail));
  stream.extend(held.foreign(text::lex_ok("w").stream));

  EXPECT_EQ(stored(stream), "a <1> b <2> c <5>");
  EXPECT_TRUE(held.fetched().empty());
  EXPECT_EQ(text::print(stream), "a x y b (z) c w");

  TokenStream whole;
  whole.extend(std::move(stream));
  EXPECT_EQ(stored(whole), "a <1> b <2> c <5>");
  EXPECT_EQ(stored(TokenStream::of({Ident("d", Span()), Ident("e", Span())})), "d e");
}

TEST(TokenStream, IsEmptyWithoutTreesOrNonEmptyForeignStreams) {
  text::HeldStreams held;
  EXPECT_TRUE(TokenStream().is_empty());
  EXPECT_TRUE(held.foreign(TokenStream()).is_empty());
  TokenStream stream;
  stream.extend(held.foreign(TokenStream()));
  EXPECT_TRUE(stream.is_empty());
  EXPECT_FALSE(held.foreign(made("a")).is_empty());
  EXPECT_FALSE(made("a").is_empty());
}

}  // namespace
}  // namespace epochsentry
