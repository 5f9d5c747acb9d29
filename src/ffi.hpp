// The C ABI through which the compiler side (bridge.rs) runs a macro in the core: one call
// per invocation, with callbacks that fetch input streams and take the result back.
//
// The caller keeps every stream it hands over and names it by a handle. Fetching stream
// `h` fills `*data`/`*size` with its top-level trees in the input format of wire.hpp,
// valid until the next call of the host; `deliver` is called exactly once, with OK and the
// output stream in the output format, or with FAILED and a message saying what went wrong.
// Nothing unwinds across this boundary in either direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "entry.hpp"
#include "proc_macro.hpp"

extern "C" {

struct EpochsentryHost {
  void* ctx;
  std::uint8_t (*fetch)(void* ctx, std::uint32_t stream, const std::uint8_t** data,
                        std::size_t* size);
  void (*deliver)(void* ctx, std::uint8_t status, const std::uint8_t* data, std::size_t size);
};

// Runs the macro registered under the `name_size` bytes at `name`; `cfg` takes its
// input as `args` and an empty item.
void epochsentry_expand(const char* name, std::size_t name_size, std::uint32_t args,
                        std::uint8_t args_empty, std::uint32_t item, std::uint8_t item_empty,
                        const EpochsentryHost* host) noexcept;
}

namespace epochsentry::ffi {

constexpr std::uint8_t OK = 0;
constexpr std::uint8_t FAILED = 1;

// The arguments of `epochsentry_expand`.
struct Invocation {
  std::string_view name;
  std::uint32_t args;
  bool args_empty;
  std::uint32_t item;
  bool item_empty;
};

// The host's streams as the core's token source.
class HostSource final : public proc_macro::Source {
 public:
  explicit HostSource(const EpochsentryHost& host) : host_(host) {}

  std::vector<proc_macro::TokenTree> fetch(std::uint32_t handle) const override;

 private:
  const EpochsentryHost& host_;
};

using Expand = proc_macro::TokenStream (*)(entry::Macro, proc_macro::TokenStream,
                                           proc_macro::TokenStream);

// Runs one invocation through `expand` and delivers its outcome, whatever it is.
// `epochsentry_expand` is this with `entry::expand`.
void run(const EpochsentryHost& host, const Invocation& invocation, Expand expand) noexcept;

}  // namespace epochsentry::ffi
