// The test lexer: source text to the tokens the compiler would hand a macro, with spans
// that remember the text they cover, and nothing for text the compiler would refuse.
#include "text/lex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace epochsentry {
namespace {

using proc_macro::Delimiter;
using proc_macro::Spacing;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// Each tree with its kind: `I` identifier, `P` punctuation (`~` when joint), `L` literal,
// and groups by their delimiters, `«»` for an invisible one.
std::string kinds(const TokenStream& stream) {
  std::string out;
  // Iterating consumes a stream, so this walks a copy and leaves the caller's stream whole.
  TokenStream::IntoIter trees = TokenStream(stream).into_iter();
  while (const std::optional<TokenTree> tree = trees.next()) {
    if (!out.empty()) out += ' ';
    if (const proc_macro::Ident* ident = tree->ident()) {
      out += 'I' + std::string(ident->text());
    } else if (const proc_macro::Punct* punct = tree->punct()) {
      // The std::string must come first: a bare "P" plus a character would be pointer arithmetic,
      // not concatenation.
      out += std::string("P") + punct->as_char() + (punct->spacing() == Spacing::Joint ? "~" : "");
    } else if (const proc_macro::Literal* literal = tree->literal()) {
      out += 'L' + std::string(literal->text());
    } else {
      // Indexed by the numeric value of the delimiter, so the order here must follow the
      // enumerators of Delimiter.
      const char* const pairs[] = {"()", "{}", "[]", "«»"};
      const std::string pair = pairs[static_cast<int>(tree->group()->delimiter())];
      // Half the byte length splits each pair: "()" is 2 bytes and splits after 1, while "«»" is 4
      // bytes in UTF-8 and splits after 2. The recursive call starts with an empty string, so no
      // space follows the opening delimiter.
      out += pair.substr(0, pair.size() / 2) + kinds(tree->group()->stream()) +
             pair.substr(pair.size() / 2);
    }
  }
  return out;
}

// A dot joins a number only where it can belong to it: "1.31.2" gives the literal 1.31, a dot and
// 2, while "1..2" gives 1, two dots and 2, the first dot joint because punctuation follows it
// directly.
TEST(Lex, SplitsTextAsTheCompilerDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.31.2", "L1.31 P. L2"},
      {"1..2", "L1 P.~ P. L2"},
      {"1.max()", "L1 P. Imax ()"},
      {"0x1f_u8 1e-3f64 2.5E+7", "L0x1f_u8 L1e-3f64 L2.5E+7"},
      {"'a' '\\'' 'static 'é'", "L'a' L'\\'' P'~ Istatic L'é'"},
      {"b'x' b\"y\" r#\"a \"# b\"#\" br\"w\" c\"v\"",
       "Lb'x' Lb\"y\" Lr#\"a \"# Lb\"#\" Lbr\"w\" Lc\"v\""},
      {"\"a \\\" b\"suffix", "L\"a \\\" b\"suffix"},
      {"r#fn é_x x1 _", "Ir#fn Ié_x Ix1 I_"},
      {"a+=b; ->", "Ia P+~ P= Ib P; P-~ P>"},
      {"(a [b {c}]) «d»", "(Ia [Ib {Ic}]) «Id»"},
      {"«1.34» «»", "«L1.34» «»"},
      {"// plain\n/* a /* nested */ block */ x //// four", "Ix"},
      {"/// outer\n//! inner", "P# [Idoc P= L\" outer\"] P# P! [Idoc P= L\" inner\"]"},
  };
  for (const auto& [source, expected] : cases) {
    const std::optional<text::Lexed> lexed = text::lex(source);
    // Stops the test at the first refused source, since the next line dereferences the result.
    ASSERT_TRUE(lexed) << source;
    EXPECT_EQ(kinds(lexed->stream), expected) << source;
  }
}

TEST(Lex, RefusesWhatTheCompilerWouldNotHandOver) {
  const std::string too_deep =
      std::string(text::MAX_NESTING + 1, '(') + std::string(text::MAX_NESTING + 1, ')');
  // Exactly at the limit, one level less than too_deep, so the two together pin the boundary from
  // both sides.
  const std::string deepest =
      std::string(text::MAX_NESTING, '(') + std::string(text::MAX_NESTING, ')');
  const std::string refused[] = {"(", ")", "(]", "«", "a »", "\"open", "'", "`", "\\", too_deep};
  for (const std::string& source : refused) {
    // The cut keeps the failure message short for too_deep, which holds twice MAX_NESTING + 1
    // characters.
    EXPECT_FALSE(text::lex(source)) << source.substr(0, 20);
  }
  EXPECT_TRUE(text::lex(deepest));
}

TEST(Lex, SpansCoverTheirText) {
  const text::Lexed lexed = text::lex_ok("  foo (bar 1.5)\n/// doc");
  TokenStream::IntoIter trees = TokenStream(lexed.stream).into_iter();
  std::string covered;
  while (const std::optional<TokenTree> tree = trees.next()) {
    covered += '[' + lexed.map.text(tree->span()) + ']';
    // Only parenthesised groups are entered, so the bracketed group made from the doc comment adds
    // its own span but not those of its contents.
    if (tree->is_group(Delimiter::Parenthesis)) {
      TokenStream::IntoIter inner = TokenStream(tree->group()->stream()).into_iter();
      while (const std::optional<TokenTree> token = inner.next()) {
        covered += '<' + lexed.map.text(token->span()) + '>';
      }
    }
  }
  // A group's span takes in its delimiters. The doc comment appears twice because it becomes two
  // trees, `#` and a bracketed group, each covering the whole comment.
  EXPECT_EQ(covered, "[foo][(bar 1.5)]<bar><1.5>[/// doc][/// doc]");
}

}  // namespace
}  // namespace epochsentry
