// How fast the glow makes its frames, against the floor that exactness sets: every
// frame is a fixed chain of draws from one generator, each waiting for the last.
#include "glow/flex.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>

// Every allocation of the program is counted, to show that a frame makes none.
namespace {
std::atomic<std::int64_t> Allocations{0};
}

void* operator new(std::size_t size)
{
    ++Allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// A glow that has grown long enough to fill its square.
std::unique_ptr<FLClass> SteadyGlow(std::int32_t size)
{
    auto glow = std::make_unique<FLClass>();
    glow->Init(size, size);
    platform::RandSeed = 0;
    const int frames = 300 * size / 252;
    for (int i = 0; i < frames; ++i)
        glow->Grow();
    return glow;
}

// Draws a frame makes: step a copy of the generator until it meets the real one.
std::int64_t DrawsOfOneFrame(FLClass& glow)
{
    std::uint32_t seed = platform::RandSeed;
    glow.Grow();
    std::int64_t draws = 0;
    for (; seed != platform::RandSeed; ++draws)
        seed = seed * 134775813u + 1u;
    return draws;
}

std::int64_t SteadyDraws()
{
    static const std::int64_t draws = [] {
        auto glow = SteadyGlow(252);
        std::int64_t sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += DrawsOfOneFrame(*glow);
        return sum / 16;
    }();
    return draws;
}

void Frame(benchmark::State& state)
{
    const auto size = static_cast<std::int32_t>(state.range(0));
    auto glow = SteadyGlow(size);
    const std::int64_t draws = DrawsOfOneFrame(*glow);
    const std::int64_t before = Allocations;
    for (auto _ : state)
        glow->Grow();
    state.counters["allocs/frame"] = benchmark::Counter(double(Allocations - before),
                                                        benchmark::Counter::kAvgIterations);
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["draws"] = double(draws);
    state.counters["pixels/s"] = benchmark::Counter(double(size) * size, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Frame)->Name("Frame/steady")->Arg(252)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame)->Name("Frame/per_pixel")->Arg(126)->Arg(504)->Arg(1008)->Arg(2016)->Unit(benchmark::kMicrosecond);

// The floor: as many draws as a steady 252 × 252 frame makes, and nothing else.
void BareChain(benchmark::State& state)
{
    const std::int64_t draws = SteadyDraws();
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (std::int64_t i = 0; i < draws; ++i)
            sum += platform::Random(3);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["draws"] = double(draws);
}
BENCHMARK(BareChain)->Name("BareChain/steady")->Unit(benchmark::kMicrosecond);

void Render(benchmark::State& state)
{
    auto glow = SteadyGlow(252);
    for (auto _ : state) {
        glow->Render();
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(252 * 252, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Render)->Unit(benchmark::kMicrosecond);

void SeedDisc(benchmark::State& state)
{
    BMFast field;
    field.Init(252, 252, 1);
    for (auto _ : state) {
        field.Ellipse(126, 126, 7, 7, 255, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SeedDisc);

// Prints each run as usual and keeps the times, so the ratios can be shown at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.times;
    const auto has = [&](const char* name) { return t.count(name) != 0; };
    if (has("Frame/steady/252") && has("BareChain/steady"))
        std::printf("\nsteady 252 x 252 frame / bare chain of its draws: %.2fx\n",
                    t.at("Frame/steady/252") / t.at("BareChain/steady"));
    if (has("Frame/steady/252")) {
        const double base = t.at("Frame/steady/252") / (252.0 * 252.0);
        for (const int size : {126, 504, 1008, 2016}) {
            const std::string name = "Frame/per_pixel/" + std::to_string(size);
            if (has(name.c_str()))
                std::printf("cost per pixel at %d / at 252: %.2fx\n", size,
                            t.at(name) / (double(size) * size) / base);
        }
    }
    return 0;
}
