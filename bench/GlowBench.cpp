// SPDX-License-Identifier: MIT
// How fast the glow makes its frames, against the floor that exactness sets for a
// walk that made every draw one after the other: the bare chain of a frame's draws.
#include "glow/flex.h"
#include "platform/Random.h"

#include "RatioReporter.h"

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

struct Size {
    std::int32_t w, h;
};

// The fields measured: the window's square, larger squares, and full-screen glows.
constexpr Size Sizes[] = {{252, 252}, {504, 504}, {1008, 1008}, {1920, 1080}, {3840, 2160}};

std::string Name(Size s)
{
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

// Frames grown before measuring: the glow has long stopped spreading by then (light
// dies about 150 pixels from the centre, reached within about 100 frames).
constexpr int SettleFrames = 300;

std::unique_ptr<FLClass> SteadyGlow(Size s)
{
    auto glow = std::make_unique<FLClass>();
    glow->Init(s.w, s.h);
    platform::RandSeed = 0;
    for (int i = 0; i < SettleFrames; ++i)
        glow->Grow();
    return glow;
}

// Draws one frame makes: step a copy of the generator until it meets the real one.
std::int64_t DrawsOfOneFrame(FLClass& glow)
{
    std::uint32_t seed = platform::RandSeed;
    glow.Grow();
    std::int64_t draws = 0;
    for (; seed != platform::RandSeed; ++draws)
        seed = seed * 134775813u + 1u;
    return draws;
}

// Draws of a steady frame of each size, the mean of 16 frames; found once.
std::int64_t SteadyDraws(Size s)
{
    static std::map<std::string, std::int64_t> draws;
    auto [at, fresh] = draws.try_emplace(Name(s), 0);
    if (fresh) {
        auto glow = SteadyGlow(s);
        std::int64_t sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += DrawsOfOneFrame(*glow);
        at->second = sum / 16;
    }
    return at->second;
}

void Frame(benchmark::State& state, Size s)
{
    auto glow = SteadyGlow(s);
    const std::int64_t draws = SteadyDraws(s);
    const std::int64_t before = Allocations;
    for (auto _ : state)
        glow->Grow();
    state.counters["allocs/frame"] =
        benchmark::Counter(double(Allocations - before), benchmark::Counter::kAvgIterations);
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["draws"] = double(draws);
}

// The floor of a walk that makes every draw: as many draws as a steady frame of the
// size makes, and nothing else.
void BareChain(benchmark::State& state, Size s)
{
    const std::int64_t draws = SteadyDraws(s);
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (std::int64_t i = 0; i < draws; ++i)
            sum += platform::Random(3);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["draws"] = double(draws);
}

void Render(benchmark::State& state)
{
    auto glow = SteadyGlow({252, 252});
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

#if defined(__GNUC__) && defined(__x86_64__)
// How much of its processor core the benchmark has: additions one after another run
// at one a clock cycle whatever else shares the core, eight side by side as fast as the
// core's units allow (about four a cycle on the project's machine) only on a core of
// its own. A frame keeps the core's units busy and so slows
// when the core is shared; the bare chain, one long dependency, does not.
constexpr std::int64_t Adds = 1 << 22;
#define NIVRA_ADD8(a, b, c, d, e, f, g, h)                                                                             \
    "add $1," a "\n\tadd $1," b "\n\tadd $1," c "\n\tadd $1," d "\n\tadd $1," e "\n\tadd $1," f "\n\tadd $1," g        \
    "\n\tadd $1," h "\n\t"

// 32 additions a turn of the loop, so that its own count and jump hardly matter.
void AddChain(benchmark::State& state)
{
    for (auto _ : state) {
        std::uint64_t a = 0;
        for (std::int64_t i = 0; i < Adds; i += 32)
            asm volatile(NIVRA_ADD8("%0", "%0", "%0", "%0", "%0", "%0", "%0", "%0")
                             NIVRA_ADD8("%0", "%0", "%0", "%0", "%0", "%0", "%0", "%0")
                                 NIVRA_ADD8("%0", "%0", "%0", "%0", "%0", "%0", "%0", "%0")
                                     NIVRA_ADD8("%0", "%0", "%0", "%0", "%0", "%0", "%0", "%0")
                         : "+r"(a));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(AddChain)->Unit(benchmark::kMicrosecond);

void AddsSideBySide(benchmark::State& state)
{
    for (auto _ : state) {
        std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
        for (std::int64_t i = 0; i < Adds; i += 32)
            asm volatile(NIVRA_ADD8("%0", "%1", "%2", "%3", "%4", "%5", "%6", "%7")
                             NIVRA_ADD8("%0", "%1", "%2", "%3", "%4", "%5", "%6", "%7")
                                 NIVRA_ADD8("%0", "%1", "%2", "%3", "%4", "%5", "%6", "%7")
                                     NIVRA_ADD8("%0", "%1", "%2", "%3", "%4", "%5", "%6", "%7")
                         : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
        benchmark::DoNotOptimize(a + b + c + d + e + f + g + h);
    }
}
BENCHMARK(AddsSideBySide)->Unit(benchmark::kMicrosecond);
#undef NIVRA_ADD8
#endif

} // namespace

int main(int argc, char** argv)
{
    for (const Size s : Sizes) {
        benchmark::RegisterBenchmark(("Frame/" + Name(s)).c_str(), Frame, s)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BareChain/" + Name(s)).c_str(), BareChain, s)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // One table: a steady frame (Grow with Render), the bare chain of its draws, ratio.
    const auto& t = reporter.times;
    std::printf("\n%-10s %12s %12s %8s %10s\n", "field", "frame (us)", "chain (us)", "ratio", "frames/s");
    for (const Size s : Sizes) {
        const auto frame = t.find("Frame/" + Name(s)), chain = t.find("BareChain/" + Name(s));
        if (frame == t.end() || chain == t.end())
            continue;
        std::printf("%-10s %12.1f %12.1f %7.2fx %10.0f\n", Name(s).c_str(), frame->second, chain->second,
                    frame->second / chain->second, 1e6 / frame->second);
    }
    const auto small = t.find("Frame/252x252"), large = t.find("Frame/1008x1008");
    if (small != t.end() && large != t.end())
        std::printf("a 1008 x 1008 frame / a 252 x 252 one: %.2fx\n", large->second / small->second);
    const auto chained = t.find("AddChain"), sideBySide = t.find("AddsSideBySide");
    if (chained != t.end() && sideBySide != t.end())
        std::printf("additions side by side a clock cycle: %.1f (about 4 alone on a core of the project's machine)\n",
                    chained->second / sideBySide->second);
    return 0;
}
