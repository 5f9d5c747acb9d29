/*
 * Plays the compiler's side of the bridge for tests, keeping token trees and streams in tables and
 * naming them by handle. A test registers a stream with `input`; the callbacks in `host_`, which
 * get the object back as their context, then hand over that stream's trees as records, print it,
 * or say whether it is empty. `decode` goes the other way, reading output bytes against the same
 * tables and giving the stream they describe, or nothing where they break a rule. The fetch counts
 * join the two directions: a stream that has been fetched can no longer be printed or go back
 * whole.
 */
#include "fake_compiler.hpp"

#include "text/print.hpp"
#include "wire.hpp"

namespace epochsentry::fake {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;
using wire::InputTag;
using wire::OutputTag;

namespace {

// Span id `n` is the span of the tree with handle `n`, as in bridge.rs.
std::optional<Span> resolve(const std::vector<TokenTree>& trees, Span id) {
  // Checked first because the call site belongs to no tree. The other ids start at 1, so id 1 is
  // `trees[0]` and an id equal to the size is the last tree.
  if (id == Span::call_site()) return id;
  if (id.id > trees.size()) return std::nullopt;
  return trees[id.id - 1].span();
}

}  // namespace

// `host_` holds `this` for the static callbacks to cast back, so the object must stay where it was
// built for as long as `host_` is in use.
FakeCompiler::FakeCompiler()
    : host_{this, &FakeCompiler::fetch, &FakeCompiler::print, &FakeCompiler::is_empty} {}

// Both tables grow together, so one index serves for the stream and for its fetch count. Stream
// handles start at 0, unlike tree handles, which start at 1.
std::uint32_t FakeCompiler::input(TokenStream stream) {
  streams_.push_back(std::move(stream));
  fetches_.push_back(0);
  return static_cast<std::uint32_t>(streams_.size() - 1);
}

// Hands the trees over one call each, as bridge.rs does, saying nothing of whether a group's
// stream is empty until asked.
void FakeCompiler::hand_over(std::uint32_t handle, EpochsentryLevels& levels) {
  ++fetches_.at(handle);
  std::vector<TokenTree> level;
  // Iterates over a copy: the stream must stay in the table for `decode` and `is_empty`, and
  // `input` below adds to that table, which may move its storage.
  TokenStream::IntoIter trees = TokenStream(streams_.at(handle)).into_iter();
  while (std::optional<TokenTree> tree = trees.next()) level.push_back(std::move(*tree));

  for (TokenTree& tree : level) {
    // The tree's place in `trees_` plus one, which is right because each turn ends by adding its
    // tree. With 3 trees in the table, a level of two gets 4 and 5; such unbroken runs are what an
    // OriginalTrees record names.
    const auto handle = static_cast<std::uint32_t>(trees_.size() + 1);
    if (const Group* group = tree.group()) {
      // The group's contents become a stream of their own, not yet fetched. Their trees get
      // handles when that stream is handed over, so handles follow the order of fetching and not
      // the order in the source.
      epochsentry_put_group(&levels, handle, static_cast<std::uint8_t>(group->delimiter()),
                            input(group->stream()),
                            static_cast<std::uint8_t>(wire::Emptiness::Unknown));
    } else if (const Punct* punct = tree.punct()) {
      epochsentry_put_punct(&levels, handle, static_cast<unsigned char>(punct->as_char()),
                            static_cast<std::uint8_t>(punct->spacing()));
    } else {
      const Ident* ident = tree.ident();
      const std::string_view text = ident ? ident->text() : tree.literal()->text();
      // In three pieces, the last two of them put after the record, as the compiler's
      // `Display` may give it; the middle one empty.
      epochsentry_put_token(&levels,
                            static_cast<std::uint8_t>(ident ? InputTag::Ident : InputTag::Literal),
                            handle, text.data(), text.size() / 2);
      // `stable` goes over as `sta`, nothing and `ble`; `not` as `n`, nothing and `ot`. A reader
      // that took the record's first piece for the whole text would fail on both.
      epochsentry_put_text(&levels, text.data() + text.size() / 2, 0);
      epochsentry_put_text(&levels, text.data() + text.size() / 2, text.size() - text.size() / 2);
    }
    // Moved last, since `group`, `punct`, `ident` and `text` all look into `tree`.
    trees_.push_back(std::move(tree));
  }
}

// Gives a level's bytes without going through the callback, so `fail_` and `corrupt_` have no
// effect here. It still counts as a fetch and assigns handles. The bytes are copied out because
// the reader looks into the local `levels`.
std::vector<std::uint8_t> FakeCompiler::encode(std::uint32_t handle) {
  EpochsentryLevels levels;
  levels.begin();
  hand_over(handle, levels);
  const wire::Reader level = levels.finish();
  return {level.rest(), level.rest() + level.remaining()};
}

std::uint8_t FakeCompiler::fetch(void* ctx, std::uint32_t stream, EpochsentryLevels* levels) {
  FakeCompiler& self = *static_cast<FakeCompiler*>(ctx);
  // Refuses before anything is written or counted, so a failed fetch leaves the stream as it was.
  if (self.fail_ || stream >= self.streams_.size()) return ffi::FAILED;
  if (self.corrupt_) {
    // Replaces the level with the test's own bytes. No handles are assigned and the fetch is not
    // counted.
    levels->replace(self.corrupt_->data(), self.corrupt_->size());
  } else {
    self.hand_over(stream, *levels);
  }
  return ffi::OK;
}

Delivery take(EpochsentryOutput& output) {
  // The bytes are copied before the release, after which `output.data` must not be read.
  Delivery delivery{output.status, {output.data, output.data + output.size}};
  epochsentry_release(&output);
  return delivery;
}

// As bridge.rs, which no longer holds a stream once it has handed its trees over.
std::uint8_t FakeCompiler::print(void* ctx, std::uint32_t stream, EpochsentryPrinted* printed) {
  FakeCompiler& self = *static_cast<FakeCompiler*>(ctx);
  // The range check has to come before the fetch count is looked up. Printing has a failure switch
  // of its own, so a test can refuse it while fetches still work.
  if (self.fail_prints_ || stream >= self.streams_.size() || self.fetches_[stream] != 0) {
    return ffi::FAILED;
  }
  self.prints_.push_back(stream);
  const std::string text = text::print(self.streams_[stream]);
  // A count other than 1 reports success with the text missing or put several times over.
  for (int i = 0; i < self.print_times_; ++i)
    epochsentry_put_printed(printed, text.data(), text.size());
  return ffi::OK;
}

std::uint8_t FakeCompiler::is_empty(void* ctx, std::uint32_t stream, std::uint8_t* empty) {
  FakeCompiler& self = *static_cast<FakeCompiler*>(ctx);
  if (self.fail_ || stream >= self.streams_.size()) return ffi::FAILED;
  // Records the questions that were answered; a refused one leaves both the record and `*empty`
  // untouched.
  self.questions_.push_back(stream);
  *empty = self.streams_[stream].is_empty() ? 1 : 0;
  return ffi::OK;
}

std::optional<Span> FakeCompiler::span(Span id) const { return resolve(trees_, id); }

namespace {

// Reads items into a stream, as bridge.rs's `decode` does, but by recursion: tests nest
// shallowly.
class Decoder {
 public:
  // A stream that was fetched counts as used: it cannot go back whole.
  Decoder(const std::vector<TokenTree>& trees, const std::vector<TokenStream>& streams,
          const std::vector<int>& fetches, std::deque<std::string>& texts)
      : trees_(trees), streams_(streams), texts_(texts), trees_used_(trees.size()) {
    // The marks are made anew for each Decoder, so decoding one output does not use up entries for
    // the next.
    for (const int fetched : fetches) streams_used_.push_back(fetched != 0);
  }

  // The output's own items, whose count carries the streams flag, where `streams` is given.
  bool items(wire::Reader& in, TokenStream& into, std::string* names, bool* streams = nullptr) {
    std::optional<std::uint32_t> count = in.u32();
    if (!count) return false;
    // The lowest bit is the flag and the rest is the count: 5 means streams are named and two
    // items follow. Nested groups pass no `streams`, so their count is read whole.
    if (streams) {
      *streams = (*count & 1) != 0;
      *count >>= 1;
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
      std::optional<std::string> name = item(in, into);
      if (!name) return false;
      if (names) *names += (names->empty() ? "" : " ") + *name;
    }
    return true;
  }

  // Whether a stream record was read, at any depth.
  bool named_streams() const { return named_streams_; }

  // Whether every copy was followed by the entry itself.
  bool copies_sent_back() const {
    // Can be asked only once all items are read, because the entry may come at any point after its
    // copy.
    return all_used(trees_copied_, trees_used_) && all_used(streams_copied_, streams_used_);
  }

 private:
  // Reads one record, adds what it stands for to `into` and returns a short name for tests to
  // compare. Nothing is returned for a record that is cut short or breaks a rule, and that fails
  // the whole decode. A tag that matches no case falls through to the end and fails too.
  std::optional<std::string> item(wire::Reader& in, TokenStream& into) {
    const std::optional<std::uint8_t> tag = in.u8();
    if (!tag) return std::nullopt;
    switch (static_cast<OutputTag>(*tag)) {
      case OutputTag::OriginalTree: {
        const std::optional<std::uint32_t> handle = in.u32();
        // Zero is ruled out before the subtraction, which would otherwise wrap around.
        if (!handle || *handle == 0 || !first_use(trees_used_, *handle - 1)) return std::nullopt;
        into.push(TokenTree(trees_[*handle - 1]));
        return "tree:" + std::to_string(*handle);
      }
      case OutputTag::OriginalTrees: {
        const std::optional<std::uint32_t> first = in.u32();
        const std::optional<std::uint32_t> count = in.u32();
        // A run must have at least two trees; a single one has its own record.
        if (!first || !count || *count < 2 || *first == 0) return std::nullopt;
        for (std::uint32_t i = 0; i < *count; ++i) {
          // Computed as `std::size_t` so that a large `first` and `i` are not added in 32 bits.
          // With first 4 and count 3 the indexes are 3, 4 and 5, and the name is `trees:4-6`.
          const std::size_t index = std::size_t{*first} - 1 + i;
          if (!first_use(trees_used_, index)) return std::nullopt;
          into.push(TokenTree(trees_[index]));
        }
        return "trees:" + std::to_string(*first) + "-" + std::to_string(*first + *count - 1);
      }
      case OutputTag::OriginalStream: {
        const std::optional<std::uint32_t> handle = in.u32();
        // Handle 0 is valid for a stream. One that was fetched is marked as used from the start,
        // so it is refused here.
        if (!handle || !first_use(streams_used_, *handle)) return std::nullopt;
        named_streams_ = true;
        into.extend(streams_[*handle]);
        return "stream:" + std::to_string(*handle);
      }
      case OutputTag::CopiedTree: {
        const std::optional<std::uint32_t> handle = in.u32();
        if (!handle || *handle == 0 || !copy(trees_used_, trees_copied_, *handle - 1)) {
          return std::nullopt;
        }
        into.push(TokenTree(trees_[*handle - 1]));
        return "tree-copy:" + std::to_string(*handle);
      }
      case OutputTag::CopiedStream: {
        const std::optional<std::uint32_t> handle = in.u32();
        if (!handle || !copy(streams_used_, streams_copied_, *handle)) return std::nullopt;
        named_streams_ = true;
        into.extend(streams_[*handle]);
        return "stream-copy:" + std::to_string(*handle);
      }
      case OutputTag::Text: {
        const std::optional<std::string_view> text = in.text();
        if (!text || text->empty()) return std::nullopt;
        // The text is kept in a deque, whose elements stay put as more are added at the end, and
        // which outlives this Decoder.
        into.extend(TokenStream(proc_macro::Text{texts_.emplace_back(*text)}));
        return "text";
      }
      case OutputTag::Group: return group(in, into);
      case OutputTag::Ident: {
        const std::optional<std::string_view> text = in.text();
        const std::optional<Span> span = this->span(in);
        if (!text || !span || !wire::is_plain_ident(*text)) return std::nullopt;
        into.push(Ident(texts_.emplace_back(*text), *span));
        return "ident";
      }
      case OutputTag::Punct: {
        const std::optional<std::uint32_t> ch = in.u32();
        const std::optional<proc_macro::Spacing> spacing = in.spacing();
        const std::optional<Span> span = this->span(in);
        if (!ch || !spacing || !span || !wire::is_punct_char(*ch)) return std::nullopt;
        // The cast to `char` comes after `is_punct_char` has accepted the value.
        Punct punct(static_cast<char>(*ch), *spacing);
        punct.set_span(*span);
        into.push(std::move(punct));
        return "punct";
      }
      case OutputTag::String: {
        const std::optional<std::string_view> value = in.text();
        const std::optional<Span> span = this->span(in);
        if (!value || !span) return std::nullopt;
        Literal literal = Literal::string(*value);
        literal.set_span(*span);
        into.push(std::move(literal));
        return "string";
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> group(wire::Reader& in, TokenStream& into) {
    const std::optional<Delimiter> delimiter = in.delimiter();
    const std::optional<Span> span = this->span(in);
    TokenStream inner;
    // Reads the contents by way of `items`, without names, so a group shows up as plain `group`
    // whatever it holds. The used and copied marks are shared with the outer level, so an entry
    // used inside a group is used up outside it as well.
    if (!delimiter || !span || !items(in, inner, nullptr)) return std::nullopt;
    Group group(*delimiter, std::move(inner));
    group.set_span(*span);
    into.push(std::move(group));
    return "group";
  }

  std::optional<Span> span(wire::Reader& in) const {
    const std::optional<std::uint32_t> id = in.u32();
    if (!id) return std::nullopt;
    return resolve(trees_, Span{*id});
  }

  // Whether `index` names an entry, and this is the first time.
  static bool first_use(std::vector<bool>& used, std::size_t index) {
    if (index >= used.size() || used[index]) return false;
    used[index] = true;
    return true;
  }

  // Whether `index` names an entry not used yet, which must then go back as itself.
  static bool copy(const std::vector<bool>& used, std::vector<bool>& copied, std::size_t index) {
    // A copy has to come before the entry itself: copy 5 then 5 is accepted, 5 then copy 5 is
    // refused here, and copy 5 alone is refused by `copies_sent_back`.
    if (index >= used.size() || used[index]) return false;
    // Sized at the first copy; until then the vector is empty and `all_used` has nothing to check.
    copied.resize(used.size());
    copied[index] = true;
    return true;
  }

  static bool all_used(const std::vector<bool>& copied, const std::vector<bool>& used) {
    for (std::size_t i = 0; i < copied.size(); ++i) {
      if (copied[i] && !used[i]) return false;
    }
    return true;
  }

  const std::vector<TokenTree>& trees_;
  const std::vector<TokenStream>& streams_;
  std::deque<std::string>& texts_;
  std::vector<bool> trees_used_;
  std::vector<bool> streams_used_;
  std::vector<bool> trees_copied_;
  std::vector<bool> streams_copied_;
  bool named_streams_ = false;
};

}  // namespace

std::optional<Output> FakeCompiler::decode(const std::vector<std::uint8_t>& bytes) {
  wire::Reader in(bytes.data(), bytes.size());
  Output out;
  Decoder decoder(trees_, streams_, fetches_, texts_);
  // `items` must run first, since the other checks look at what it has read: no bytes may be left
  // over, each copied entry must have followed, and the streams flag must match whether a stream
  // record was seen, at whatever depth.
  if (!decoder.items(in, out.stream, &out.items, &out.names_streams) || !in.at_end() ||
      !decoder.copies_sent_back() || decoder.named_streams() != out.names_streams) {
    return std::nullopt;
  }
  return out;
}

}  // namespace epochsentry::fake
