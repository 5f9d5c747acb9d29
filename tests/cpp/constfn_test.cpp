// Making function items `const`: where the keyword lands, what is copied, and the
// items that have no function to make `const`.
#include "constfn.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "macro_fixture.hpp"

namespace epochsentry {
namespace {

using fixture::normalized;
using proc_macro::Ident;
using proc_macro::Span;
using proc_macro::TokenStream;

// The item lexed behind a stand-in for the `const` of the macro arguments, `CONST`, so
// that the span given to the new `const` reads back as "CONST".
struct Call {
  fixture::Invocation invocation;
  Span const_span;
};

Call call(std::string_view item) {
  fixture::Invocation invocation = fixture::invocation("CONST", item);
  TokenStream::IntoIter args = TokenStream(invocation.args).into_iter();
  const Span const_span = args.next()->span();
  return {std::move(invocation), const_span};
}

struct Case {
  const char* item;
  const char* expected;
};

TEST(InsertConst, GoesBeforeTheQualifiersOfTheFirstTopLevelFn) {
  const Case cases[] = {
      {"fn f() {}", "const fn f() {}"},
      {"pub unsafe extern \"system\" fn f() {}", "pub const unsafe extern \"system\" fn f() {}"},
      {"pub(super) async unsafe fn f() {}", "pub(super) const async unsafe fn f() {}"},
      {"#[inline] extern fn f() {}", "#[inline] const extern fn f() {}"},
      {"/// doc\npub(in a::b) fn f() {}", "/// doc\npub(in a::b) const fn f() {}"},
      {"async fn f() {}", "const async fn f() {}"},
      {"async extern \"C\" fn f() {}", "const async extern \"C\" fn f() {}"},
      {"type F = fn();", "type F = const fn();"},
      {"type F = fn() -> fn();", "type F = const fn() -> fn();"},
      {"struct S; fn f() {} fn g() {}", "struct S; const fn f() {} fn g() {}"},
      // Any literal after `extern` is its ABI; a second one is not.
      {"extern 1 fn f() {}", "const extern 1 fn f() {}"},
      {"extern r\"C\" fn f() {}", "const extern r\"C\" fn f() {}"},
      {"extern \"system\" \"system\" fn f() {}", "extern \"system\" \"system\" const fn f() {}"},
      // Qualifiers out of order or repeated are flushed; the compiler judges them.
      {"unsafe async fn f() {}", "unsafe async const fn f() {}"},
      {"unsafe unsafe fn f() {}", "unsafe unsafe const fn f() {}"},
      {"extern unsafe fn f() {}", "extern unsafe const fn f() {}"},
      {"unsafe extern \"C\" async fn f() {}", "unsafe extern \"C\" async const fn f() {}"},
      {"const fn f() {}", "const const fn f() {}"},
      {"\"C\" fn f() {}", "\"C\" const fn f() {}"},
      // Punctuation and groups end a run of qualifiers.
      {"async {} fn f() {}", "async {} const fn f() {}"},
      {"unsafe ; fn f() {}", "unsafe ; const fn f() {}"},
      // Raw identifiers are neither `fn` nor qualifiers.
      {"r#fn f(); fn g() {}", "r#fn f(); const fn g() {}"},
      {"r#async fn f() {}", "r#async const fn f() {}"},
      {"unsafe r#extern \"C\" fn f() {}", "unsafe r#extern \"C\" const fn f() {}"},
      // Invisible groups are searched and dissolved at the top level, before and after
      // `fn`, and kept inside visible groups.
      {"«pub» «unsafe» fn f() {}", "pub const unsafe fn f() {}"},
      {"«pub fn f() {}»", "pub const fn f() {}"},
      {"«««fn»»» f() «-> u8» {}", "const fn f() -> u8 {}"},
      {"«» fn f(«x»: u8) {}", "const fn f(«x»: u8) {}"},
  };
  for (const Case& c : cases) {
    Call in = call(c.item);
    Result<TokenStream> out = constfn::insert_const(std::move(in.invocation.item), in.const_span);
    ASSERT_TRUE(out.ok()) << c.item << ": " << std::move(out).error().message();
    EXPECT_EQ(text::print(*out), normalized(c.expected)) << c.item;
  }
}

TEST(InsertConst, NewConstHasTheArgumentsSpanAndTheItemKeepsItsOwn) {
  Call in = call("pub unsafe fn f(x: u8) {}");
  Result<TokenStream> out = constfn::insert_const(std::move(in.invocation.item), in.const_span);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(fixture::spans(*out, in.invocation.map), "pub CONST unsafe fn f (x: u8) x : u8 {}");
}

TEST(InsertConst, ItemWithoutTopLevelFnIsRejectedAtTheConst) {
  const char* items[] = {
      "",
      "«»",
      "struct S;",
      "extern \"system\" { fn f(); }",
      "impl S { fn f() {} }",
      "#[doc(fn)] struct S;",
      "(fn) [fn]",
      "r#fn f() {}",
      "unsafe extern \"C\"",
  };
  for (const char* item : items) {
    Call in = call(item);
    Result<TokenStream> out = constfn::insert_const(std::move(in.invocation.item), in.const_span);
    ASSERT_FALSE(out.ok()) << item << " gave " << text::print(*out);
    const Error error = std::move(out).error();
    EXPECT_EQ(error.message(), "only allowed on a fn item") << item;
    EXPECT_EQ(in.invocation.map.text(error.begin()), "CONST") << item;
    EXPECT_EQ(in.invocation.map.text(error.end()), "CONST") << item;
  }
}

TEST(QualifierRank, FromIdentComparesTheTextExactly) {
  const std::pair<const char*, QualifierRank> cases[] = {
      {"async", QualifierRank::Async},   {"unsafe", QualifierRank::Unsafe},
      {"extern", QualifierRank::Extern}, {"r#async", QualifierRank::None},
      {"r#unsafe", QualifierRank::None}, {"r#extern", QualifierRank::None},
      {"Async", QualifierRank::None},    {"const", QualifierRank::None},
      {"fn", QualifierRank::None},       {"pub", QualifierRank::None},
  };
  for (const auto& [text, rank] : cases) {
    EXPECT_EQ(constfn::from_ident(Ident(text, Span::call_site())), rank) << text;
  }
}

}  // namespace
}  // namespace epochsentry
