// Streams held the way the compiler holds them, for tests and benchmarks: each group's
// contents a stream of its own, handed over one level at a time, every fetch counted, and
// printed as the printer prints them, which fetches nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proc_macro.hpp"

namespace epochsentry::text {

class HeldStreams final : public proc_macro::Source {
 public:
  // The stream as the compiler would hand it over: nothing of it fetched yet.
  proc_macro::TokenStream foreign(proc_macro::TokenStream stream);

  Sequence<proc_macro::TokenTree> fetch(std::uint32_t handle) const override;
  std::optional<String> to_string(std::uint32_t handle) const override;

  // The handles fetched, in order; the stream given to `foreign` first is handle 1.
  const std::vector<std::uint32_t>& fetched() const { return fetched_; }
  // The trees of a held stream as stored, each group's contents held under a handle of its own.
  const Sequence<proc_macro::TokenTree>& trees(std::uint32_t handle) const;
  // Whether the contents of a group as held were fetched; empty ones hold nothing to fetch.
  bool contents_fetched(const proc_macro::Group& group) const;

 private:
  std::uint32_t store(proc_macro::TokenStream stream);
  proc_macro::TokenStream held(std::uint32_t handle) const;

  std::vector<Sequence<proc_macro::TokenTree>> streams_;
  mutable std::vector<std::uint32_t> fetched_;
  // While printing, the printer's reads are no fetches.
  mutable bool printing_ = false;
};

}  // namespace epochsentry::text
