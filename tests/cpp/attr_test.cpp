// The `attr` macro: its arguments, the attributes or `const` it adds when its selector
// holds, the untouched item when it does not, and its errors.
#include "attr.hpp"

#include <gtest/gtest.h>

#include <string>

#include "macro_fixture.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using fixture::normalized;
using proc_macro::TokenStream;

constexpr const char* ALLOW = "#[allow(clippy::incompatible_msrv)] ";

std::string allowed(std::string_view rest) { return ALLOW + std::string(rest); }

struct Case {
  const char* args;
  const char* item;
  std::string expected;
};

// The selectors below hold or fail for every compiler the library can be built with.
TEST(AttrMacro, AddsAttributesOrConstWhenTheSelectorHolds) {
  const Case cases[] = {
      {"since(1.0), repr(packed(2))", "struct S;",
       allowed("#[cfg_attr(all(), repr(packed(2)))] struct S;")},
      {"all(), inline, must_use", "fn f() {}",
       allowed("#[cfg_attr(all(), inline, must_use)] fn f() {}")},
      {"since(1.0), const", "fn f() {}", allowed("const fn f() {}")},
      {"since(1.0), const,", "pub unsafe fn f() {}", allowed("pub const unsafe fn f() {}")},
      // Only a leading, plain `const` is the keyword; anything else is attribute tokens.
      {"all(), r#const", "fn f() {}", allowed("#[cfg_attr(all(), r#const)] fn f() {}")},
      {"all(), inline, const", "fn f() {}", allowed("#[cfg_attr(all(), inline, const)] fn f() {}")},
      {"all(), inline,", "fn f() {}", allowed("#[cfg_attr(all(), inline,)] fn f() {}")},
      // Invisible groups: dissolved among the attribute tokens, kept in the item when
      // attributes are added, dissolved at the item's top level when `const` is inserted.
      {"all(), «inline»", "fn f() {}", allowed("#[cfg_attr(all(), inline)] fn f() {}")},
      {"«all()», «inline»", "«pub» fn f() { «x» }",
       allowed("#[cfg_attr(all(), inline)] «pub» fn f() { «x» }")},
      {"all(), const", "«pub» «fn f() { «x» }»", allowed("pub const fn f() { «x» }")},
      {"all(), «const»", "fn f() {}", allowed("const fn f() {}")},
  };
  for (const Case& c : cases) {
    fixture::Expansion r = fixture::expand(Macro::Attr, c.args, c.item);
    EXPECT_EQ(text::print(r.output), normalized(c.expected)) << c.args << " on " << c.item;
  }
}

TEST(AttrMacro, FalseSelectorGivesTheItemAsItCame) {
  const Case cases[] = {
      {"before(1.0), repr(packed)", "struct S;", "struct S;"},
      {"any(), inline", "«pub» fn f() { «x» }", "«pub» fn f() { «x» }"},
      // Without a function to make `const`, nothing is diagnosed either.
      {"before(1.0), const", "struct S;", "struct S;"},
      {"not(since(1.0)), const", "«pub» fn f() {}", "«pub» fn f() {}"},
  };
  for (const Case& c : cases) {
    fixture::Expansion r = fixture::expand(Macro::Attr, c.args, c.item);
    EXPECT_EQ(text::print(r.output), normalized(c.expected)) << c.args << " on " << c.item;
  }
}

TEST(AttrMacro, NewTokensAreAtTheCallSiteAndReceivedOnesKeepTheirSpans) {
  fixture::Expansion attributes = fixture::expand(Macro::Attr, "all(), inline", "fn f() {}");
  // The allow prefix (8), `#`, `[]`, `cfg_attr`, `()`, `all`, `()`, `,` and then ours.
  EXPECT_EQ(fixture::spans(attributes.output, attributes.map),
            "@ @ @ @ @ @ @ @ @ @ @ @ @ @ @ inline fn f () {}");
  fixture::Expansion function = fixture::expand(Macro::Attr, "all(), const", "pub fn f() {}");
  EXPECT_EQ(fixture::spans(function.output, function.map), "@ @ @ @ @ @ @ @ pub const fn f () {}");
}

TEST(AttrMacro, ErrorsComeBackAloneWithoutTheItem) {
  struct ErrorCase {
    const char* args;
    const char* item;
    Located expected;
  };
  const std::string keywords(expr::keyword_list_message().view());
  const ErrorCase cases[] = {
      {"", "fn f() {}", {keywords, "<call site>", "<call site>"}},
      {"foo, inline", "fn f() {}", {keywords, "foo", "foo"}},
      {"since(1.0)", "fn f() {}", {"expected `,`", "<call site>", "<call site>"}},
      {"since(1.0); inline", "fn f() {}", {"expected `,`", ";", ";"}},
      {"since(1.0),", "fn f() {}", {"expected one or more attrs", "<call site>", "<call site>"}},
      {"since(1.0), «»", "fn f() {}", {"expected one or more attrs", "<call site>", "<call site>"}},
      {"since(1.0), const, inline", "fn f() {}", {"unexpected token", "inline", "inline"}},
      {"since(1.0), const inline", "fn f() {}", {"unexpected token", "inline", "inline"}},
      {"since(1.0), const,,", "fn f() {}", {"unexpected token", ",", ","}},
      {"since(1.0), const (x)", "fn f() {}", {"unexpected token", "(x)", "(x)"}},
      // Argument errors are found whatever the selector's value.
      {"before(1.0), const const", "fn f() {}", {"unexpected token", "const", "const"}},
      {"before(1.0)", "fn f() {}", {"expected `,`", "<call site>", "<call site>"}},
      {"since(1.0), const", "struct S;", {"only allowed on a fn item", "const", "const"}},
      {"since(1.0), const",
       "extern \"C\" { fn f(); }",
       {"only allowed on a fn item", "const", "const"}},
  };
  for (const ErrorCase& c : cases) {
    fixture::Expansion r = fixture::expand(Macro::Attr, c.args, c.item);
    EXPECT_EQ(fixture::read_compile_error(r.output, r.map), c.expected) << c.args;
  }
}

// The selector is read, not decided, and the then-part is kept as it was written.
TEST(AttrParse, KeepsTheSelectorAndTheThenPart) {
  fixture::Invocation in = fixture::invocation("any(), const", "");
  Result<attr::Args> constant = attr::parse(std::move(in.args));
  ASSERT_TRUE(constant.ok());
  EXPECT_EQ(constant->condition, Expr::any({}));
  ASSERT_EQ(constant->then.kind(), attr::Then::Kind::Const);
  EXPECT_EQ(in.map.text(constant->then.keyword()), "const");

  in = fixture::invocation("not(all()), inline, «must_use»", "");
  Result<attr::Args> attributes = attr::parse(std::move(in.args));
  ASSERT_TRUE(attributes.ok());
  EXPECT_EQ(attributes->condition, Expr::negation(Expr::all({})));
  ASSERT_EQ(attributes->then.kind(), attr::Then::Kind::Attributes);
  EXPECT_EQ(text::print(attributes->then.tokens()), normalized("inline, must_use"));
}

}  // namespace
}  // namespace epochsentry
