// Micro-benchmarks of the C++ core, to find where an invocation spends its time: parse and
// eval of typical selectors, and whole macro invocations on a small item. The inputs are
// held as the compiler holds them and reach the core as foreign streams, fetched one level
// at a time when it reads them, so that a selector attribute never pays for its item.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "entry.hpp"
#include "expand.hpp"
#include "proc_macro.hpp"
#include "text/held.hpp"
#include "text/lex.hpp"

namespace epochsentry {
namespace {

using entry::Macro;
using proc_macro::TokenStream;

// Copying a foreign stream copies its handle, as each invocation gets handles of its own.
TokenStream foreign(text::HeldStreams& held, std::string_view source) {
  return held.foreign(text::lex_ok(source).stream);
}

void ParseAndEval(benchmark::State& state, std::string_view selector) {
  text::HeldStreams held;
  const TokenStream input = foreign(held, selector);
  for (auto _ : state) {
    Result<Condition> condition = expand::selector_condition(TokenStream(input));
    if (!condition) {
      state.SkipWithError("the selector does not parse");
      return;
    }
    benchmark::DoNotOptimize(condition->kind);
  }
}

void Invocation(benchmark::State& state, Macro macro, std::string_view args,
                std::string_view item) {
  text::HeldStreams held;
  const TokenStream args_input = foreign(held, args);
  const TokenStream item_input = foreign(held, item);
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
  benchmark::RegisterBenchmark("invocation/cfg_select! (two arms)", Invocation, Macro::CfgSelect,
                               "since(1.0) => { x.wrapping_mul(3) } _ => { x }", "");
  benchmark::RegisterBenchmark("invocation/any(cfg(feature = \"x\"), since(1.0))", Invocation,
                               Macro::Any, "cfg(feature = \"x\"), since(1.0)", ITEM);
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
