// The C ABI between the compiler side of the bridge (bridge.rs, which mirrors this file)
// and the core: one call per invocation, with callbacks that fetch input streams and take
// the result back. The bytes that cross it are in the formats tabled in wire.hpp; the
// values of the enums here, in wire.hpp and proc_macro.hpp that cross it are also those of
// bridge.rs, where build.rs writes them as Rust enums.
//
// The caller keeps every stream it hands over and names it by a handle. Fetching stream
// `h` hands its top-level trees to the core's `levels`, one `epochsentry_put_*` call each,
// which the core writes in the input format and reads with bounds checks, as it would read
// any bytes; a stream fetched before may be handed over again as the level it was, by
// `epochsentry_put_level_again`. `print` answers with the text the compiler prints for a
// stream not fetched yet, its `to_string()`, from which the core may see that it needs none
// of the stream's trees; the stream stays unread, free to go back whole. `is_empty` says
// whether a stream is empty, for the streams handed over without saying it (wire.hpp's
// Emptiness), which the core asks only where it needs to know. A fetch, a print or a
// question that fails is an internal error, never an answer. When the call returns, it has
// left its outcome in the caller's `EpochsentryOutput`, which the caller reads outside any
// callback: OK and the output stream in the output format, or FAILED and a message saying
// what went wrong.
// Nothing unwinds across this boundary in either direction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace epochsentry::ffi {

// The statuses of `fetch`, `print` and of an output.
enum class Status : std::uint8_t { Ok, Failed };
constexpr std::uint8_t OK = static_cast<std::uint8_t>(Status::Ok);
constexpr std::uint8_t FAILED = static_cast<std::uint8_t>(Status::Failed);

}  // namespace epochsentry::ffi

extern "C" {

// The levels the host has handed over in one invocation, one after another.
struct EpochsentryLevels;
// The text of one stream, as the host printed it.
struct EpochsentryPrinted;

struct EpochsentryHost {
  void* ctx;
  std::uint8_t (*fetch)(void* ctx, std::uint32_t stream, EpochsentryLevels* levels);
  // Gives `printed` the text of the unread stream `stream` by one `epochsentry_put_printed`.
  std::uint8_t (*print)(void* ctx, std::uint32_t stream, EpochsentryPrinted* printed);
  // Sets `*empty` to 1 if the stream `stream` is empty, else to 0.
  std::uint8_t (*is_empty)(void* ctx, std::uint32_t stream, std::uint8_t* empty);
};

// What an invocation leaves for its caller: its status and the `size` bytes at `data`. The
// bytes are the core's until `epochsentry_release`, held by an object of the core's in
// `storage`, which is why the caller keeps the struct where it was filled in until then.
struct EpochsentryOutput {
  std::uint8_t status;
  const std::uint8_t* data;
  std::size_t size;
  void* storage[3];
};

// Runs the macro with the index `macro` in macros.def's list, from 0 (the value of its
// `entry::Macro`), on the streams `args` and `item`, each with its Emptiness; `cfg` takes
// its input as `args` and an empty item. An index past the list's end is an internal error.
// Whatever happens, `*output` is filled in, and released once by `epochsentry_release`.
void epochsentry_expand(std::uint8_t macro, std::uint32_t args, std::uint8_t args_empty,
                        std::uint32_t item, std::uint8_t item_empty, const EpochsentryHost* host,
                        EpochsentryOutput* output) noexcept;
// Frees the bytes of an output that `epochsentry_expand` filled in; they are gone after it.
void epochsentry_release(EpochsentryOutput* output) noexcept;

// The trees of a fetch, in order, each with its tree handle (not 0), which is also the id
// of its span. A group's inner stream stays with the host under the handle `stream`; `empty`
// is its Emptiness.
void epochsentry_put_group(EpochsentryLevels* levels, std::uint32_t handle, std::uint8_t delimiter,
                           std::uint32_t stream, std::uint8_t empty) noexcept;
void epochsentry_put_punct(EpochsentryLevels* levels, std::uint32_t handle, std::uint32_t ch,
                           std::uint8_t spacing) noexcept;
// An identifier or a literal (`tag` of wire.hpp's InputTag), its text as written: the
// `size` bytes at `text`, then those of the `epochsentry_put_text` calls that follow, piece
// by piece, when the compiler gives it in several.
void epochsentry_put_token(EpochsentryLevels* levels, std::uint8_t tag, std::uint32_t handle,
                           const char* text, std::size_t size) noexcept;
void epochsentry_put_text(EpochsentryLevels* levels, const char* text, std::size_t size) noexcept;
// The trees of the fetch are those of the `level`-th fetch that handed trees over, from 0.
void epochsentry_put_level_again(EpochsentryLevels* levels, std::uint32_t level) noexcept;

// The `size` bytes at `text` are the printed stream, all of it; the core copies them.
void epochsentry_put_printed(EpochsentryPrinted* printed, const char* text,
                             std::size_t size) noexcept;
}
