// SPDX-License-Identifier: MIT
#include "Frames.h"

#include "FrameEncoder.h"
#include "Interrupt.h"
#include "OutputFile.h"

#include "glow/flex.h"
#include "platform/Random.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <span>

#include <unistd.h>

namespace {

void Complain(const std::string& message)
{
    std::fprintf(stderr, "nivra-render: %s\n", message.c_str());
}

// Frames done of N on standard error, one line overwritten in place; only for a
// person watching a terminal, and only when there are more than a handful.
class Progress {
public:
    explicit Progress(std::int64_t total) : Total(total), Shown(total > 8 && ::isatty(STDERR_FILENO)) {}
    ~Progress() { Finish(); }

    void Update(std::int64_t done)
    {
        if (!Shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (done < Total && Drawn && now - Last < std::chrono::milliseconds(100))
            return;
        Last = now;
        Drawn = true;
        std::fprintf(stderr, "\rnivra-render: frame %lld of %lld", static_cast<long long>(done),
                     static_cast<long long>(Total));
    }
    // Ends the line, so that whatever follows starts on a fresh one.
    void Finish()
    {
        if (Drawn)
            std::fputc('\n', stderr);
        Drawn = false;
    }

private:
    std::int64_t Total;
    bool Shown;
    bool Drawn = false;
    std::chrono::steady_clock::time_point Last;
};

// The frame the glow holds now, encoded into `out`; false with `why` set (empty when
// the reader of a pipe has gone away, which needs no message).
bool WriteFrame(FrameEncoder& encoder, FLClass& glow, OutputFile& out, std::string& why)
{
    const std::span<const std::uint8_t> bytes = encoder.Encode(glow, glow.TakeChanged());
    if (bytes.empty()) {
        why = encoder.Error();
        return false;
    }
    if (!out.Write(bytes.data(), bytes.size())) {
        why = out.PipeClosed() ? std::string() : out.Error();
        return false;
    }
    return true;
}

// Opens `path` for the frames: 0, or the exit code with the reason in `why`.
int OpenOutput(OutputFile& out, const std::string& path, std::string& why)
{
    if (!out.Open(path)) {
        why = out.Error();
        return 1;
    }
    if (out.IsTerminal()) {
        why = (path == "-" ? std::string("standard output") : path)
              + " is a terminal: give --out FILE, or send the frames into a pipe";
        return 2;
    }
    return 0;
}

// Whether the glow and the output buffer fit into this machine's memory at all;
// past it the first frame would only get the process killed.
bool Fits(std::int64_t w, std::int64_t h)
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return true;
    return w * h * (4 + 1 + 4) <= std::int64_t{pages} * pageSize;
}

int Run(const RenderOptions& options)
{
    // A PNG without a number, or the raw stream, is one output for the whole run.
    std::optional<OutputFile> single;
    std::string why;
    if (!options.Numbered) {
        single.emplace();
        if (const int code = OpenOutput(*single, options.Out, why)) {
            Complain(why);
            return code;
        }
    }

    const std::string cannotAllocate =
        "cannot allocate a " + std::to_string(options.Width) + " × " + std::to_string(options.Height) + " glow";
    if (!Fits(options.Width / 4 * 4, options.Height)) {
        Complain(cannotAllocate);
        return 1;
    }
    FLClass glow;
    glow.Init(options.Width, options.Height);
    if (!glow.ColorBuf.Ready || !glow.Intensity.Ready) {
        Complain(cannotAllocate);
        return 1;
    }
    FrameEncoder encoder(options.Format, options.Intensity, glow);
    if (!encoder.Ready()) {
        Complain(cannotAllocate);
        return 1;
    }

    platform::RandSeed = options.Seed;
    TraceMode = options.Trace;
    Stopped = false;
    TargetDC = nullptr; // the trace run's copy after every ring goes nowhere

    // The skipped frames are computed like any other, only not written.
    const std::int64_t skip = options.Skip;
    const std::int64_t total = skip + (options.Trace ? 1 : options.Frames);
    Progress progress(total);
    const auto fail = [&](const std::string& message) {
        progress.Finish();
        if (!message.empty() && !interrupt::Caught())
            Complain(message);
        return 1;
    };
    for (std::int64_t n = 1; n <= total; ++n) {
        if (interrupt::Caught())
            return fail({});
        glow.Grow();
        if (interrupt::Caught()) // the frame was cut short: nothing of it is written
            return fail({});
        progress.Update(n);
        if (n <= skip)
            continue;
        if (options.Numbered) {
            // Numbered as the frames written, from 1, as a video tool reads a sequence.
            OutputFile file;
            if (const int code = OpenOutput(file, NumberedName(options.Out, n - skip), why)) {
                fail(why);
                return code;
            }
            if (!WriteFrame(encoder, glow, file, why))
                return fail(why);
            if (!file.Commit())
                return fail(file.Error());
        } else if (options.Format != RenderFormat::Png || n == total) {
            if (!WriteFrame(encoder, glow, *single, why))
                return fail(why);
        }
    }
    if (single && !single->Commit())
        return fail(single->Error());
    return 0;
}

} // namespace

int WriteFrames(const RenderOptions& options)
{
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe shows as EPIPE on the write instead
    interrupt::Catch();
    const int code = Run(options);
    interrupt::Resume(); // after everything unfinished is dropped
    return code;
}
