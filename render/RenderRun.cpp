// SPDX-License-Identifier: MIT
#include "RenderRun.h"

#include "EncoderPool.h"
#include "GifWriter.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "PngWriter.h"
#include "Quote.h"
#include "RasterPacker.h"

#include "glow/flex.h"
#include "platform/Random.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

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
bool WriteFrame(RasterPacker& encoder, FLClass& glow, OutputFile& out, std::string& why)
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
        why = (path == "-" ? std::string("standard output") : quote::Name(path))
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

// GIF counts a frame's time in hundredths of a second: 100 / fps to the nearest, and
// at least 2, since browsers show 0 and 1 as a tenth of a second.
int GifDelay(std::int32_t fps)
{
    return std::max(2, (200 + fps) / (2 * fps));
}

// The smallest box in `box` where the picture `now` differs from `before` (both w
// wide, rows one after another); empty when nothing does.
Box Differing(const std::uint8_t* before, const BMFast& now, Box box)
{
    const std::size_t w = std::size_t(now.Width);
    const auto same = [&](std::int32_t y, std::int32_t left, std::int32_t right) {
        return std::memcmp(before + std::size_t(y) * w + std::size_t(left), now.Row(y) + left,
                           std::size_t(right - left))
               == 0;
    };
    while (!box.Empty() && same(box.Top, box.Left, box.Right))
        ++box.Top;
    while (!box.Empty() && same(box.Bottom - 1, box.Left, box.Right))
        --box.Bottom;
    if (box.Empty())
        return {};
    const auto column = [&](std::int32_t x) {
        for (std::int32_t y = box.Top; y < box.Bottom; ++y)
            if (before[std::size_t(y) * w + std::size_t(x)] != now.Row(y)[x])
                return false;
        return true;
    };
    while (column(box.Left))
        ++box.Left;
    while (column(box.Right - 1))
        --box.Right;
    return box;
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
        if (n > skip && !WriteFrame(encoder, glow, out, why))
            return fail(why);
    }
    if (!out.Commit())
        return fail(out.Error());
    return 0;
}

// PNG and GIF: the glow grows its frames on a thread of its own, up to --jobs
// encoders compress them, and this thread, the one the signals come to, writes them
// in order. One frame's failure stops everything; nothing unfinished is committed.
int RunEncoded(const RenderOptions& options)
{
    const bool gif = options.Format == RenderFormat::Gif;
    // A PNG without a number, or the GIF, is one output for the whole run.
    std::optional<OutputFile> single;
    std::string why;
    if (!options.Numbered) {
        single.emplace();
        if (const int code = OpenOutput(*single, options.Out, why)) {
            Complain(why);
            return code;
        }
    }
    FLClass glow;
    if (!Allocate(options, glow))
        return 1;
    const std::int32_t w = glow.Intensity.Width, h = glow.Intensity.Height;
    const std::array<PaletteEntry, 256>* palette = options.Intensity ? nullptr : &glow.Palette;

    // About two frames in flight for each encoder, as many as fit in 512 MB.
    const std::size_t frameBytes = gif ? std::size_t(w) * std::size_t(h) : std::size_t(h) * (1 + std::size_t(w));
    const int wanted = options.Jobs > 0 ? options.Jobs : UsableProcessors();
    const std::size_t room = std::max<std::size_t>(1, (std::size_t{512} << 20) / std::max<std::size_t>(1, frameBytes));
    const std::int64_t skip = options.Skip;
    const std::int64_t total = skip + (options.Trace ? 1 : options.Frames);
    // Numbered PNGs and the GIF take every frame written; a lone PNG the last.
    const std::int64_t written = options.Numbered || gif ? total - skip : 1;
    const int slots = int(std::min({std::size_t(2 * wanted), room, std::size_t(std::max<std::int64_t>(1, written))}));
    const int jobs = std::min(wanted, slots);

    std::vector<std::unique_ptr<PngWriter>> pngs;
    std::vector<std::unique_ptr<GifWriter>> gifs;
    for (int n = 0; n < jobs; ++n) {
        if (gif)
            gifs.push_back(std::make_unique<GifWriter>(w, h, palette));
        else
            pngs.push_back(std::make_unique<PngWriter>(w, h, palette));
        if (gif ? !gifs.back()->Ready() : !pngs.back()->Ready()) {
            Complain("cannot set up the " + std::string(gif ? "gif" : "png") + " encoders");
            return 1;
        }
    }
    std::vector<std::uint8_t> head;
    if (gif && !gifs[0]->Head(head)) {
        Complain(gifs[0]->Error());
        return 1;
    }
    const int delay = GifDelay(options.Fps);
    // A numbered PNG goes onto the disk on its encoder's thread, all but its name, so
    // that the files' syncs run side by side; the writer only names them, in order.
    // The files are written in their order all the same, so that a disk running out of
    // room stops the sequence where one encoder would. Anything but a new file without a
    // name is left to the writer, and so is every file when there is one encoder, which
    // then encodes while the writer syncs.
    const bool early = options.Numbered && jobs > 1;
    std::mutex turnLock;
    std::condition_variable turnTaken;
    std::int64_t turn = 1; // the frame whose file is written next
    // A PNG's slot holds the whole frame; a GIF's only what changed, the first one aside.
    EncoderPool encoders(jobs, slots, frameBytes, !gif, [&](int worker, EncoderPool::Slot& slot) {
        if (gif) {
            const auto pixels = slot.Input.first(std::size_t(slot.Area.Width()) * std::size_t(slot.Area.Height()));
            if (gifs[std::size_t(worker)]->Frame(slot.Area, pixels, delay, slot.Output))
                return true;
            slot.Error = gifs[std::size_t(worker)]->Error();
            return false;
        }
        const bool encoded = pngs[std::size_t(worker)]->Encode(slot.Input, slot.Output);
        if (!encoded)
            slot.Error = "cannot encode a png: out of memory";
        if (!early)
            return encoded;
        auto file = std::make_unique<OutputFile>();
        const bool made = encoded && file->OpenUnnamed(NumberedName(options.Out, slot.Number));
        std::unique_lock<std::mutex> hold(turnLock);
        turnTaken.wait(hold, [&] { return turn == slot.Number; });
        const bool stored = made && file->Write(slot.Output.data(), slot.Output.size());
        ++turn;
        hold.unlock();
        turnTaken.notify_all();
        if (made && !(stored && file->Sync())) {
            slot.Error = file->Error();
            return false;
        }
        if (made)
            slot.File = std::move(file);
        return encoded;
    });
    const std::string cannotAllocateFrame =
        "cannot allocate a frame of " + std::to_string(w) + " × " + std::to_string(h);
    if (!encoders.Ready()) {
        Complain(cannotAllocateFrame);
        return 1;
    }

    Progress progress(total);
    StartGlow(options);
    std::vector<std::uint8_t> shown;                             // GIF: the intensities of the frame before
    std::vector<Box> stale(std::size_t(slots), Box{0, 0, w, h}); // PNG: what each slot lacks
    std::int64_t fills = 0;
    bool outOfMemory = false;
    std::thread grower = QuietThread([&] {
        // The signal handler sets Stopped, an atomic: on this thread, read that, not the
        // signal it remembers for the writer's thread.
        for (std::int64_t n = 1; n <= total; ++n) {
            if (Stopped)
                return;
            glow.Grow();
            if (Stopped) // the frame was cut short: nothing of it is written
                return;
            progress.Update(n);
            if (n <= skip || (!options.Numbered && !gif && n < total))
                continue;
            EncoderPool::Slot* slot = encoders.Fill();
            if (!slot)
                return;
            try {
                if (!gif) {
                    // The slots are filled in turn: each gets what changed since its last frame.
                    const Box changed = glow.TakeChanged().ClippedTo(w, h);
                    for (Box& box : stale)
                        box = box.With(changed);
                    Box& box = stale[std::size_t(fills++ % slots)];
                    for (std::int32_t y = box.Top; y < box.Bottom; ++y)
                        std::memcpy(slot->Input.data() + PngWriter::RowOffset(w, y) + std::size_t(box.Left),
                                    glow.Intensity.Row(y) + box.Left, std::size_t(box.Width()));
                    box = {};
                } else {
                    // The first frame whole, then the part that differs from the one before.
                    const bool first = shown.empty();
                    if (first)
                        shown.resize(std::size_t(w) * std::size_t(h));
                    const Box changed = glow.TakeChanged().ClippedTo(w, h);
                    Box box = first ? Box{0, 0, w, h} : Differing(shown.data(), glow.Intensity, changed);
                    if (box.Empty())
                        box = {0, 0, 1, 1}; // a frame as before: one pixel, unchanged
                    const std::size_t bw = std::size_t(box.Width());
                    slot->Area = box;
                    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
                        const std::uint8_t* row = glow.Intensity.Row(y) + box.Left;
                        std::memcpy(slot->Input.data() + std::size_t(y - box.Top) * bw, row, bw);
                        std::memcpy(shown.data() + std::size_t(y) * std::size_t(w) + std::size_t(box.Left), row, bw);
                    }
                }
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                encoders.Stop();
                return;
            }
            slot->Number = n - skip;
            encoders.Filled();
        }
    });

    // From here on every way out stops the glow and the encoders first.
    const auto fail = [&](const std::string& message) {
        encoders.Stop();
        if (grower.joinable())
            grower.join();
        progress.Finish();
        if (!message.empty() && !interrupt::Caught())
            Complain(message);
        return 1;
    };
    if (single && gif && !single->Write(head.data(), head.size()))
        return fail(single->PipeClosed() ? std::string() : single->Error());
    std::unique_ptr<OutputFile> named; // the last numbered PNG, its folder not yet synced
    for (std::int64_t n = 1; n <= written; ++n) {
        EncoderPool::Slot* slot = nullptr;
        while (!(slot = encoders.Next())) {
            if (interrupt::Caught())
                return fail({});
            if (outOfMemory)
                return fail(cannotAllocateFrame);
        }
        if (!slot->Error.empty())
            return fail(slot->Error);
        if (options.Numbered) {
            // Numbered as the frames written, from 1, as a video tool reads a sequence.
            std::unique_ptr<OutputFile> file = std::move(slot->File);
            if (!file) {
                file = std::make_unique<OutputFile>();
                if (const int code = OpenOutput(*file, NumberedName(options.Out, n), why)) {
                    fail(why);
                    return code;
                }
                if (!file->Write(slot->Output.data(), slot->Output.size()))
                    return fail(file->Error());
            }
            // Each file's bytes are on the disk before its name: the folder, with every
            // rename in it, is synced once it is done with, before the run succeeds.
            if (!file->Commit(false))
                return fail(file->Error());
            if (named && !file->SameFolder(*named) && !named->SyncFolder())
                return fail(named->Error());
            named = std::move(file);
        } else if (!single->Write(slot->Output.data(), slot->Output.size())) {
            return fail(single->PipeClosed() ? std::string() : single->Error());
        }
        encoders.Written();
    }
    grower.join();
    progress.Finish();
    if (named && !named->SyncFolder())
        return fail(named->Error());
    if (gif && !single->Write(&GifWriter::Trailer, 1))
        return fail(single->PipeClosed() ? std::string() : single->Error());
    if (single && !single->Commit())
        return fail(single->Error());
    return 0;
}

} // namespace

int WriteFrames(const RenderOptions& options)
{
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe shows as EPIPE on the write instead
    interrupt::Catch();
    const bool encoded = options.Format == RenderFormat::Png || options.Format == RenderFormat::Gif;
    const int code = encoded ? RunEncoded(options) : RunStream(options);
    interrupt::Resume(); // after everything unfinished is dropped
    return code;
}
