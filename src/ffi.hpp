// The core's side of the C ABI of abi.hpp: the invocation it describes, the host's streams
// as the core's token source, and the run that leaves whatever happens for the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "abi.hpp"
#include "entry.hpp"
#include "owned.hpp"
#include "proc_macro.hpp"
#include "wire.hpp"

// What the `epochsentry_put_*` calls of abi.hpp write: each fetch's trees as one level in
// wire.hpp's input format, one after another. A call that breaks the format's rules (a text
// too long for it, memory that ran out) spoils the level, which then reads as malformed;
// nothing is thrown back into the host.
// The trees read from a level view its texts, so the bytes of a level never move once it
// is read: a buffer too full for the level being put is kept as it is, and that level goes
// on in a new one.
struct EpochsentryLevels {
 public:
  EpochsentryLevels() = default;
  // The first levels are put in room of its own, which stays where it is.
  EpochsentryLevels(const EpochsentryLevels&) = delete;
  EpochsentryLevels& operator=(const EpochsentryLevels&) = delete;

  // Starts the level of the next fetch.
  void begin();
  // The calls of abi.hpp, by name.
  void group(std::uint32_t handle, std::uint8_t delimiter, std::uint32_t stream,
             std::uint8_t empty) noexcept;
  void punct(std::uint32_t handle, std::uint32_t ch, std::uint8_t spacing) noexcept;
  void token(std::uint8_t tag, std::uint32_t handle, std::string_view text) noexcept;
  void text(std::string_view piece) noexcept;
  void again(std::uint32_t level) noexcept { again_ = level; }
  // The whole level in bytes, in place of what was put: how tests and fuzz targets play a
  // host that writes the input format itself, well or badly.
  void replace(const std::uint8_t* data, std::size_t size) noexcept;
  // The level just handed over, to be read; its bytes stay where they are until the
  // levels are dropped.
  epochsentry::wire::Reader finish();

 private:
  struct Range {
    const std::uint8_t* data;
    std::size_t size;
  };

  // Where the next `size` bytes of the level being put go: small enough to be inlined into
  // each record's call where they fit, `grow` where they do not.
  std::uint8_t* room(std::size_t size) { return out_.fits(size) ? out_.append(size) : grow(size); }
  std::uint8_t* grow(std::size_t size);
  void keep(Range level);
  Range level(std::size_t index) const;

  // Room for the levels of a small invocation, lent to `out_`, so that putting them takes no
  // allocation.
  static constexpr std::size_t FIRST_ROOM = 256;
  std::uint8_t first_room_[FIRST_ROOM];
  epochsentry::wire::Writer out_ = epochsentry::wire::Writer::lent(first_room_, FIRST_ROOM);
  // Buffers that were full, kept for the levels in them.
  epochsentry::Sequence<epochsentry::wire::Writer> full_;
  // Every level read so far, by its place: the first few here, which are all that most
  // invocations fetch, so that they take no allocation of their own, the rest after them.
  static constexpr std::size_t FIRST_LEVELS = 8;
  Range first_levels_[FIRST_LEVELS];
  epochsentry::Sequence<Range> more_levels_;
  std::size_t level_count_ = 0;
  // Where the level being put starts in `out_`; every level before it has been read.
  std::size_t start_ = 0;
  std::size_t count_ = 0;
  // Where the size of the open token's text is, which each further piece adds to; 0 when
  // none is open: a level's count comes first, so no token's size is at 0.
  std::size_t text_size_at_ = 0;
  std::optional<std::uint32_t> again_;
  bool replaced_ = false;
  bool spoilt_ = false;
};

// What `epochsentry_put_printed` gives: the text of one stream, given exactly once. A second
// text, or memory that ran out, spoils it; nothing is thrown back into the host.
struct EpochsentryPrinted {
 public:
  void put(std::string_view text) noexcept;
  // The text; nothing when none was given, or it was spoilt.
  std::optional<epochsentry::String> take() &&;

 private:
  epochsentry::String text_;
  bool given_ = false;
  bool spoilt_ = false;
};

namespace epochsentry::ffi {

// The arguments of `epochsentry_expand`: the macro's index in macros.def's list, not
// checked yet, and the emptiness of each stream, wire.hpp's Emptiness.
struct Invocation {
  std::uint8_t macro;
  std::uint32_t args;
  std::uint8_t args_empty;
  std::uint32_t item;
  std::uint8_t item_empty;
};

// The host's streams as the core's token source.
class HostSource final : public proc_macro::Source {
 public:
  explicit HostSource(const EpochsentryHost& host) : host_(host) {}

  epochsentry::Sequence<proc_macro::TokenTree> fetch(std::uint32_t handle) const override;
  std::optional<String> to_string(std::uint32_t handle) const override;
  bool is_empty(std::uint32_t handle) const override;

 private:
  // Empty room for the trees of `level`, lent out of `trees_room_` where they fit.
  epochsentry::Sequence<proc_macro::TokenTree> lend(wire::Reader level) const;

  const EpochsentryHost& host_;
  // Every level handed over so far; a fetch, which only reads the stream, appends one.
  mutable EpochsentryLevels levels_;
  // Room lent to the trees of the first levels read, which a small invocation's trees fill,
  // so that reading them takes no allocation; each level's trees take room of their own once
  // it is used up. Every tree is gone before the source is, as the texts they view are.
  static constexpr std::size_t TREES_ROOM = 16 * sizeof(proc_macro::TokenTree);
  alignas(proc_macro::TokenTree) mutable std::uint8_t trees_room_[TREES_ROOM];
  mutable std::size_t trees_lent_ = 0;
};

using Expand = proc_macro::TokenStream (*)(entry::Macro, proc_macro::TokenStream,
                                           proc_macro::TokenStream);

// Runs one invocation through `expand` and leaves its outcome, whatever it is, in `output`.
// `epochsentry_expand` is this with `entry::expand`.
void run(const EpochsentryHost& host, const Invocation& invocation, Expand expand,
         EpochsentryOutput& output) noexcept;

}  // namespace epochsentry::ffi
