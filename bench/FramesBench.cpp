// SPDX-License-Identifier: MIT
// How fast the render tool encodes a frame, in each output format, and the PNG
// encoders it was chosen from: Qt's writer (what the tool used before), libpng and
// libspng on zlib, and the tool's own chunks around libdeflate or zlib, each at the
// levels and row filters that give files about as large, on a steady 252 × 252 frame
// and a 1920 × 1080 one, one job each. Then the real nivra-render, timed from start to
// end as a user runs it: raw frames, PNGs on one encoder and on all, and a GIF.
#include "GifWriter.h"
#include "PngWriter.h"
#include "RasterPacker.h"

#include "glow/flex.h"
#include "platform/Random.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A glow after 300 frames: at 252 × 252 it fills its square, at 1920 × 1080 the
// light is a disc in the middle of a dark field.
const FLClass& SteadyGlow(std::int32_t w, std::int32_t h)
{
    // The map lives as long as the process and nothing erases from it, so the returned reference
    // stays valid, and each size is grown once however many benchmarks ask for it.
    static std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<FLClass>> glows;
    // Indexing inserts a null pointer for a size not seen before, so null means "not grown yet";
    // holding the slot by reference lets the new glow be stored straight into the map.
    std::unique_ptr<FLClass>& glow = glows[{w, h}];
    if (!glow) {
        glow = std::make_unique<FLClass>();
        glow->Init(w, h);
        // Seeded anew for each glow, so that a size's picture does not depend on which other sizes
        // were grown first, for example when a filter leaves out some benchmarks.
        platform::RandSeed = 0;
        TraceMode = false;
        Stopped = false;
        TargetDC = nullptr;
        for (int i = 0; i < 300; ++i)
            glow->Grow();
    }
    return *glow;
}

// Shared by the in-process encoders. Call it after the timed loop, with the size of one encoded
// frame rather than a sum over the iterations.
void Counters(benchmark::State& state, std::size_t bytes)
{
    // The library multiplies the 1 by the iterations and divides by the measured time: 200
    // iterations in 0.5 s show as 400 fps.
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    // Thousands of bytes, not 1024s: a frame of 25,300 bytes shows as 25.3.
    state.counters["kB/frame"] = double(bytes) / 1000;
}

// The frame as the tool encodes it, every pixel taken as changed.
void Encode(benchmark::State& state, RenderFormat format, bool intensity)
{
    // The two ranges are the width and height given to Args. The first call for a size grows 300
    // frames, which is why it stands before the timed loop.
    const FLClass& glow = SteadyGlow(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    // Built once, so that its set-up is not counted as part of a frame.
    RasterPacker encoder(format, intensity, glow);
    const Box whole{0, 0, glow.Intensity.Width, glow.Intensity.Height};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::span<const std::uint8_t> frame = encoder.Encode(glow, whole);
        if (frame.empty()) {
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            state.SkipWithError(encoder.Error().c_str());
            break;
        }
        bytes = frame.size();
        // Nothing reads the encoded bytes, so without this the optimiser would be free to drop
        // work whose result is unused.
        benchmark::DoNotOptimize(frame.data());
    }
    Counters(state, bytes);
}
// main looks this run up as "Encode/png_indexed/252/252" and "Encode/png_indexed/1920/1080"; if
// the name or the sizes change, its comparison with Qt's writer is silently left out.
BENCHMARK_CAPTURE(Encode, png_indexed, RenderFormat::Png, false)
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, png_grey, RenderFormat::Png, true)->Args({252, 252})->Unit(benchmark::kMillisecond);
// The unit changes only how the time is printed; the fps counter is worked out from seconds and
// stays comparable with the runs shown in milliseconds.
BENCHMARK_CAPTURE(Encode, pam, RenderFormat::Pam, false)->Args({252, 252})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Encode, raw, RenderFormat::Raw, false)->Args({252, 252})->Unit(benchmark::kMicrosecond);

// The intensities top-down, one row after another.
std::vector<std::uint8_t> Pixels(const FLClass& glow)
{
    const std::int32_t w = glow.Intensity.Width, h = glow.Intensity.Height;
    // Both factors are widened before the multiplication, so the product is not limited to 32
    // bits.
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h));
    // Copying through Row gives the order and the spacing the callers need whatever the buffer's
    // own layout: pixel (x, y) lands at y * w + x, so at a width of 252 row 2 starts at byte 504.
    for (std::int32_t y = 0; y < h; ++y)
        std::memcpy(pixels.data() + std::size_t(y) * std::size_t(w), glow.Intensity.Row(y), std::size_t(w));
    return pixels;
}

// A whole frame as one GIF image, as the first frame of an animation is.
void GifFrame(benchmark::State& state)
{
    const FLClass& glow = SteadyGlow(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    const std::int32_t w = glow.Intensity.Width, h = glow.Intensity.Height;
    // The writer is given a pointer to the glow's palette, which stays valid because SteadyGlow
    // keeps its glows until the process ends.
    GifWriter writer(w, h, &glow.Palette);
    const std::vector<std::uint8_t> pixels = Pixels(glow);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!writer.Frame({0, 0, w, h}, pixels, 3, out)) {
            state.SkipWithError(writer.Error().c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    Counters(state, out.size());
}
BENCHMARK(GifFrame)
    ->Name("Encode/gif_whole_frame")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// The candidates, each from the intensities to the PNG file's bytes in memory.

// Qt's writer, as the tool used it: libpng, zlib's default level 6, no row filter.
void PngQt(benchmark::State& state)
{
    const FLClass& glow = SteadyGlow(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    const std::int32_t w = glow.Intensity.Width, h = glow.Intensity.Height;
    // The picture holds palette indices, so an intensity is stored as it is and the colour table,
    // filled in the palette's order, gives it its colour.
    QImage picture(w, h, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const PaletteEntry& c : glow.Palette)
        colours.append(qRgb(c.Red, c.Green, c.Blue));
    picture.setColorTable(colours);
    QByteArray encoded;
    QBuffer sink(&encoded);
    for (auto _ : state) {
        // This copy is inside the timed loop and so counts towards the frame. It goes row by row
        // because QImage pads its rows to a multiple of four bytes: 253 pixels would take 256.
        for (std::int32_t y = 0; y < h; ++y)
            std::memcpy(picture.scanLine(y), glow.Intensity.Row(y), std::size_t(w));
        // Truncating at each pass leaves exactly one file in the array, so its size after the loop
        // is the size of one frame.
        sink.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QImageWriter writer(&sink, "png");
        const bool written = writer.write(picture);
        sink.close();
        if (!written) {
            state.SkipWithError("cannot encode");
            break;
        }
        benchmark::DoNotOptimize(encoded.data());
    }
    Counters(state, std::size_t(encoded.size()));
}
// main divides this run's time by that of Encode/png_indexed at the same size, and finds it by
// this name.
BENCHMARK(PngQt)->Name("Png/qt_zlib6_none")->Args({252, 252})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// libpng's write callback: it is handed the file piece by piece and appends each piece to the
// vector registered with png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// libpng straight, on zlib at `level`, with one fixed row filter.
void PngLibpng(benchmark::State& state, int level, int filter)
{
    const FLClass& glow = SteadyGlow(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    const std::int32_t w = glow.Intensity.Width, h = glow.Intensity.Height;
    std::vector<png_color> palette;
    for (const PaletteEntry& c : glow.Palette)
        palette.push_back({c.Red, c.Green, c.Blue});
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        // AppendPng only ever adds, so the previous file must go first. The vector keeps its
        // capacity, which spares later passes most of the reallocation.
        out.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back to here from whichever call below failed. Both
        // structures exist by then and are released together, and the return skips the counters.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            state.SkipWithError("libpng failed");
            return;
        }
        png_set_write_fn(png, &out, AppendPng, nullptr);
        png_set_compression_level(png, level);
        // Naming a single filter makes libpng use it for every row instead of choosing among
        // several, so each registration measures one known setting.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        // The count of 256 must match the entries pushed above, one for each palette colour.
        png_set_PLTE(png, info, palette.data(), 256);
        png_write_info(png, info);
        for (std::int32_t y = 0; y < h; ++y)
            png_write_row(png, glow.Intensity.Row(y));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    Counters(state, out.size());
}
BENCHMARK_CAPTURE(PngLibpng, zlib6_none, 6, PNG_FILTER_NONE)
    ->Name("Png/libpng_zlib6_none")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngLibpng, zlib1_none, 1, PNG_FILTER_NONE)
    ->Name("Png/libpng_zlib1_none")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngLibpng, zlib1_sub, 1, PNG_FILTER_SUB)
    ->Name("Png/libpng_zlib1_sub")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngLibpng, zlib6_sub, 6, PNG_FILTER_SUB)
    ->Name("Png/libpng_zlib6_sub")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// libspng, on zlib at `level`, with one fixed row filter.
void PngSpng(benchmark::State& state, int level, int filter)
{
    const FLClass& glow = SteadyGlow(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    const std::int32_t w = glow.Intensity.Width, h = glow.Intensity.Height;
    spng_plte palette{};
    palette.n_entries = 256;
    for (std::size_t n = 0; n < 256; ++n)
        palette.entries[n] = {glow.Palette[n].Red, glow.Palette[n].Green, glow.Palette[n].Blue, 255};
    // libspng takes the image as one unpadded block. It is prepared before the loop, so this
    // candidate's time, unlike that of Qt's writer or PngDeflate, contains no copying of the
    // intensities.
    const std::vector<std::uint8_t> pixels = Pixels(glow);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A context encodes a single image, so making and freeing one is part of each frame's
        // cost.
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        // With this option libspng allocates the output itself; spng_get_png_buffer then hands it
        // over to the caller, which is why it outlives the context and is released with std::free.
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
        spng_set_option(ctx, SPNG_FILTER_CHOICE, filter);
        spng_ihdr ihdr{std::uint32_t(w), std::uint32_t(h), 8, SPNG_COLOR_TYPE_INDEXED, 0, 0, 0};
        spng_set_ihdr(ctx, &ihdr);
        spng_set_plte(ctx, &palette);
        int error = spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        // The buffer is asked for only if encoding succeeded. Either way, when png is null, error
        // holds the code of the step that failed, and the message below relies on that.
        void* png = error ? nullptr : spng_get_png_buffer(ctx, &bytes, &error);
        spng_ctx_free(ctx);
        if (!png) {
            state.SkipWithError(spng_strerror(error));
            return;
        }
        benchmark::DoNotOptimize(png);
        std::free(png);
    }
    Counters(state, bytes);
}
BENCHMARK_CAPTURE(PngSpng, zlib6_none, 6, SPNG_FILTER_CHOICE_NONE)
    ->Name("Png/spng_zlib6_none")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngSpng, zlib1_sub, 1, SPNG_FILTER_CHOICE_SUB)
    ->Name("Png/spng_zlib1_sub")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// The tool's own chunks around one libdeflate call, or one of zlib with its
// run-length strategy.
void PngDeflate(benchmark::State& state, PngWriter::Deflater deflater, int level, PngWriter::Filter filter)
{
    const FLClass& glow = SteadyGlow(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    const std::int32_t w = glow.Intensity.Width, h = glow.Intensity.Height;
    PngWriter writer(w, h, &glow.Palette, deflater, level, filter);
    // The size and the row positions both come from PngWriter, so its row layout is not assumed
    // here; a plain y * w would be such an assumption.
    std::vector<std::uint8_t> rows(writer.RowBytes()), out;
    for (auto _ : state) {
        // Refilled at each pass and timed, as in PngQt.
        for (std::int32_t y = 0; y < h; ++y)
            std::memcpy(rows.data() + PngWriter::RowOffset(w, y), glow.Intensity.Row(y), std::size_t(w));
        if (!writer.Encode(rows, out)) {
            state.SkipWithError("cannot encode");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    Counters(state, out.size());
}
using enum PngWriter::Filter;
using enum PngWriter::Deflater;
BENCHMARK_CAPTURE(PngDeflate, rle_none, ZlibRle, 1, None)
    ->Name("Png/zlibrle_none")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngDeflate, rle_sub, ZlibRle, 1, Sub)
    ->Name("Png/zlibrle_sub")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
// The case name is only turned into text, so it may start with a digit; Name then replaces the
// whole of it.
BENCHMARK_CAPTURE(PngDeflate, 1_none, Libdeflate, 1, None)
    ->Name("Png/libdeflate1_none")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngDeflate, 1_sub, Libdeflate, 1, Sub)
    ->Name("Png/libdeflate1_sub")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngDeflate, 3_sub, Libdeflate, 3, Sub)
    ->Name("Png/libdeflate3_sub")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngDeflate, 6_none, Libdeflate, 6, None)
    ->Name("Png/libdeflate6_none")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngDeflate, 6_sub, Libdeflate, 6, Sub)
    ->Name("Png/libdeflate6_sub")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// The real tool: one whole run per iteration, `frames` frames of w × h, into a
// folder on the disk beside this program (or /dev/shm, a file system in memory,
// where a file's sync costs nothing) that is emptied between runs.
void Tool(benchmark::State& state, const char* what, bool memory)
{
    const std::string w = std::to_string(state.range(0)), h = std::to_string(state.range(1));
    // 252 × 252 is 63,504 pixels and gets 600 frames; 1920 × 1080 is 2,073,600 and gets 300.
    // main's closing line prints these counts as fixed text, so change both together.
    const int frames = state.range(0) * state.range(1) > 1'000'000 ? 300 : 600;
    // The process id keeps programs running at the same time apart in the shared /dev/shm. On disk
    // the folder is found from the executable's real path, so the current directory does not
    // matter.
    const std::filesystem::path dir =
        memory ? std::filesystem::path("/dev/shm") / ("nivra-frames-bench-" + std::to_string(getpid()))
               : std::filesystem::canonical("/proc/self/exe").parent_path() / "frames-bench-scratch";
    std::filesystem::create_directories(dir);
    // The first entry is both the program to start and its argv[0]. posix_spawn does not search
    // PATH, so it has to be a path.
    std::vector<std::string> args = {NIVRA_RENDER, "--size", w + "x" + h, "--frames", std::to_string(frames)};
    const std::string kind = what;
    // Raw frames go to /dev/null and leave the folder empty, so this kind reports 0 kB a frame.
    if (kind == "raw")
        args.insert(args.end(), {"--format", "raw", "--out", "/dev/null"});
    else if (kind == "gif")
        args.insert(args.end(), {"--out", (dir / "glow.gif").string()});
    else
        args.insert(args.end(), {"--out", (dir / "glow-%04d.png").string()});
    if (kind == "png_1_job")
        args.insert(args.end(), {"--jobs", "1"});
    // Collected only after the last insertion: the pointers lead into the strings of args, and an
    // insertion may move those.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        // The time runs from the start of the process to its exit. A failed start or wait, an end
        // by a signal and a non-zero exit code all count as failure.
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0
            || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("nivra-render failed");
            break;
        }
        // Measuring and emptying the folder is kept out of the time. Since bytes starts again from
        // 0, it ends up as the total of the last run alone.
        state.PauseTiming();
        bytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            bytes += entry.file_size();
            std::filesystem::remove(entry.path());
        }
        state.ResumeTiming();
    }
    // A failed run breaks out of the loop and also comes through here, so no frames are left
    // behind.
    std::filesystem::remove_all(dir);
    // One iteration is a whole run, so the rate counts its frames: 600 frames in 2 s show as 300
    // fps.
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["kB/frame"] = double(bytes) / 1000 / frames;
}
// The work happens in a child process, which this process's own CPU time does not include, so
// wall-clock time is needed. UseRealTime also adds "/real_time" to the run's name, and main's
// lookups include that ending.
BENCHMARK_CAPTURE(Tool, raw, "raw", false)
    ->Name("Tool/raw")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Tool, png_1_job, "png_1_job", false)
    ->Name("Tool/png_1_job")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Tool, png_all_jobs, "png_all_jobs", false)
    ->Name("Tool/png_all_jobs")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The same kind of run as the one before, with only the folder moved into memory, so the
// difference between the two is the cost of the disk.
BENCHMARK_CAPTURE(Tool, png_all_jobs_in_memory, "png_all_jobs", true)
    ->Name("Tool/png_all_jobs_in_memory")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Tool, gif, "gif", false)
    ->Name("Tool/gif")
    ->Args({252, 252})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the options it knows, so whatever is left was mistyped; stopping here
    // avoids a long run with the wrong settings.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Filled while the benchmarks run and keyed by full run name, so it can be read only after
    // they have finished.
    const auto& t = reporter.times;
    for (const char* size : {"252/252", "1920/1080"}) {
        const std::string qt = std::string("Png/qt_zlib6_none/") + size;
        const std::string tool = std::string("Encode/png_indexed/") + size;
        // A filter on the command line can leave out either run, so both are checked. Frames per
        // second is the inverse of time, hence the old time over the new: 12 ms against 3 ms gives
        // 4.00x.
        if (t.contains(qt) && t.contains(tool))
            std::printf("PNG frames per second at %s, the tool's / Qt's writer of before: %.2fx\n", size,
                        t.at(qt) / t.at(tool));
        const std::string raw = std::string("Tool/raw/") + size + "/real_time";
        for (const char* png : {"Tool/png_1_job/", "Tool/png_all_jobs/", "Tool/png_all_jobs_in_memory/", "Tool/gif/"}) {
            const std::string run = png + std::string(size) + "/real_time";
            // The printed label is the part between the first two slashes: in
            // "Tool/png_1_job/252/252/real_time" the search from 5 finds the slash at 14, and 9
            // characters from 5 are "png_1_job". A run taking twice as long as raw shows as 0.50x.
            if (t.contains(raw) && t.contains(run))
                std::printf("nivra-render at %s, frames per second of %s / raw: %.2fx\n", size,
                            run.substr(5, run.find('/', 5) - 5).c_str(), t.at(raw) / t.at(run));
        }
    }
    // Counts the processors this process is allowed to use, which can be fewer than the machine
    // has. The child processes inherit the same limit, so it also bounds the runs on all jobs.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    sched_getaffinity(0, sizeof usable, &usable);
    std::printf("(%d processors usable; runs of 600 frames at 252/252, 300 at 1920/1080)\n", CPU_COUNT(&usable));
    return 0;
}
