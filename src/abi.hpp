// The C ABI between the compiler side of the bridge (bridge.rs, which mirrors this file)
// and the core: one call per invocation, with callbacks that fetch input streams and take
// the result back. The bytes that cross it are in the formats tabled in wire.hpp; the
// values of the enums here, in wire.hpp and proc_macro.hpp that cross it are also those of
// bridge.rs, where build.rs writes them as Rust enums.
//
// The caller keeps every stream it hands over and names it by a handle. Fetching stream
// `h` fills `*data`/`*size` with its top-level trees in the input format, valid until the
// next call of the host; `deliver` is called exactly once, with OK and the output stream in
// the output format, or with FAILED and a message saying what went wrong. Nothing unwinds
// across this boundary in either direction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace epochsentry::ffi {

// The statuses of `fetch` and `deliver`.
enum class Status : std::uint8_t { Ok, Failed };
constexpr std::uint8_t OK = static_cast<std::uint8_t>(Status::Ok);
constexpr std::uint8_t FAILED = static_cast<std::uint8_t>(Status::Failed);

}  // namespace epochsentry::ffi

extern "C" {

struct EpochsentryHost {
  void* ctx;
  std::uint8_t (*fetch)(void* ctx, std::uint32_t stream, const std::uint8_t** data,
                        std::size_t* size);
  void (*deliver)(void* ctx, std::uint8_t status, const std::uint8_t* data, std::size_t size);
};

// Runs the macro registered under the `name_size` bytes at `name` on the streams `args`
// and `item`, each flagged if empty; `cfg` takes its input as `args` and an empty item.
void epochsentry_expand(const char* name, std::size_t name_size, std::uint32_t args,
                        std::uint8_t args_empty, std::uint32_t item, std::uint8_t item_empty,
                        const EpochsentryHost* host) noexcept;
}
