// The compiler side of the bridge played in C++ for tests: it keeps the compiler's trees
// and streams in tables, hands fetched levels over one call per tree the way bridge.rs does,
// prints a stream not fetched yet as the printer does, and builds output encodings back into
// the compiler's tokens the way bridge.rs does.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "abi.hpp"
#include "ffi.hpp"
#include "proc_macro.hpp"

namespace epochsentry::fake {

struct Output {
  proc_macro::TokenStream stream;
  // The top-level items as they came, space-separated: `tree:N`, `trees:FIRST-LAST` and
  // `stream:N` for the compiler's own, `tree-copy:N` and `stream-copy:N` for clones of them,
  // `text`, `group`, `ident`, `punct` and `string` for new tokens.
  std::string items;
  // The output's streams flag, which the decoder holds to its records.
  bool names_streams = false;
};

// What an invocation left, copied.
struct Delivery {
  std::uint8_t status;
  std::vector<std::uint8_t> bytes;

  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Copies what the core left in `output`, then releases it, as bridge.rs does once it has
// decoded it.
Delivery take(EpochsentryOutput& output);

class FakeCompiler {
 public:
  FakeCompiler();
  FakeCompiler(const FakeCompiler&) = delete;
  FakeCompiler& operator=(const FakeCompiler&) = delete;

  // Keeps `stream` as a macro input; its stream handle comes back. Handles count from 0,
  // in the order streams are handed over, and the streams of groups get theirs as the
  // groups are encoded.
  std::uint32_t input(proc_macro::TokenStream stream);

  // The encoding of the top-level trees of stream `handle`, as the core writes it from the
  // calls of a fetch, counted as one.
  std::vector<std::uint8_t> encode(std::uint32_t handle);

  // Callbacks into this object, as bridge.rs gives them to the core.
  const EpochsentryHost& host() const { return host_; }

  // From now on every fetch fails, or hands over `bytes` in place of the encoding.
  void fail_fetches() { fail_ = true; }
  void corrupt_fetches(std::vector<std::uint8_t> bytes) { corrupt_ = std::move(bytes); }

  // From now on every print fails, or gives its text `times` times where once is right.
  void fail_prints() { fail_prints_ = true; }
  void print_times(int times) { print_times_ = times; }

  // How often each stream was fetched, by stream handle.
  const std::vector<int>& fetches() const { return fetches_; }
  // The handles of the streams printed, in order.
  const std::vector<std::uint32_t>& prints() const { return prints_; }
  // The streams whose emptiness the core asked, in order.
  const std::vector<std::uint32_t>& questions() const { return questions_; }

  // The compiler's tokens an output encoding stands for; nothing when it is malformed,
  // which includes naming a tree or a stream as itself a second time or as a copy after
  // that, a copy never followed by the thing itself, or a stream that was read.
  // Texts are lexed by the core's reader of them, standing in for the compiler's lexer.
  std::optional<Output> decode(const std::vector<std::uint8_t>& bytes);

  // The compiler's span behind a span the core received: the span of that tree.
  std::optional<proc_macro::Span> span(proc_macro::Span id) const;

 private:
  void hand_over(std::uint32_t handle, EpochsentryLevels& levels);
  static std::uint8_t fetch(void* ctx, std::uint32_t stream, EpochsentryLevels* levels);
  static std::uint8_t print(void* ctx, std::uint32_t stream, EpochsentryPrinted* printed);
  static std::uint8_t is_empty(void* ctx, std::uint32_t stream, std::uint8_t* empty);

  std::vector<proc_macro::TokenTree> trees_;
  std::vector<proc_macro::TokenStream> streams_;
  std::vector<int> fetches_;
  std::vector<std::uint32_t> prints_;
  std::vector<std::uint32_t> questions_;
  std::deque<std::string> texts_;  // of decoded outputs, which their streams read
  bool fail_ = false;
  std::optional<std::vector<std::uint8_t>> corrupt_;
  bool fail_prints_ = false;
  int print_times_ = 1;
  EpochsentryHost host_;
};

}  // namespace epochsentry::fake
