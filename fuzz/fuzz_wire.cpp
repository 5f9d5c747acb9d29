// The bridge's wire format on arbitrary bytes. The reader decodes exactly the buffers that
// the format allows, and what it decodes encodes back to the same bytes; one byte less or
// more is rejected. A whole invocation through the C ABI, with the compiler's streams
// played by the input, leaves one outcome: a failure with a message whenever a malformed stream
// was handed over, else an output that is well formed and names only trees, streams and
// spans the compiler handed over, each tree and unread stream once as itself, after any
// copies of it.
//
// Input: a macro index byte, a byte of flags (1: the arguments are empty, 2: the item is
// empty, 4: printing fails, 8 and 16: whether the arguments and the item are empty is not
// said, and asked), then the compiler's streams, stream h being the h-th piece
// between separators; the arguments are stream 0, the item stream 1. A stream not read yet
// prints as its bytes, which need not be text: the core trusts no print to be right.
// Printing one that was read fails, as it does in bridge.rs. A stream is empty when its
// bytes start with a count of 0.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "abi.hpp"
#include "check.hpp"
#include "entry.hpp"
#include "ffi.hpp"
#include "wire.hpp"

namespace epochsentry::fuzz {
namespace {

using proc_macro::Foreign;
using proc_macro::TokenStream;
using proc_macro::TokenTree;
using wire::InputTag;

constexpr std::string_view SEPARATOR = "\xff\xfe\xfd";
// Streams may contain themselves; past this many fetches the compiler side fails, as a
// real one would run out of something.
constexpr int FETCH_BUDGET = 300;

using Bytes = std::string_view;

const std::uint8_t* data_of(Bytes bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// Reading a buffer fetches nothing: inner streams stay with their source.
class NoFetch final : public proc_macro::Source {
 public:
  Sequence<TokenTree> fetch(std::uint32_t) const override {
    fail("reading a buffer fetches nothing", "");
  }
};

const NoFetch NO_FETCH;

std::optional<Sequence<TokenTree>> read(Bytes bytes) {
  Sequence<TokenTree> trees;
  if (!wire::read_trees(wire::Reader(data_of(bytes), bytes.size()), NO_FETCH, trees)) {
    return std::nullopt;
  }
  return trees;
}

std::uint32_t u32_at(Bytes bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
    value |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
  }
  return value;
}

void tag(wire::Writer& out, InputTag tag) { out.u8(static_cast<std::uint8_t>(tag)); }

// The input encoding of decoded trees. An empty group keeps no stream handle, so the
// handle is taken from where it stands in `original`.
std::vector<std::uint8_t> encode(const Sequence<TokenTree>& trees, Bytes original) {
  wire::Writer out;
  out.u32(static_cast<std::uint32_t>(trees.size()));
  for (const TokenTree& tree : trees) {
    require(tree.origin() != 0 && tree.origin() == tree.span().id,
            "a decoded tree is the compiler's own, its span named by its handle");
    if (const proc_macro::Group* group = tree.group()) {
      const Sequence<TokenStream::Piece>& pieces = group->stream().pieces();
      const Foreign* inner = pieces.empty() ? nullptr : pieces[0].foreign();
      require(pieces.empty() || (pieces.size() == 1 && inner && inner->source == &NO_FETCH),
              "a decoded group holds its stream unfetched");
      tag(out, InputTag::Group);
      out.u32(tree.origin());
      out.u8(static_cast<std::uint8_t>(group->delimiter()));
      out.u32(inner ? inner->handle : u32_at(original, out.size()));
      out.u8(static_cast<std::uint8_t>(!inner         ? wire::Emptiness::Empty
                                       : inner->known ? wire::Emptiness::Full
                                                      : wire::Emptiness::Unknown));
    } else if (const proc_macro::Ident* ident = tree.ident()) {
      tag(out, InputTag::Ident);
      out.u32(tree.origin());
      out.text(ident->text());
    } else if (const proc_macro::Punct* punct = tree.punct()) {
      tag(out, InputTag::Punct);
      out.u32(tree.origin());
      out.u32(static_cast<unsigned char>(punct->as_char()));
      out.u8(static_cast<std::uint8_t>(punct->spacing()));
    } else {
      tag(out, InputTag::Literal);
      out.u32(tree.origin());
      out.text(tree.literal()->text());
    }
  }
  return {out.data(), out.data() + out.size()};
}

// Reads a buffer by the input format's own rules, apart from the core's reader. That texts
// are UTF-8 is the compiler side's promise, which the core does not rely on.
class InputCheck {
 public:
  explicit InputCheck(Bytes bytes) : rest_(bytes) {}

  bool well_formed() {
    const std::optional<std::uint32_t> count = u32();
    if (!count) return false;
    for (std::uint32_t i = 0; i < *count; ++i) {
      if (!tree()) return false;
    }
    return rest_.empty();
  }

 private:
  bool tree() {
    const std::optional<std::uint32_t> tag = u8();
    const std::optional<std::uint32_t> handle = u32();
    if (!tag || !handle || *handle == 0) return false;
    switch (*tag) {
      case 0: return at_most(u8(), 3) && u32() && at_most(u8(), 2);
      case 1:
      case 3: return text();
      case 2: return at_most(u32(), 0x7f) && at_most(u8(), 1);
      default: return false;
    }
  }

  static bool at_most(std::optional<std::uint32_t> value, std::uint32_t max) {
    return value && *value <= max;
  }

  std::optional<std::uint32_t> u8() {
    if (rest_.empty()) return std::nullopt;
    const auto value = static_cast<std::uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return value;
  }

  std::optional<std::uint32_t> u32() {
    if (rest_.size() < 4) return std::nullopt;
    const std::uint32_t value = u32_at(rest_, 0);
    rest_.remove_prefix(4);
    return value;
  }

  // Not empty: identifiers and literals have text.
  bool text() {
    const std::optional<std::uint32_t> size = u32();
    if (!size || *size == 0 || *size > rest_.size()) return false;
    rest_.remove_prefix(*size);
    return true;
  }

  Bytes rest_;
};

void check_reader(Bytes bytes) {
  const std::optional<Sequence<TokenTree>> trees = read(bytes);
  require(trees.has_value() == InputCheck(bytes).well_formed(),
          "the reader takes exactly the well-formed buffers");
  if (!trees) return;
  const std::vector<std::uint8_t> again = encode(*trees, bytes);
  require(Bytes(reinterpret_cast<const char*>(again.data()), again.size()) == bytes,
          "decoded trees encode to the same bytes");
  require(!read(bytes.substr(0, bytes.size() - 1)), "a buffer cut short is rejected");
  const std::string longer = std::string(bytes) + '\0';
  require(!read(longer), "a buffer with bytes after it is rejected");
}

// The compiler side of one invocation: it serves the input's streams and remembers what
// it handed over, which is all that the output may name.
class Host {
 public:
  Host(std::vector<Bytes> streams, bool prints) : streams_(std::move(streams)), prints_(prints) {}

  EpochsentryHost abi() { return {this, &Host::fetch, &Host::print, &Host::is_empty}; }

  bool served_malformed = false;
  std::set<std::uint32_t> trees;
  std::set<std::uint32_t> streams{0, 1};
  std::set<std::uint32_t> read_streams;
  // Whether every tree and stream came under a handle of its own, as bridge.rs hands them
  // over; only then does each name one thing that can go back once.
  bool unique_handles = true;

 private:
  static std::uint8_t fetch(void* ctx, std::uint32_t stream, EpochsentryLevels* levels) {
    Host& self = *static_cast<Host*>(ctx);
    if (stream >= self.streams_.size() || ++self.fetches_ > FETCH_BUDGET) return ffi::FAILED;
    const Bytes bytes = self.streams_[stream];
    levels->replace(data_of(bytes), bytes.size());
    if (self.read_streams.insert(stream).second) self.learn(bytes);
    return ffi::OK;
  }

  static std::uint8_t print(void* ctx, std::uint32_t stream, EpochsentryPrinted* printed) {
    Host& self = *static_cast<Host*>(ctx);
    if (!self.prints_ || stream >= self.streams_.size() || self.read_streams.count(stream) != 0) {
      return ffi::FAILED;
    }
    const Bytes bytes = self.streams_[stream];
    epochsentry_put_printed(printed, bytes.data(), bytes.size());
    return ffi::OK;
  }

  static std::uint8_t is_empty(void* ctx, std::uint32_t stream, std::uint8_t* empty) {
    Host& self = *static_cast<Host*>(ctx);
    if (stream >= self.streams_.size()) return ffi::FAILED;
    const Bytes bytes = self.streams_[stream];
    *empty = bytes.size() >= 4 && u32_at(bytes, 0) == 0 ? 1 : 0;
    return ffi::OK;
  }

  void learn(Bytes bytes) {
    const std::optional<Sequence<TokenTree>> read_trees = read(bytes);
    if (!read_trees) {
      served_malformed = true;
      return;
    }
    for (const TokenTree& tree : *read_trees) {
      unique_handles &= trees.insert(tree.origin()).second;
      // A group known to be empty holds no stream; any other holds its handle.
      const proc_macro::Group* group = tree.group();
      if (group && !group->stream().pieces().empty()) {
        unique_handles &= streams.insert(group->stream().pieces()[0].foreign()->handle).second;
      }
    }
  }

  std::vector<Bytes> streams_;
  bool prints_;
  int fetches_ = 0;
};

// Reads an output encoding by the format's own rules, apart from the core's writer.
class OutputCheck {
 public:
  // A stream that was read cannot go back whole.
  OutputCheck(const std::vector<std::uint8_t>& bytes, const Host& host)
      : in_(bytes.data(), bytes.size()), host_(host), streams_used_(host.read_streams) {}

  // Every copy is of a thing that goes back as itself later, and the streams flag says
  // whether any stream record follows.
  bool well_formed() {
    bool streams = false;
    return stream(&streams) && in_.at_end() && copied_all_used(trees_copied_, trees_used_) &&
           copied_all_used(streams_copied_, streams_used_) && named_streams_ == streams;
  }

 private:
  // The output's own count carries the streams flag in its low bit, where `streams` is given.
  bool stream(bool* streams = nullptr) {
    std::optional<std::uint32_t> count = in_.u32();
    if (!count) return false;
    if (streams) {
      *streams = (*count & 1) != 0;
      *count >>= 1;
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
      if (!item()) return false;
    }
    return true;
  }

  bool item() {
    const std::optional<std::uint8_t> tag = in_.u8();
    if (!tag) return false;
    switch (*tag) {
      case 0: return first_use(host_.trees, trees_used_, in_.u32());
      case 1: named_streams_ = true; return first_use(host_.streams, streams_used_, in_.u32());
      case 2: return source_text(in_.text());
      case 3: return in_.delimiter() && span() && stream();
      case 4: return ident(in_.text()) && span();
      case 5: return punct(in_.u32()) && in_.spacing() && span();
      case 6: return in_.text() && span();
      case 7: return original_trees(in_.u32(), in_.u32());
      case 8: return copy(host_.trees, trees_used_, trees_copied_, in_.u32());
      case 9:
        named_streams_ = true;
        return copy(host_.streams, streams_used_, streams_copied_, in_.u32());
      default: return false;
    }
  }

  // A handle the compiler handed over, named for the first time.
  bool first_use(const std::set<std::uint32_t>& handles, std::set<std::uint32_t>& used,
                 std::optional<std::uint32_t> handle) const {
    if (!handle || handles.count(*handle) == 0) return false;
    return used.insert(*handle).second || !host_.unique_handles;
  }

  // A handle the compiler handed over that has not gone back as itself yet.
  bool copy(const std::set<std::uint32_t>& handles, const std::set<std::uint32_t>& used,
            std::set<std::uint32_t>& copied, std::optional<std::uint32_t> handle) const {
    if (!handle || handles.count(*handle) == 0) return false;
    copied.insert(*handle);
    return used.count(*handle) == 0 || !host_.unique_handles;
  }

  static bool copied_all_used(const std::set<std::uint32_t>& copied,
                              const std::set<std::uint32_t>& used) {
    return std::includes(used.begin(), used.end(), copied.begin(), copied.end());
  }

  // A run of at least two trees the compiler handed over, each named for the first time.
  bool original_trees(std::optional<std::uint32_t> first, std::optional<std::uint32_t> count) {
    if (!first || !count || *count < 2 || *first > UINT32_MAX - (*count - 1)) return false;
    for (std::uint32_t i = 0; i < *count; ++i) {
      if (!first_use(host_.trees, trees_used_, *first + i)) return false;
    }
    return true;
  }

  // What the core writes as text: identifiers, punctuation, delimiters and spaces.
  static bool source_text(std::optional<std::string_view> text) {
    if (!text || text->empty()) return false;
    for (const char c : *text) {
      if (c != ' ' && !is_word_char(c) && !proc_macro::is_punct_char(c) &&
          std::string_view("()[]{}").find(c) == std::string_view::npos) {
        return false;
      }
    }
    return true;
  }

  bool span() {
    const std::optional<std::uint32_t> id = in_.u32();
    return id && (*id == 0 || host_.trees.count(*id) != 0);
  }

  static bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  static bool ident(std::optional<std::string_view> text) {
    if (!text || text->empty() || (text->front() >= '0' && text->front() <= '9')) return false;
    return std::all_of(text->begin(), text->end(), is_word_char);
  }

  static bool punct(std::optional<std::uint32_t> ch) {
    return ch && *ch < 0x80 && proc_macro::is_punct_char(static_cast<char>(*ch));
  }

  wire::Reader in_;
  const Host& host_;
  std::set<std::uint32_t> trees_used_;
  std::set<std::uint32_t> streams_used_;
  std::set<std::uint32_t> trees_copied_;
  std::set<std::uint32_t> streams_copied_;
  bool named_streams_ = false;
};

std::vector<Bytes> split(Bytes bytes) {
  std::vector<Bytes> out;
  for (;;) {
    const std::size_t at = bytes.find(SEPARATOR);
    out.push_back(bytes.substr(0, at));
    if (at == Bytes::npos) return out;
    bytes.remove_prefix(at + SEPARATOR.size());
  }
}

// `macro` indexes the registration table, and one past its end names no macro.
void check_invocation(std::uint8_t macro, std::uint8_t flags, std::vector<Bytes> streams) {
  Host host(std::move(streams), (flags & 4) == 0);
  const EpochsentryHost abi = host.abi();
  const bool known = macro < entry::MACRO_COUNT;
  const auto emptiness = [flags](int empty, int unknown) {
    return static_cast<std::uint8_t>((flags & unknown) != 0 ? wire::Emptiness::Unknown
                                     : (flags & empty) != 0 ? wire::Emptiness::Empty
                                                            : wire::Emptiness::Full);
  };
  EpochsentryOutput output;
  epochsentry_expand(macro, 0, emptiness(1, 8), 1, emptiness(2, 16), &abi, &output);
  const std::uint8_t status = output.status;
  const std::vector<std::uint8_t> bytes(output.data, output.data + output.size);
  epochsentry_release(&output);
  const auto seen = [&bytes] { return std::string(bytes.begin(), bytes.end()); };
  if (status != ffi::OK) {
    require(status == ffi::FAILED && !bytes.empty(), "a failure is left with a message");
    return;
  }
  require(!host.served_malformed, "a malformed stream is never taken for tokens", seen);
  require(known, "only the registered macros run", seen);
  require(OutputCheck(bytes, host).well_formed(),
          "the output is well formed and names only what the compiler handed over, once as "
          "itself after any copies, and no stream that was read",
          seen);
}

}  // namespace
}  // namespace epochsentry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace epochsentry::fuzz;
  if (size < 2) return 0;
  const std::vector<Bytes> streams =
      split(Bytes(reinterpret_cast<const char*>(data) + 2, size - 2));
  for (Bytes stream : streams) check_reader(stream);
  check_invocation(data[0] % (epochsentry::entry::MACRO_COUNT + 1), data[1], streams);
  return 0;
}
