// The byte format in which tokens cross the bridge between the compiler side (bridge.rs)
// and the core, with bounds-checked reading: a malformed buffer is rejected, never trusted.
//
// All integers are little-endian. `u32` lengths, counts and handles; `u8` tags and flags.
// `text` is a u32 byte length followed by that many bytes of UTF-8.
//
// Input: one level of a compiler stream, as the compiler side hands it over on a fetch.
//
//   stream   := count:u32 tree*count                    (nothing may follow)
//   tree     := tag:u8 handle:u32 body                  handle != 0; it is the tree's
//                                                       Origin and the id of its Span
//   tag 0 group    := delimiter:u8 stream:u32 empty:u8  the inner stream stays in the
//                                                       compiler under that stream handle
//   tag 1 ident    := text                              as written: `r#` kept; not empty
//   tag 2 punct    := char:u32 spacing:u8               char is ASCII
//   tag 3 literal  := text                              as written, suffix included; not empty
//
//   delimiter: 0 `( )`, 1 `{ }`, 2 `[ ]`, 3 invisible.  spacing: 0 alone, 1 joint.
//   empty (Emptiness): 0 not empty, 1 empty, 2 not known: asked of the compiler side only
//   where the core needs to know, so that a group it never reads costs no question.
//
// Output: the stream the macro returns, as the core hands it back.
//
//   output   := head:u32 item*count                     (nothing may follow)
//   head     count * 2 + streams, where streams is 1 when an item at any depth is a stream
//            record (tags 1, 9), else 0: an output that names no stream takes the unread
//            stream of each original group with it, where one that names any keeps it,
//            should the stream be named after its group. One field, so that the flag
//            costs no read of its own.
//   items    := count:u32 item*count                    the items of a group
//   tag 0 original tree   := handle:u32                 the compiler's own tree, as itself
//   tag 1 original stream := stream:u32                 the compiler's own stream, spliced
//                                                       whole, never read
//   tag 2 source text     := text                       `TokenStream::from_str(text)`: new
//                                                       tokens at the call site; not empty
//   tag 3 group           := delimiter:u8 span:u32 items
//   tag 4 ident           := text span:u32              a plain ASCII identifier
//   tag 5 punct           := char:u32 spacing:u8 span:u32   a char `Punct::new` accepts
//   tag 6 string literal  := value:text span:u32        `Literal::string(value)`
//   tag 7 original trees  := first:u32 count:u32        the compiler's own trees with the
//                                                       handles first, first + 1, ...:
//                                                       trees handed over side by side and
//                                                       sent back so, count >= 2
//   tag 8 copied tree     := handle:u32                 a clone of the compiler's own tree,
//                                                       which goes back again later
//   tag 9 copied stream   := stream:u32                 a clone of the compiler's own
//                                                       unread stream, which goes back
//                                                       again later
//
//   A span is 0 for the call site, else the handle of the input tree whose span it is.
//   New tokens get that span; a new group has it as its opening, closing and whole span.
//   An input tree or unread stream may go back more than once: every time but the last
//   as a copy (tags 8, 9), the last as itself (tags 0, 1, 7), so that an output naming
//   each once costs no clone. A stream that was read never goes back whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "owned.hpp"
#include "proc_macro.hpp"

namespace epochsentry::wire {

enum class InputTag : std::uint8_t { Group, Ident, Punct, Literal };
enum class Emptiness : std::uint8_t { Full, Empty, Unknown };
enum class OutputTag : std::uint8_t {
  OriginalTree,
  OriginalStream,
  Text,
  Group,
  Ident,
  Punct,
  String,
  OriginalTrees,
  CopiedTree,
  CopiedStream
};

// The wire values of delimiters and spacings are those of the token model's enums.
static_assert(static_cast<int>(proc_macro::Delimiter::Parenthesis) == 0 &&
              static_cast<int>(proc_macro::Delimiter::Brace) == 1 &&
              static_cast<int>(proc_macro::Delimiter::Bracket) == 2 &&
              static_cast<int>(proc_macro::Delimiter::None) == 3);
static_assert(static_cast<int>(proc_macro::Spacing::Alone) == 0 &&
              static_cast<int>(proc_macro::Spacing::Joint) == 1);

// Little-endian u32s, written out: the core runs at -Og, where a loop stays one.
inline void put_u32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::uint32_t get_u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

// The stream `handle` of `source` as handed over with that Emptiness: empty or not, or to
// be asked when it matters.
inline proc_macro::Foreign foreign(const proc_macro::Source& source, std::uint32_t handle,
                                   Emptiness emptiness) {
  return {&source, handle, emptiness == Emptiness::Empty, emptiness != Emptiness::Unknown};
}

// Writes into room it makes by doubling, so that a record costs a few stores. The room is
// the core's own `Buffer`, left uninitialised: every byte is written before it is read, and a
// vector would zero the room of each level and of every output first, which unoptimised is a
// few calls into its growth for each.
class Writer {
 public:
  Writer() = default;
  // Writes into the `size` bytes at `room`, lent (`Buffer::lent`), until they are full.
  static Writer lent(std::uint8_t* room, std::size_t size) {
    return Writer(Buffer::lent(room, size));
  }

  void u8(std::uint8_t value) { *extend(1) = value; }
  void u32(std::uint32_t value);
  void text(std::string_view text);
  // The bytes of `text` with no length before them.
  void bytes(std::string_view text);
  // Overwrites the u32 written at offset `at`.
  void patch_u32(std::size_t at, std::uint32_t value);
  void patch_u8(std::size_t at, std::uint8_t value) { room_.data()[at] = value; }

  std::size_t size() const { return room_.size(); }
  // Whether `size` more bytes fit without moving what is written.
  bool fits(std::size_t size) const { return room_.fits(size); }
  std::size_t capacity() const { return room_.capacity(); }
  // Drops what was written from offset `size` on.
  void truncate(std::size_t size) { room_.truncate(size); }
  void reserve(std::size_t size);
  const std::uint8_t* data() const { return room_.data(); }

  // Where the next `size` bytes go, which the caller writes: a record's fixed fields at once.
  std::uint8_t* extend(std::size_t size) {
    if (!room_.fits(size)) reserve(room_.size() + size);
    return room_.append(size);
  }
  // The same for `size` bytes that fit: small enough to be inlined where `extend` is not.
  std::uint8_t* append(std::size_t size) { return room_.append(size); }

 private:
  explicit Writer(Buffer&& room) : room_(std::move(room)) {}

  Buffer room_;
};

// Every read checks what is left and gives nothing once the buffer is exhausted.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next `size` bytes, taken; nullptr when fewer are left.
  const std::uint8_t* take(std::size_t size);
  std::optional<std::uint8_t> u8();
  std::optional<std::uint32_t> u32();
  std::optional<std::string_view> text();
  std::optional<proc_macro::Delimiter> delimiter();
  std::optional<proc_macro::Spacing> spacing();

  bool at_end() const { return pos_ == size_; }
  // The bytes not read yet, `remaining()` of them.
  const std::uint8_t* rest() const { return data_ + pos_; }
  std::size_t remaining() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Appends the trees of one input stream to `trees`; their inner streams stay with `source`,
// and the texts of their identifiers and literals are views of the buffer, which must outlive
// them. False when the buffer is malformed, with `trees` holding what came before the fault.
bool read_trees(Reader reader, const proc_macro::Source& source,
                Sequence<proc_macro::TokenTree>& trees);

// The output encoding of `stream`, without fetching anything: every foreign piece must
// belong to `source` and goes back as the original stream. Raises `internal_error` for a
// token the compiler side could not build.
Writer write_output(const proc_macro::TokenStream& stream, const proc_macro::Source& source);

// What `Ident::new` and `Punct::new` accept from the core, which makes no others.
bool is_plain_ident(std::string_view text);
bool is_punct_char(std::uint32_t ch);

}  // namespace epochsentry::wire
