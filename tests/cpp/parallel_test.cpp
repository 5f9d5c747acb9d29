// Many invocations at once, as a compiler that expands macros on several threads makes
// them: each output, straight from the core and through the C ABI, equals the output of
// the same invocation run alone. Run under ThreadSanitizer by scripts/check-memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "abi.hpp"
#include "entry.hpp"
#include "fake_compiler.hpp"
#include "macro_fixture.hpp"
#include "scoped_env.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using proc_macro::TokenStream;

struct Call {
  Macro macro;
  fixture::Invocation input;
};

// Every macro on selectors that hold, fail and are wrong, on items of every kind in turn.
std::vector<Call> calls() {
  const std::string selectors[] = {"",
                                   "1.0",
                                   "1.34",
                                   "1.93.1",
                                   "2025-01-01",
                                   "stable",
                                   "beta",
                                   "nightly",
                                   "since(1.0)",
                                   "before(2016-01-01)",
                                   "not(beta)",
                                   "any(stable, beta, nightly)",
                                   "all(since(1.0), not(before(1.0)),)",
                                   "stable(1.93)",
                                   "nightly(2025-01-01)",
                                   "x",
                                   "1.0.x",
                                   "stable beta",
                                   "«since(1.0)»",
                                   "since(«1.0»)",
                                   "not(not(not(not(any(all(stable))))))"};
  const char* const items[] = {"pub fn f() {}", "struct S;",
                               "«pub» unsafe extern \"C\" fn f(x: u8) -> u8 { x }"};
  std::vector<Call> out;
  for (std::uint32_t m = 0; m < entry::MACRO_COUNT; ++m) {
    const auto macro = static_cast<Macro>(m);
    for (std::size_t s = 0; s < std::size(selectors); ++s) {
      const std::string& selector = selectors[s];
      const char* const item = macro == Macro::Cfg ? "" : items[(s + m) % std::size(items)];
      if (macro == Macro::Attr) {
        out.push_back({macro, fixture::invocation(selector + ", inline, must_use", item)});
        out.push_back({macro, fixture::invocation(selector + ", const", item)});
      } else {
        out.push_back({macro, fixture::invocation(selector, item)});
      }
    }
  }
  return out;
}

// The output's tokens and what their spans cover.
std::string expand(const Call& call) {
  const TokenStream output = entry::expand(call.macro, call.input.args, call.input.item);
  return text::print(output) + " @ " + fixture::spans(output, call.input.map);
}

// The output as the compiler side receives it; the fake compiler is the invocation's own.
std::string expand_through_abi(const Call& call) {
  fake::FakeCompiler compiler;
  const std::uint32_t args = compiler.input(call.input.args);
  const std::uint32_t item = compiler.input(call.input.item);
  EpochsentryOutput output;
  epochsentry_expand(static_cast<std::uint8_t>(call.macro), args, call.input.args.is_empty(), item,
                     call.input.item.is_empty(), &compiler.host(), &output);
  const fake::Delivery delivery = fake::take(output);
  if (delivery.status != ffi::OK) return "failed: " + delivery.text();
  const std::optional<fake::Output> out = compiler.decode(delivery.bytes);
  return out ? text::print(out->stream) + " @ " + out->items : "malformed output";
}

struct Expected {
  std::string core;
  std::string abi;
};

TEST(Parallel, EightThreadsGiveTheOutputsOfOne) {
  const ScopedFixedDate date;
  const std::vector<Call> all = calls();
  std::vector<Expected> expected;
  for (const Call& call : all) expected.push_back({expand(call), expand_through_abi(call)});

  constexpr std::size_t THREADS = 8;
  std::vector<std::vector<std::size_t>> wrong(THREADS);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < THREADS; ++t) {
    // Each thread starts elsewhere in the list, so that different macros overlap.
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < all.size(); ++k) {
        const std::size_t i = (k + t * all.size() / THREADS) % all.size();
        if (expand(all[i]) != expected[i].core || expand_through_abi(all[i]) != expected[i].abi) {
          wrong[t].push_back(i);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < THREADS; ++t) {
    EXPECT_TRUE(wrong[t].empty()) << "thread " << t << ": " << wrong[t].size()
                                  << " outputs differ, the first of call " << wrong[t].front();
  }
  // The list covers every outcome, so the comparison is not of one kind of output.
  int kinds[3] = {};
  for (const Expected& e : expected) {
    ++kinds[e.core.rfind("compile_error", 0) == 0 ? 0 : e.core.rfind("# [allow", 0) == 0 ? 1 : 2];
  }
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2], 0);
}

}  // namespace
}  // namespace epochsentry
