// SPDX-License-Identifier: MIT
#include "RenderRun.h"

#include "EncoderPool.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "OutputPath.h"
#include "RasterPacker.h"

#include "glow/flex.h"
#include "platform/Random.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include <pthread.h>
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

// The frame the glow holds now, encoded into `out`: 0, or the exit code with `why`
// set (empty when the reader of a pipe has gone away, which needs no message).
int WriteFrame(RasterPacker& encoder, FLClass& glow, OutputFile& out, std::string& why)
{
    const std::span<const std::uint8_t> bytes = encoder.Encode(glow, glow.TakeChanged());
    if (bytes.empty()) {
        why = encoder.Error();
        return 1;
    }
    return out.Write(bytes.data(), bytes.size()) ? 0 : WriteFailed(out, why);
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

void StartGlow(const RenderOptions& options)
{
    platform::RandSeed = options.Seed;
    TraceMode = options.Trace;
    Stopped = false;
    TargetDC = nullptr; // the trace run's copy after every ring goes nowhere
}

bool Allocate(const RenderOptions& options, FLClass& glow)
{
    const std::string cannotAllocate =
        "cannot allocate a " + std::to_string(options.Width) + " × " + std::to_string(options.Height) + " glow";
    if (!Fits(options.Width / 4 * 4, options.Height)) {
        Complain(cannotAllocate);
        return false;
    }
    glow.Init(options.Width, options.Height);
    if (!glow.ColorBuf.Ready || !glow.Intensity.Ready) {
        Complain(cannotAllocate);
        return false;
    }
    return true;
}

// Raw and PAM: packed and written as the glow makes each frame.
int RunStream(const RenderOptions& options)
{
    OutputFile out;
    std::string why;
    if (const int code = OpenOutput(out, options.Out, why)) {
        Complain(why);
        return code;
    }
    FLClass glow;
    if (!Allocate(options, glow))
        return 1;
    RasterPacker encoder(options.Format, options.Intensity, glow);
    if (!encoder.Ready()) {
        Complain("cannot allocate a " + std::to_string(options.Width) + " × " + std::to_string(options.Height)
                 + " glow");
        return 1;
    }
    StartGlow(options);

    // The skipped frames are computed like any other, only not written.
    const std::int64_t skip = options.Skip;
    const std::int64_t total = skip + (options.Trace ? 1 : options.Frames);
    Progress progress(total);
    const auto fail = [&](const std::string& message, int code = 1) {
        progress.Finish();
        if (!message.empty() && !interrupt::Caught())
            Complain(message);
        return code;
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
        if (const int code = WriteFrame(encoder, glow, out, why))
            return fail(why, code);
    }
    if (!out.Commit())
        return fail(out.Error());
    return 0;
}

struct RunPlan {
    std::int64_t Skip = 0, Total = 0; // the frames computed, the skipped ones first
    std::int64_t Written = 0;         // the frames the path takes
    bool EveryFrame = true;           // else only the last one
    int Jobs = 1, Slots = 1;          // encoders, and frames in flight
    std::size_t InputBytes = 0;       // a slot's
};

RunPlan Plan(const RenderOptions& options, const OutputPath& path, std::int32_t w, std::int32_t h)
{
    RunPlan plan;
    plan.Skip = options.Skip;
    plan.Total = plan.Skip + (options.Trace ? 1 : options.Frames);
    plan.EveryFrame = path.EveryFrame();
    plan.Written = plan.EveryFrame ? plan.Total - plan.Skip : 1;
    plan.InputBytes = path.InputBytes(w, h);
    // About two frames in flight for each encoder, as many as fit in 512 MB.
    // More encoders than processors only wait for each other, each with its buffers.
    const int wanted = options.Jobs > 0 ? std::min(options.Jobs, UsableProcessors()) : UsableProcessors();
    const std::size_t room =
        std::max<std::size_t>(1, (std::size_t{512} << 20) / std::max<std::size_t>(1, plan.InputBytes));
    plan.Slots = int(std::min({std::size_t(2 * wanted), room, std::size_t(std::max<std::int64_t>(1, plan.Written))}));
    plan.Jobs = std::min(wanted, plan.Slots);
    return plan;
}

std::string CannotAllocateFrame(const FLClass& glow)
{
    return "cannot allocate a frame of " + std::to_string(glow.Intensity.Width) + " × "
           + std::to_string(glow.Intensity.Height);
}

// The glow's thread: every frame grown, and those to be written handed to the pool.
// The signal handler sets Stopped, an atomic: on this thread, read that, not the
// signal it remembers for the writer's thread.
void GrowFrames(FLClass& glow, OutputPath& path, EncoderPool& pool, const RunPlan& plan, Progress& progress,
                std::atomic<bool>& outOfMemory)
{
    for (std::int64_t n = 1; n <= plan.Total; ++n) {
        if (Stopped)
            return;
        glow.Grow();
        if (Stopped) // the frame was cut short: nothing of it is written
            return;
        progress.Update(n);
        if (n <= plan.Skip || (!plan.EveryFrame && n < plan.Total))
            continue;
        EncoderPool::Slot* slot = pool.Fill();
        if (!slot)
            return;
        try {
            path.Take(glow, *slot);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            pool.Stop();
            return;
        }
        slot->Number = n - plan.Skip;
        pool.Filled();
    }
}

// The writer's loop: the encoded frames committed in their order. 0, or the exit
// code with the reason in `why` (empty for an interrupt or a closed pipe).
int WriteInOrder(OutputPath& path, EncoderPool& pool, const RunPlan& plan, const std::atomic<bool>& outOfMemory,
                 const std::string& cannotAllocate, std::string& why)
{
    for (std::int64_t n = 1; n <= plan.Written; ++n) {
        EncoderPool::Slot* slot = nullptr;
        while (!(slot = pool.Next())) {
            if (interrupt::Caught())
                return 1;
            if (outOfMemory) {
                why = cannotAllocate;
                return 1;
            }
        }
        if (!slot->Error.empty()) {
            why = slot->Error;
            return 1;
        }
        if (const int code = path.Commit(n, *slot, why))
            return code;
        pool.Written();
    }
    return 0;
}

// PNG and GIF: the glow grows its frames on a thread of its own, up to --jobs
// encoders compress them, and this thread, the one the signals come to, writes them
// in order through the format's path. One frame's failure stops everything; nothing
// unfinished is committed.
int RunEncoded(const RenderOptions& options)
{
    const std::unique_ptr<OutputPath> path = PathFor(options);
    std::string why;
    if (const int code = path->Open(why)) {
        Complain(why);
        return code;
    }
    FLClass glow;
    if (!Allocate(options, glow))
        return 1;
    const RunPlan plan = Plan(options, *path, glow.Intensity.Width, glow.Intensity.Height);
    if (const int code = path->Start(glow, plan.Jobs, plan.Slots, why)) {
        if (!why.empty())
            Complain(why);
        return code;
    }
    EncoderPool pool(plan.Jobs, plan.Slots, plan.InputBytes, path->FilledWhole(),
                     [&](int worker, EncoderPool::Slot& slot) { return path->Encode(worker, slot); });
    if (!pool.Ready()) {
        Complain(CannotAllocateFrame(glow));
        return 1;
    }

    Progress progress(plan.Total);
    StartGlow(options);
    std::atomic<bool> outOfMemory = false;
    std::thread grower = QuietThread([&] { GrowFrames(glow, *path, pool, plan, progress, outOfMemory); });
    int code = WriteInOrder(*path, pool, plan, outOfMemory, CannotAllocateFrame(glow), why);
    if (code)
        pool.Stop(); // the glow and the encoders end after their frame
    grower.join();
    progress.Finish();
    if (!code)
        code = path->Finish(why);
    if (code && !why.empty() && !interrupt::Caught())
        Complain(why);
    return code;
}

// Ends the program as SIGPIPE ends one that never caught it, as a shell's pipeline
// expects of a program whose reader went away.
void EndByClosedPipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
}

} // namespace

int WriteFrames(const RenderOptions& options)
{
    // A closed pipe shows as EPIPE on the write instead, so that the run stops as for
    // any failed write, and only then ends as SIGPIPE would have ended it.
    const auto pipeWas = std::signal(SIGPIPE, SIG_IGN);
    interrupt::Catch();
    const bool encoded = options.Format == RenderFormat::Png || options.Format == RenderFormat::Gif;
    const int code = encoded ? RunEncoded(options) : RunStream(options);
    interrupt::Resume(); // after everything unfinished is dropped
    if (code == PipeClosedStatus && pipeWas != SIG_IGN)
        EndByClosedPipe();
    return code;
}
