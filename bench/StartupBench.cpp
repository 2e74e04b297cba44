// SPDX-License-Identifier: MIT
// A whole scripted start-up in process: the scenario read, the form built from its
// layout, both files read, the pictures decoded and the bar placed.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

namespace bench {
namespace {

void startup(benchmark::State& state, bool linked)
{
    PrivDir priv;
    priv.put("button.bmp", bmp24(24, 24));
    priv.put("Zentrova.ini", fullSettings(priv.file("button.bmp")));
    priv.put("Mcrolist.txt", macroFile(static_cast<std::size_t>(state.range(0))));
    sim::SimConfig config{priv.path(), ZENT_PLUGIN_DIR};
    if (linked)
        config.formFactory = [] { return std::make_unique<bar::ZentForm>(); };
    NullBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state)
        if (sim::runScenario("open\n", config, out) != 0)
            return state.SkipWithError("the bar did not open cleanly");
}

// The bar linked in, as the scenario tests run it.
void BM_ScriptedStartup(benchmark::State& state) { startup(state, true); }
BENCHMARK(BM_ScriptedStartup)->ArgName("items")->Arg(10)->Arg(1000);

// The bar loaded from its plug-in, as zentsim runs it.
void BM_ScriptedStartupPlugin(benchmark::State& state) { startup(state, false); }
BENCHMARK(BM_ScriptedStartupPlugin)->ArgName("items")->Arg(10);

}  // namespace
}  // namespace bench
