// Micro-benchmarks of the C++ core, to find where an invocation spends its time: parse and
// eval of typical selectors, and whole macro invocations on a small item.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

#include "entry.hpp"
#include "expand.hpp"
#include "proc_macro.hpp"
#include "text/lex.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using proc_macro::TokenStream;

TokenStream lexed(std::string_view source) { return text::lex_ok(source).stream; }

// Every benchmark takes a fresh copy of its input each time round, as each invocation
// gets a stream of its own; `CopyOnly` is the cost of that copy.
void CopyOnly(benchmark::State& state, std::string_view selector) {
  const TokenStream input = lexed(selector);
  for (auto _ : state) {
    TokenStream copy = input;
    benchmark::DoNotOptimize(copy);
  }
}

void ParseAndEval(benchmark::State& state, std::string_view selector) {
  const TokenStream input = lexed(selector);
  for (auto _ : state) {
    Result<bool> holds = expand::selector_holds(input);
    if (!holds) {
      state.SkipWithError("the selector does not parse");
      return;
    }
    benchmark::DoNotOptimize(*holds);
  }
}

void Invocation(benchmark::State& state, Macro macro, std::string_view args,
                std::string_view item) {
  const TokenStream args_input = lexed(args);
  const TokenStream item_input = lexed(item);
  for (auto _ : state) {
    TokenStream output = entry::expand(macro, args_input, item_input);
    benchmark::DoNotOptimize(output);
  }
}

constexpr std::string_view SELECTORS[] = {
    "stable",
    "not(nightly)",
    "since(1.34)",
    "before(1.31.2)",
    "nightly(2025-01-01)",
    "any(stable, beta)",
    "all(since(1.31), before(1.34))",
    "any(all(stable, since(1.70)), nightly(2024-06-01), not(beta))",
};

constexpr std::string_view ITEM = "pub fn f(x: u32) -> u32 { x.wrapping_mul(3) }";

void register_all() {
  for (std::string_view selector : SELECTORS) {
    const std::string name(selector);
    benchmark::RegisterBenchmark(("copy/" + name).c_str(), CopyOnly, selector);
    benchmark::RegisterBenchmark(("parse+eval/" + name).c_str(), ParseAndEval, selector);
  }
  benchmark::RegisterBenchmark("invocation/since(1.0)", Invocation, Macro::Since, "1.0", ITEM);
  benchmark::RegisterBenchmark("invocation/not(nightly)", Invocation, Macro::Not, "nightly", ITEM);
  benchmark::RegisterBenchmark("invocation/attr(since(1.0), inline)", Invocation, Macro::Attr,
                               "since(1.0), inline", ITEM);
  benchmark::RegisterBenchmark("invocation/attr(since(1.0), const)", Invocation, Macro::Attr,
                               "since(1.0), const", ITEM);
  benchmark::RegisterBenchmark("invocation/cfg!(since(1.0))", Invocation, Macro::Cfg, "since(1.0)",
                               "");
}

}  // namespace
}  // namespace epochsentry

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  epochsentry::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
