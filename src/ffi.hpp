// The core's side of the C ABI of abi.hpp: the invocation it describes, the host's streams
// as the core's token source, and the run that delivers whatever happens.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "abi.hpp"
#include "entry.hpp"
#include "proc_macro.hpp"

namespace epochsentry::ffi {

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
