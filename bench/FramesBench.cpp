// SPDX-License-Identifier: MIT
// How fast the render tool encodes a frame, in each output format, against the RGB
// PNGs it wrote before its PNGs were indexed by the glow's palette.
#include "FrameEncoder.h"

#include "glow/flex.h"
#include "platform/Random.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 252 × 252 glow after 300 frames, filling its square as a video's frames do.
const FLClass& SteadyGlow()
{
    static const std::unique_ptr<FLClass> glow = [] {
        auto g = std::make_unique<FLClass>();
        g->Init(252, 252);
        platform::RandSeed = 0;
        TraceMode = false;
        Stopped = false;
        TargetDC = nullptr;
        for (int i = 0; i < 300; ++i)
            g->Grow();
        return g;
    }();
    return *glow;
}

void Counters(benchmark::State& state, std::size_t bytes)
{
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["kB/frame"] = double(bytes) / 1000;
}

// The frame as the tool encodes it: a steady 252 × 252 frame changes everywhere.
void Encode(benchmark::State& state, RenderFormat format, bool intensity)
{
    const FLClass& glow = SteadyGlow();
    FrameEncoder encoder(format, intensity, glow);
    const Box whole{0, 0, glow.Intensity.Width, glow.Intensity.Height};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::span<const std::uint8_t> frame = encoder.Encode(glow, whole);
        if (frame.empty()) {
            state.SkipWithError(encoder.Error().c_str());
            break;
        }
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    Counters(state, bytes);
}
BENCHMARK_CAPTURE(Encode, png_indexed, RenderFormat::Png, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, png_grey, RenderFormat::Png, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, pam, RenderFormat::Pam, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, raw, RenderFormat::Raw, false)->Unit(benchmark::kMicrosecond);

// The PNG of before: the colour picture turned into R, G, B rows and encoded as RGB.
void PngRgbOfBefore(benchmark::State& state)
{
    const FLClass& glow = SteadyGlow();
    const std::int32_t w = glow.ColorBuf.Width, h = glow.ColorBuf.Height;
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 3);
    QByteArray encoded;
    QBuffer sink(&encoded);
    for (auto _ : state) {
        std::uint8_t* to = pixels.data();
        for (std::int32_t y = 0; y < h; ++y) {
            const std::uint8_t* from = glow.ColorBuf.Row(y);
            for (std::int32_t x = 0; x < w; ++x, from += 4) {
                *to++ = from[2];
                *to++ = from[1];
                *to++ = from[0];
            }
        }
        const QImage image(pixels.data(), w, h, 3 * w, QImage::Format_RGB888);
        sink.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QImageWriter writer(&sink, "png");
        const bool written = writer.write(image);
        sink.close();
        if (!written) {
            state.SkipWithError("cannot encode");
            break;
        }
        benchmark::DoNotOptimize(encoded.data());
    }
    Counters(state, std::size_t(encoded.size()));
}
BENCHMARK(PngRgbOfBefore)->Name("Encode/png_rgb_before")->Unit(benchmark::kMillisecond);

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
    if (t.contains("Encode/png_rgb_before") && t.contains("Encode/png_indexed"))
        std::printf("\nPNG frames per second, indexed / RGB of before: %.2fx\n",
                    t.at("Encode/png_rgb_before") / t.at("Encode/png_indexed"));
    return 0;
}
