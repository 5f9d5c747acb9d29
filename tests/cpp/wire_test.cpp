// Streams through the bridge's wire format and back, with the compiler side played by a
// fake: what the core receives, what it fetches, and what the compiler rebuilds.
#include "wire.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_compiler.hpp"
#include "ffi.hpp"
#include "text/lex.hpp"
#include "text/print.hpp"

namespace epochsentry {
namespace {

// What a writer holds, kept beyond it.
std::vector<std::uint8_t> bytes_of(const wire::Writer& out) {
  // The bytes are copied, so the result stays usable when the writer was a temporary, as it is in
  // Bridge::back.
  return {out.data(), out.data() + out.size()};
}

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::InternalError;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::Text;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// The core's view of the fake compiler, through the same source the C ABI uses.
struct Bridge {
  // Declared before source because members are built in this order and source takes its host from
  // compiler.
  fake::FakeCompiler compiler;
  ffi::HostSource source{compiler.host()};

  // Plays the compiler passing a stream to the core: the compiler keeps the stream under a handle,
  // and the core gets only that handle, the source to read it through and whether it is empty.
  TokenStream hand_over(TokenStream stream) {
    // Asked before the stream is moved into the compiler on the next line.
    const bool empty = stream.is_empty();
    // The foreign stream carries the address of source, so the Bridge must stay alive and in place
    // for as long as the stream may still be read.
    return TokenStream::foreign({&source, compiler.input(std::move(stream)), empty});
  }

  // Plays the return trip: the core's output is written to bytes, and the fake compiler rebuilds a
  // stream from those bytes plus the handles it still holds.
  fake::Output back(const TokenStream& output) {
    std::optional<fake::Output> decoded =
        compiler.decode(bytes_of(wire::write_output(output, source)));
    // The ASSERT macros need a function returning void, so an output that does not decode is
    // raised as an internal error instead.
    if (!decoded) proc_macro::internal_error("the output encoding does not decode");
    return std::move(*decoded);
  }
};

// Reads one level only: groups come back with their streams unentered, which is what lets the
// tests below count fetches.
std::vector<TokenTree> top_level(TokenStream stream) {
  std::vector<TokenTree> trees;
  TokenStream::IntoIter iter = std::move(stream).into_iter();
  while (std::optional<TokenTree> tree = iter.next()) trees.push_back(std::move(*tree));
  return trees;
}

// Every tree depth first, a group before its contents.
void each_tree(const TokenStream& stream, const std::function<void(const TokenTree&)>& visit) {
  // top_level takes its stream by value, so the caller's stream is not consumed and can be walked
  // again. Entering a group reads its stream, so a full walk fetches every level below it.
  for (const TokenTree& tree : top_level(stream)) {
    visit(tree);
    if (const Group* group = tree.group()) each_tree(group->stream(), visit);
  }
}

// Each tree as printed, with the source text its span covers once `resolve` has made it
// a span of the lexed text; a group whose stream says it is empty is marked.
std::vector<std::string> spanned(const TokenStream& stream, const text::SourceMap& map,
                                 const std::function<Span(Span)>& resolve) {
  std::vector<std::string> out;
  each_tree(stream, [&](const TokenTree& tree) {
    // Asked of the stream directly, so comparing two lists also compares what each side says about
    // emptiness, not just the trees found inside. The group check comes first because group() is
    // null for other trees.
    const bool empty = tree.group() && tree.group()->stream().is_empty();
    out.push_back(text::print(tree) + " @ " + map.text(resolve(tree.span())) +
                  (empty ? " (empty)" : ""));
  });
  return out;
}

// The resolve argument for streams whose spans already belong to the lexed text, such as those the
// fake compiler rebuilds.
Span as_lexed(Span span) { return span; }

TEST(Wire, TheCoreReceivesTheCompilersTreesWithTheirSpans) {
  // Each source stresses one kind of token: undelimited groups (written « »), raw and keyword-like
  // identifiers, empty and nested groups, joint punctuation, and number, string and character
  // literals. The last is the empty stream.
  const char* sources[] = {
      "«a b» c «» ««d»»",
      "r#fn r#type r#match self _",
      "(a) [b] {c} () [] {}",
      "a::b += -> 'x => ..= #! $ ? ~ @ , ; %= ^ | &&",
      "1u8 2.5f32 1e10 0x1F_u64 0b1 1_000",
      R"("a\"b\n\\" r#"x"y"# r"raw" b"bytes\x00" br#"b"# c"cstr" cr"c")",
      R"('c' '\'' '\u{1F600}' b'x' b'\n' 'é' "é")",
      "f(a, [b {c «d»}]) { g() }",
      "/// doc\nstruct S;",
      "",
  };
  for (const char* source : sources) {
    Bridge bridge;
    text::Lexed lexed = text::lex_ok(source);
    const TokenStream received = bridge.hand_over(lexed.stream);
    EXPECT_EQ(received.is_empty(), lexed.stream.is_empty()) << source;
    EXPECT_EQ(text::print(received), text::print(lexed.stream)) << source;
    // Spans on the core's side are the compiler's handles, so they are looked up in the fake
    // compiler before being compared with the lexed ones.
    EXPECT_EQ(spanned(received, lexed.map, [&](Span s) { return *bridge.compiler.span(s); }),
              spanned(lexed.stream, lexed.map, as_lexed))
        << source;
    // A tree's origin is the compiler's handle for it, and 0 is kept for trees made in the core.
    // The same number serves as the span's id.
    each_tree(received, [&](const TokenTree& tree) {
      EXPECT_NE(tree.origin(), 0u) << source;
      EXPECT_EQ(tree.origin(), tree.span().id) << source;
    });
  }
}

TEST(Wire, StreamsAreFetchedOneLevelAtATimeWhenRead) {
  Bridge bridge;
  // Stream handles: 0 the input, 1 `b (c)` and 2 `d` when 0 is read, 3 `c` when 1 is.
  const TokenStream received = bridge.hand_over(text::lex_ok("a (b (c)) [d]").stream);
  EXPECT_FALSE(received.is_empty());
  // One stream is known and it has not been fetched: is_empty was answered by the flag handed over
  // with the handle.
  EXPECT_EQ(bridge.compiler.fetches(), std::vector<int>{0});

  std::vector<TokenTree> trees = top_level(received);
  ASSERT_EQ(trees.size(), 3u);
  // Reading stream 0 fetches it once and makes the two groups' streams known as 1 and 2, both
  // still unread.
  EXPECT_EQ(bridge.compiler.fetches(), (std::vector<int>{1, 0, 0}));

  EXPECT_EQ(text::print(trees[1].group()->stream()), "b (c)");
  // Printing `b (c)` goes into the inner group too, so stream 1 is fetched and then stream 3,
  // which appeared with it. Stream 2, the `d`, is never asked for, and stream 0 is not fetched
  // again.
  EXPECT_EQ(bridge.compiler.fetches(), (std::vector<int>{1, 1, 0, 1}));
}

TEST(Wire, UnreadStreamsGoBackAsTheCompilersOwn) {
  Bridge bridge;
  const TokenStream item = bridge.hand_over(text::lex_ok("pub fn f() { body }").stream);
  fake::Output out = bridge.back(item);
  EXPECT_EQ(out.items, "stream:0");
  EXPECT_TRUE(out.names_streams);
  EXPECT_EQ(text::print(out.stream), "pub fn f () {body}");
  // Neither writing the output nor printing what the compiler rebuilt made the core read the
  // stream.
  EXPECT_EQ(bridge.compiler.fetches(), std::vector<int>{0});

  // A group read at the top level but never entered returns its stream unread.
  std::vector<TokenTree> trees = top_level(item);
  // The item's trees are `pub`, `fn`, `f`, `()` and `{ body }`, so index 4 is the body. Only its
  // stream is reused; the brackets around it are new, which is why the output is a group and not a
  // tree.
  TokenStream wrapped(Group(Delimiter::Bracket, trees[4].group()->stream()));
  out = bridge.back(wrapped);
  EXPECT_EQ(out.items, "group");
  EXPECT_TRUE(out.names_streams) << "a stream inside a group made here";
  EXPECT_EQ(text::print(out.stream), "[body]");
  // Stream 0 was fetched by top_level just above. The streams of `()` and `{ body }` remain unread
  // even though the second was sent back.
  EXPECT_EQ(bridge.compiler.fetches(), (std::vector<int>{1, 0, 0}));
}

TEST(Wire, TreesReadFromTheCompilerGoBackAsThemselves) {
  Bridge bridge;
  text::Lexed lexed = text::lex_ok("#[doc = r#\"x\"#] pub(crate) fn r#f<'a>(x: &'a u8) -> u8 {}");
  TokenStream rebuilt;
  for (TokenTree& tree : top_level(bridge.hand_over(lexed.stream))) rebuilt.push(std::move(tree));

  fake::Output out = bridge.back(rebuilt);
  // Fifteen top-level trees make one run. The lifetime `'a` counts as two, a quote and an
  // identifier, and each group counts once whatever it holds.
  EXPECT_EQ(out.items, "trees:1-15");
  // Its groups take their unread streams with them.
  EXPECT_FALSE(out.names_streams);
  // Handles carry the raw string and `r#f` back exactly, although the core is not able to write a
  // raw identifier as a new token.
  EXPECT_EQ(spanned(out.stream, lexed.map, as_lexed), spanned(lexed.stream, lexed.map, as_lexed));
}

// Trees go back in one record only where they stand side by side as they were handed over.
TEST(Wire, TreesSentBackInTheirOrderGoAsOneRun) {
  struct Case {
    std::vector<int> picked;  // indexes into `a b c d`; -1 for a tree made here
    const char* items;
  };
  // Index i has handle i + 1. A run needs handles that rise by one with nothing between: {1, 0}
  // falls, {0, 2, 3} skips handle 2 and so joins only 3-4, and in {0, -1, 1} the new identifier
  // parts handles 1 and 2.
  const Case cases[] = {
      {{0, 1, 2, 3}, "trees:1-4"},
      {{1, 2}, "trees:2-3"},
      {{0}, "tree:1"},
      {{1, 0}, "tree:2 tree:1"},
      {{0, 2, 3}, "tree:1 trees:3-4"},
      {{0, -1, 1}, "tree:1 ident tree:2"},
  };
  for (const Case& c : cases) {
    Bridge bridge;
    const std::vector<TokenTree> trees =
        top_level(bridge.hand_over(text::lex_ok("a b c d").stream));
    TokenStream output;
    for (const int index : c.picked) {
      output.push(index < 0 ? TokenTree(Ident("made", Span::call_site()))
                            : TokenTree(trees[index]));
    }
    EXPECT_EQ(bridge.back(output).items, c.items);
  }
}

// A tree or an unread stream named more than once goes back as clones, then, the last
// time, as itself; the records of such an output each name one tree.
TEST(Wire, TreesAndStreamsNamedAgainGoBackAsCopiesThenAsThemselves) {
  struct Case {
    std::vector<int> picked;  // indexes into `a b c {d}`; 4 for the group's unread stream
    const char* items;
    const char* printed;
  };
  // Streams and trees are numbered apart: stream 1 is the inside of `{d}`, while tree 1 is `a`. In
  // the last case stream 1 is named three times, giving two copies and then the stream itself,
  // with tree 3, the `c`, in between.
  const Case cases[] = {
      {{0, 1, 0}, "tree-copy:1 tree:2 tree:1", "a b a"},
      {{0, 1, 2, 1}, "tree:1 tree-copy:2 tree:3 tree:2", "a b c b"},
      {{0, 1, 3, 0, 1, 3},
       "tree-copy:1 tree-copy:2 tree-copy:4 tree:1 tree:2 tree:4",
       "a b {d} a b {d}"},
      {{4, 2, 4, 4}, "stream-copy:1 tree:3 stream-copy:1 stream:1", "d c d d"},
  };
  for (const Case& c : cases) {
    Bridge bridge;
    text::Lexed lexed = text::lex_ok("a b c {d}");
    const std::vector<TokenTree> trees = top_level(bridge.hand_over(lexed.stream));
    TokenStream output;
    for (const int index : c.picked) {
      if (index == 4) {
        // Extending with the unread stream keeps it a single item naming the stream; pushing its
        // trees would mean reading it first.
        output.extend(trees[3].group()->stream());
      } else {
        output.push(TokenTree(trees[index]));
      }
    }
    const fake::Output out = bridge.back(output);
    EXPECT_EQ(out.items, c.items);
    EXPECT_EQ(text::print(out.stream), c.printed);
    // Copies must keep their place in the source as well as their text, so each tree's span has to
    // cover exactly what the tree prints as.
    each_tree(out.stream, [&](const TokenTree& tree) {
      EXPECT_EQ(lexed.map.text(tree.span()), text::print(tree)) << c.printed;
    });
  }
}

// Past the first few handles the marks move elsewhere, and still find a repeat.
TEST(Wire, ARepeatIsFoundAmongManyHandles) {
  std::string source;
  // Gives `t0 t1 ... t69 `, whose trees get handles 1 to 70.
  for (int i = 0; i < 70; ++i) source += "t" + std::to_string(i) + " ";
  struct Case {
    std::vector<std::pair<int, int>> ranges;  // of indexes into the 70 trees
    const char* starts;
    const char* ends;
  };
  // Ranges are half open, and handles are one above indexes. The first case repeats nothing, so 60
  // to 69 still goes as the run 61-70. In the second, index 66 is sent again after all 70, so
  // handle 67 is a copy inside the long stretch and itself at the end, and no runs are used. The
  // third puts the repeat first, so the copy leads.
  const Case cases[] = {
      {{{60, 70}, {2, 3}}, "trees:61-70 tree:3", "trees:61-70 tree:3"},
      {{{0, 70}, {66, 67}}, "tree:1 tree:2", "tree-copy:67 tree:68 tree:69 tree:70 tree:67"},
      {{{66, 67}, {0, 70}}, "tree-copy:67 tree:1", "tree:67 tree:68 tree:69 tree:70"},
      {{{2, 3}, {66, 67}, {2, 3}}, "tree-copy:3 tree:67 tree:3", "tree-copy:3 tree:67 tree:3"},
  };
  for (const Case& c : cases) {
    Bridge bridge;
    const std::vector<TokenTree> trees = top_level(bridge.hand_over(text::lex_ok(source).stream));
    TokenStream output;
    for (const auto& [begin, end] : c.ranges) {
      for (int i = begin; i < end; ++i) output.push(TokenTree(trees[i]));
    }
    const std::string items = bridge.back(output).items;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The line below compares the tail.
    EXPECT_EQ(items.rfind(c.starts, 0), 0u) << items;
    EXPECT_EQ(items.substr(items.size() - std::string(c.ends).size()), c.ends) << items;
  }
}

TEST(Wire, NewTokensAreBuiltWithTheSpansTheyWereGiven) {
  Bridge bridge;
  text::Lexed lexed = text::lex_ok("fn f");
  std::vector<TokenTree> trees = top_level(bridge.hand_over(lexed.stream));

  TokenStream output(Ident("made", Span::call_site()));
  output.push(Ident("at", trees[1].span()));
  Punct hash('#', Spacing::Alone);
  hash.set_span(trees[0].span());
  output.push(std::move(hash));
  TokenStream path(Ident("a", Span::call_site()));
  // Joint followed by Alone is what makes the two colons print as `::`.
  path.push(Punct(':', Spacing::Joint));
  path.push(Punct(':', Spacing::Alone));
  // A compiler's tree placed inside a group made here: it is expected back with its own span, `f`,
  // among neighbours at the call site.
  path.push(TokenTree(trees[1]));
  // A quote, a backslash, a newline and a tab each need an escape in the source form, so this
  // checks both the escaping and, further down, the value it stands for.
  Literal string = Literal::string("q\"\\\n\tz");
  string.set_span(trees[1].span());
  path.push(std::move(string));
  Group group(Delimiter::Bracket, std::move(path));
  group.set_span(trees[0].span());
  output.push(std::move(group));
  output.push(Group(Delimiter::None, TokenStream(Ident("x", Span::call_site()))));

  fake::Output out = bridge.back(output);
  // The items name only the top level, so the five trees inside the bracketed group do not show
  // here.
  EXPECT_EQ(out.items, "ident ident punct group group");
  EXPECT_EQ(spanned(out.stream, lexed.map, as_lexed),
            (std::vector<std::string>{
                "made @ <call site>", "at @ f", "# @ fn", R"([a :: f "q\"\\\n\tz"] @ fn)",
                "a @ <call site>", ": @ <call site>", ": @ <call site>", "f @ f",
                R"("q\"\\\n\tz" @ f)", "«x» @ <call site>", "x @ <call site>"}));
  // Index 3 is the bracketed group. Inside it come `a`, two colons, `f` and the string, which puts
  // the string at 4.
  const std::vector<TokenTree> inner = top_level(top_level(out.stream)[3].group()->stream());
  ASSERT_TRUE(inner[4].literal()->string_value());
  EXPECT_EQ(*inner[4].literal()->string_value(), "q\"\\\n\tz");
}

// The core reads text it wrote as the compiler lexes it: tokens at the call site, a
// punctuation character joint when another follows it at once.
TEST(Wire, TextIsReadAsTheCompilerLexesIt) {
  // Made only of identifiers, punctuation and groups, the tokens this reader is expected to
  // accept; the list further down has the rejected forms.
  const char* sources[] = {
      "#[allow(clippy::incompatible_msrv)]",
      "a_1 B, (c) [d{e}] += ! ? ; $x",
      "cfg_attr(all(), inline)",
  };
  for (const char* source : sources) {
    const TokenStream text = TokenStream(Text{source});
    EXPECT_EQ(text::print(text), text::print(text::lex_ok(source).stream)) << source;
    each_tree(text, [&](const TokenTree& tree) {
      EXPECT_EQ(tree.span(), Span::call_site()) << source;
      EXPECT_EQ(tree.origin(), 0u) << source;
    });
  }
  EXPECT_TRUE(TokenStream::from_literal("").is_empty());

  const char* unlexable[] = {"a (b", "a b)", "(]", "([)]", "\"s\"", "1", "r#x\n", "é"};
  for (const char* source : unlexable) {
    // The stream is walked to its end inside the check, so the error counts whether it is raised
    // on construction or only on reading.
    EXPECT_THROW(each_tree(TokenStream(Text{source}), [](const TokenTree&) {}), InternalError)
        << source;
  }
}

TEST(Wire, TextsSideBySideGoAsOneForTheCompilerToLex) {
  Bridge bridge;
  TokenStream item = bridge.hand_over(text::lex_ok("fn f() {}").stream);
  TokenStream attribute = TokenStream::from_literal("cfg_attr");
  attribute.push(Group(Delimiter::Parenthesis, TokenStream::from_literal("all(),")));
  // Two texts are joined on purpose: this one, and the lone `#` that belongs to the new group
  // after it.
  TokenStream output = TokenStream::from_literal("#[allow(x)]");
  output.extend(TokenStream::from_literal("#"));
  output.push(Group(Delimiter::Bracket, std::move(attribute)));
  output.extend(std::move(item));

  const std::vector<std::uint8_t> bytes = bytes_of(wire::write_output(output, bridge.source));
  // Taken as characters so the joined text can be searched for in the encoded bytes. It must
  // appear once with a space between the parts, which keeps the last token of one from running
  // into the first of the next.
  const std::string written(bytes.begin(), bytes.end());
  EXPECT_NE(written.find("#[allow(x)] #"), std::string::npos) << written;
  std::optional<fake::Output> out = bridge.compiler.decode(bytes);
  ASSERT_TRUE(out);
  // Two texts went in and one text item comes out, followed by the new group and the unread input.
  EXPECT_EQ(out->items, "text group stream:0");
  EXPECT_EQ(text::print(out->stream),
            text::print(text::lex_ok("#[allow(x)] #[cfg_attr(all(),)] fn f() {}").stream));
}

TEST(Wire, TokensTheCompilerCannotMakeAreInternalErrors) {
  Bridge bridge;
  const TokenStream input = bridge.hand_over(text::lex_ok("x").stream);
  text::Lexed elsewhere = text::lex_ok("y");
  // A second compiler with its own source, for a stream that does not belong to the bridge under
  // test.
  fake::FakeCompiler other;
  ffi::HostSource other_source(other.host());

  // The core can hold each of these, but the writer must refuse them. The bad literal inside a
  // group shows that the contents of new groups are checked too. The last stream uses handle 0,
  // which is also a good handle in this bridge, so it has to be refused for its source and not for
  // its number.
  const std::vector<std::pair<const char*, TokenStream>> cases = {
      {"a literal that is not a string", TokenStream(Literal("1u8", Span::call_site()))},
      {"a raw identifier", TokenStream(Ident("r#x", Span::call_site()))},
      {"an identifier with a digit first", TokenStream(Ident("1a", Span::call_site()))},
      {"an empty identifier", TokenStream(Ident("", Span::call_site()))},
      {"a non-ASCII identifier", TokenStream(Ident("é", Span::call_site()))},
      {"a letter as punctuation", TokenStream(Punct('a', Spacing::Alone))},
      {"a bad token inside a new group",
       TokenStream(Group(Delimiter::Parenthesis, TokenStream(Literal("'c'", Span::call_site()))))},
      {"a stream from another source", TokenStream::foreign({&other_source, 0, false})},
  };
  for (const auto& [what, stream] : cases) {
    EXPECT_THROW(wire::write_output(stream, bridge.source), InternalError) << what;
  }
  // The same writer takes the compiler's own tokens, whatever they are.
  EXPECT_EQ(bridge.back(input).items, "stream:0");
}

std::vector<std::uint8_t> bytes(const std::function<void(wire::Writer&)>& write) {
  wire::Writer out;
  write(out);
  return bytes_of(out);
}

// Tells only whether the buffer is accepted; the trees are dropped. Each call uses a fresh
// compiler that has been handed no input.
bool reads(const std::vector<std::uint8_t>& buffer) {
  fake::FakeCompiler compiler;
  ffi::HostSource source(compiler.host());
  Sequence<TokenTree> trees;
  return wire::read_trees(wire::Reader(buffer.data(), buffer.size()), source, trees);
}

TEST(Wire, MalformedInputIsRejected) {
  // One tree: `tag handle` followed by `rest`.
  const auto tree = [](std::uint8_t tag, std::uint32_t handle,
                       const std::function<void(wire::Writer&)>& rest) {
    // The layout is a u32 count of trees, then for each a u8 tag, a u32 handle and the fields of
    // that tag. The tags used here are 0 for a group, 1 for an identifier, 2 for punctuation and 3
    // for a literal.
    return bytes([&](wire::Writer& out) {
      out.u32(1);
      out.u8(tag);
      out.u32(handle);
      rest(out);
    });
  };
  const auto punct = [&](std::uint32_t ch, std::uint8_t spacing) {
    return tree(2, 1, [&](wire::Writer& out) {
      out.u32(ch);
      out.u8(spacing);
    });
  };
  const auto group = [&](std::uint8_t delimiter, std::uint8_t empty) {
    return tree(0, 1, [&](wire::Writer& out) {
      out.u8(delimiter);
      // The same number in all cases; group(3, 1) is accepted with it below, so it is not what
      // gets a group rejected.
      out.u32(7);
      out.u8(empty);
    });
  };
  const auto ident = [&](std::string_view text) {
    return tree(1, 1, [&](wire::Writer& out) { out.text(text); });
  };
  std::vector<std::uint8_t> trailing = ident("x");
  trailing.push_back(0);
  std::vector<std::uint8_t> past_end = ident("xyz");
  // Drops the `z`, leaving the text one byte shorter than it was written to be.
  past_end.pop_back();

  // The bad values sit just past the good ones where there is a range: tag 4 after 3, delimiter 4
  // after 3, emptiness 3 after 2, spacing 2 after 1, and 0x80 as the first character beyond ASCII.
  // Handle 0 is refused because it marks a tree that did not come from the compiler.
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> malformed = {
      {"an unknown tag", tree(4, 1, [](wire::Writer& out) { out.text("x"); })},
      {"tree handle 0", tree(1, 0, [](wire::Writer& out) { out.text("x"); })},
      {"an unknown delimiter", group(4, 0)},
      {"an emptiness that is none of the three", group(0, 3)},
      {"an unknown spacing", punct('+', 2)},
      {"punctuation 0x80", punct(0x80, 0)},
      {"punctuation é", punct(0xe9, 0)},
      {"punctuation 😀", punct(0x1f600, 0)},
      {"an empty identifier", ident("")},
      {"an empty literal", tree(3, 1, [](wire::Writer& out) { out.text(""); })},
      {"a text past the end", past_end},
      {"a byte after the trees", trailing},
      {"more trees counted than given", bytes([](wire::Writer& out) { out.u32(2); })},
      {"a count that no buffer holds", bytes([](wire::Writer& out) { out.u32(UINT32_MAX); })},
      {"no count", {}},
  };
  for (const auto& [what, buffer] : malformed) EXPECT_FALSE(reads(buffer)) << what;

  // The same shapes with good values read, so each rejection above is the fault named.
  for (const auto& good :
       {punct('+', 1), group(3, 1), ident("r#x"), bytes([](wire::Writer& out) { out.u32(0); })}) {
    // A count of 0 with nothing after it is a valid empty stream, unlike the buffer with no count
    // at all. The raw identifier is accepted here because the compiler may send one, even though
    // the writer refuses to make one.
    EXPECT_TRUE(reads(good));
  }
}

TEST(Wire, EveryTruncationOfAnInputIsRejected) {
  fake::FakeCompiler compiler;
  const std::uint32_t handle =
      compiler.input(text::lex_ok(R"(fn r#f(x: «u8») -> [u8; 2] { 'a' "s" })").stream);
  const std::vector<std::uint8_t> whole = compiler.encode(handle);
  // Without this the loop would prove nothing, since a buffer that is bad when whole would be
  // rejected at any length.
  ASSERT_TRUE(reads(whole));
  // Runs from the empty buffer to one byte short of the whole. A cut that falls exactly between
  // two trees must fail as well, because the count at the front still promises the rest.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(reads({whole.begin(), whole.begin() + size})) << size << " bytes";
  }
}

}  // namespace
}  // namespace epochsentry
