// SPDX-License-Identifier: MIT
// The numbered view of the macro list: building it, and the whole plain right-click
// that shows it after the list has changed.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

namespace bench {
namespace {

void macroListSizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("items")->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::oN);
}

void BM_FillMacList(benchmark::State& state)
{
    PrivDir priv;
    const auto items = static_cast<std::size_t>(state.range(0));
    priv.put("Zentrova.ini", fullSettings(""));
    priv.put("Mcrolist.txt", macroFile(items));
    OpenBar bar(priv.path());
    if (!bar.ok())
        return state.SkipWithError("the bar did not open");
    for (auto _ : state) {
        bar.bar().recorder.FillMacList();
        benchmark::DoNotOptimize(bar.bar().recorder.numlist);
    }
    if (bar.bar().recorder.numlist.size() != items)
        return state.SkipWithError("the view is not whole");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FillMacList)->Apply(macroListSizes);

// A plain right-click on the Recorder button after every change: the view is built
// again and handed to the host's list dialog.
void BM_ViewMacList(benchmark::State& state)
{
    PrivDir priv;
    priv.put("Zentrova.ini", fullSettings(""));
    priv.put("Mcrolist.txt", macroFile(static_cast<std::size_t>(state.range(0))));
    OpenBar bar(priv.path());
    if (!bar.ok())
        return state.SkipWithError("the bar did not open");
    auto& recorder = bar.bar().recorder;
    for (auto _ : state) {
        recorder.listready = false;
        if (bar.run("rclick RECORDER\n") != 0)
            return state.SkipWithError("the gesture failed");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ViewMacList)->Apply(macroListSizes);

}  // namespace
}  // namespace bench
