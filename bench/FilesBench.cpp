// SPDX-License-Identifier: MIT
// The settings file and the macro list file: reading and writing them as the bar
// does, and the plain atomic write that a save is compared with.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/RawAtomicWrite.h"

namespace bench {
namespace {

constexpr const char* settingsName = "Zentrova.ini";
constexpr const char* macrosName = "Mcrolist.txt";

// A directory with a full settings file, its pictures and a macro list of `items` items.
void prepare(const PrivDir& priv, std::size_t items)
{
    priv.put("button.bmp", bmp24(24, 24));
    priv.put(settingsName, fullSettings(priv.file("button.bmp")));
    priv.put(macrosName, macroFile(items));
}

// What the bar writes when it saves `name` with `save`, for the plain write to repeat;
// nullopt when the bar did not save.
std::optional<std::string> barSaves(const PrivDir& priv, bool (bar::SaveClose::*save)(), const char* name)
{
    OpenBar bar(priv.path());
    if (!bar.ok() || !(bar.bar().saveClose.*save)())
        return std::nullopt;
    return priv.read(name);
}

// The bar page's open again: the settings reader with the state it starts from. The
// macro list file is empty, so that what is measured is the settings file.
void BM_SettingsReader(benchmark::State& state)
{
    PrivDir priv;
    prepare(priv, 0);
    OpenBar bar(priv.path());
    if (!bar.ok())
        return state.SkipWithError("the bar did not open");
    host::Event::Spec spec;
    spec.kind = host::EventKind::open;
    for (auto _ : state) {
        host::Event open(spec, "BARPAGE", nullptr);
        bar.bar().page.open(open);
        benchmark::DoNotOptimize(bar.bar().page.cmdcode);
    }
    if (bar.bar().page.bttnpic.valueOr(1, "").empty())
        state.SkipWithError("the pictures were not applied");
}
BENCHMARK(BM_SettingsReader);

void BM_SaveSettings(benchmark::State& state)
{
    PrivDir priv;
    prepare(priv, 0);
    OpenBar bar(priv.path());
    if (!bar.ok())
        return state.SkipWithError("the bar did not open");
    for (auto _ : state)
        if (!bar.bar().saveClose.saveSettings())
            return state.SkipWithError("the save failed");
    state.counters["bytes"] = static_cast<double>(priv.read(settingsName).size());
}
BENCHMARK(BM_SaveSettings)->UseRealTime();

// The same bytes as the bar's save, written the plain way.
void BM_RawAtomicWrite(benchmark::State& state)
{
    PrivDir priv;
    prepare(priv, 0);
    const std::optional<std::string> saved = barSaves(priv, &bar::SaveClose::saveSettings, settingsName);
    if (!saved)
        return state.SkipWithError("the bar did not save");
    const std::string& bytes = *saved;
    const bool syncDir = state.range(0) != 0;
    for (auto _ : state)
        if (!rawAtomicWrite(priv.file(settingsName), bytes, syncDir))
            return state.SkipWithError("the write failed");
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RawAtomicWrite)->ArgName("syncdir")->Arg(0)->Arg(1)->UseRealTime();

void macroListSizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("items")->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::oN);
}

// Reading the list onto the empty list, as start-up and the viewing gesture do.
void BM_GetMacList(benchmark::State& state)
{
    PrivDir priv;
    const auto items = static_cast<std::size_t>(state.range(0));
    prepare(priv, items);
    OpenBar bar(priv.path());
    if (!bar.ok())
        return state.SkipWithError("the bar did not open");
    auto& maclist = bar.bar().page.maclist;
    for (auto _ : state) {
        state.PauseTiming();
        maclist.empty();
        maclist.setSize(1);
        state.ResumeTiming();
        bar.bar().page.getMacList();
    }
    if (maclist.size() != items)
        return state.SkipWithError("the list was not read whole");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GetMacList)->Apply(macroListSizes);

void BM_SaveMacList(benchmark::State& state)
{
    PrivDir priv;
    prepare(priv, static_cast<std::size_t>(state.range(0)));
    OpenBar bar(priv.path());
    if (!bar.ok())
        return state.SkipWithError("the bar did not open");
    for (auto _ : state)
        if (!bar.bar().saveClose.saveMacList())
            return state.SkipWithError("the save failed");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveMacList)->Apply(macroListSizes)->UseRealTime();

// The bytes of a macro list save, written the plain way.
void BM_RawMacListWrite(benchmark::State& state)
{
    PrivDir priv;
    prepare(priv, static_cast<std::size_t>(state.range(0)));
    const std::optional<std::string> saved = barSaves(priv, &bar::SaveClose::saveMacList, macrosName);
    if (!saved)
        return state.SkipWithError("the bar did not save");
    const std::string& bytes = *saved;
    const bool syncDir = state.range(1) != 0;
    for (auto _ : state)
        if (!rawAtomicWrite(priv.file(macrosName), bytes, syncDir))
            return state.SkipWithError("the write failed");
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RawMacListWrite)->ArgNames({"items", "syncdir"})->Args({100000, 0})->Args({100000, 1})->UseRealTime();

// Saves from a clean page cache: what earlier iterations left dirty is flushed
// before each one, and with ZENT_BENCH_DROP_CACHES=1 (as root) the cache is dropped.
void cleanCache(benchmark::State& state)
{
    state.PauseTiming();
    ::sync();
    static const bool drop = std::getenv("ZENT_BENCH_DROP_CACHES") != nullptr;
    if (drop)
        std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
    state.ResumeTiming();
}

// `n` items of about `length` bytes each, as the bar stores them.
std::string macroItems(std::size_t n, std::size_t length)
{
    std::string s;
    for (std::size_t i = 1; i <= n; ++i) {
        std::string item = "Ctrl+F" + std::to_string(i % 12 + 1) + " = m" + std::to_string(i) + " ";
        item.resize(std::max(item.size(), length - 1), 'x');
        s += item + "\n";
    }
    return s;
}

// items, bytes per item: the short and the long list.
void coldMacroLists(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"items", "length"})->Args({100000, 24})->Args({100000, 400})->UseRealTime();
}

void BM_ColdSaveMacList(benchmark::State& state)
{
    PrivDir priv;
    priv.put(macrosName,
             macroItems(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1))));
    OpenBar bar(priv.path());
    if (!bar.ok())
        return state.SkipWithError("the bar did not open");
    for (auto _ : state) {
        cleanCache(state);
        if (!bar.bar().saveClose.saveMacList())
            return state.SkipWithError("the save failed");
    }
    state.counters["bytes"] = static_cast<double>(priv.read(macrosName).size());
}
BENCHMARK(BM_ColdSaveMacList)->Apply(coldMacroLists);

// The very bytes of the save above, written the plain way with the folder's fsync.
void BM_ColdRawMacList(benchmark::State& state)
{
    PrivDir priv;
    priv.put(macrosName,
             macroItems(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1))));
    const std::optional<std::string> saved = barSaves(priv, &bar::SaveClose::saveMacList, macrosName);
    if (!saved)
        return state.SkipWithError("the bar did not save");
    const std::string& bytes = *saved;
    for (auto _ : state) {
        cleanCache(state);
        if (!rawAtomicWrite(priv.file(macrosName), bytes, true))
            return state.SkipWithError("the write failed");
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ColdRawMacList)->Apply(coldMacroLists);

void BM_ColdSaveSettings(benchmark::State& state)
{
    PrivDir priv;
    prepare(priv, 0);
    OpenBar bar(priv.path());
    if (!bar.ok())
        return state.SkipWithError("the bar did not open");
    for (auto _ : state) {
        cleanCache(state);
        if (!bar.bar().saveClose.saveSettings())
            return state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_ColdSaveSettings)->UseRealTime();

void BM_ColdRawSettings(benchmark::State& state)
{
    PrivDir priv;
    prepare(priv, 0);
    const std::optional<std::string> saved = barSaves(priv, &bar::SaveClose::saveSettings, settingsName);
    if (!saved)
        return state.SkipWithError("the bar did not save");
    const std::string& bytes = *saved;
    for (auto _ : state) {
        cleanCache(state);
        if (!rawAtomicWrite(priv.file(settingsName), bytes, true))
            return state.SkipWithError("the write failed");
    }
}
BENCHMARK(BM_ColdRawSettings)->UseRealTime();

}  // namespace
}  // namespace bench
