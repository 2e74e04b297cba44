// SPDX-License-Identifier: MIT
// The key notation read into key strokes: a string of 10,000 keys of every kind.
#include <benchmark/benchmark.h>

#include "platform/common/KeyNotation.h"

namespace bench {
namespace {

// Text, upper case, characters outside any layout, modifiers on keys and on groups,
// named keys, repeats and braced specials, repeated up to exactly `keys` strokes.
std::string keyString(std::size_t keys)
{
    const std::string chunk = "Dear Ms Smith,~^a%{F4}+(xyz){TAB 2}{DELETE}é€λ{+}{~}{{}{}} 42!";
    const std::size_t per = platform::parseKeys(chunk).strokes.size();
    std::string s;
    while (platform::parseKeys(s).strokes.size() + per <= keys)
        s += chunk;
    for (std::size_t n = platform::parseKeys(s).strokes.size(); n < keys; ++n)
        s += 'k';
    return s;
}

void BM_ParseKeys(benchmark::State& state)
{
    const auto keys = static_cast<std::size_t>(state.range(0));
    const std::string text = keyString(keys);
    for (auto _ : state) {
        platform::ParsedKeys parsed = platform::parseKeys(text);
        if (parsed.error || parsed.strokes.size() != keys)
            return state.SkipWithError("the key string did not read as written");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
    state.counters["chars"] = static_cast<double>(text.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseKeys)->ArgName("keys")->Arg(1000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace bench
