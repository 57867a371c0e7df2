#include "Render.h"

#include "Interrupt.h"
#include "OutputFile.h"

#include "glow/flex.h"
#include "platform/Random.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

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
    explicit Progress(std::int32_t total)
        : Total(total), Shown(total > 8 && ::isatty(STDERR_FILENO))
    {
    }
    ~Progress() { Finish(); }

    void Update(std::int32_t done)
    {
        if (!Shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (done < Total && Drawn && now - Last < std::chrono::milliseconds(100))
            return;
        Last = now;
        Drawn = true;
        std::fprintf(stderr, "\rnivra-render: frame %d of %d", done, Total);
    }
    // Ends the line, so that whatever follows starts on a fresh one.
    void Finish()
    {
        if (Drawn)
            std::fputc('\n', stderr);
        Drawn = false;
    }

private:
    std::int32_t Total;
    bool Shown;
    bool Drawn = false;
    std::chrono::steady_clock::time_point Last;
};

// A finished frame as it is written, rows top-down: one output buffer for all frames.
class FrameWriter {
public:
    enum class Layout { Bgra, Rgb, Grey };

    FrameWriter(const RenderOptions& options, std::int32_t w, std::int32_t h)
        : Png(options.Format == RenderFormat::Png),
          Kind(options.Intensity ? Layout::Grey : Png ? Layout::Rgb : Layout::Bgra),
          Width(w), Height(h), Buffer(&Encoded)
    {
        const std::size_t bpp = Kind == Layout::Bgra ? 4 : Kind == Layout::Rgb ? 3 : 1;
        LineBytes = bpp * std::size_t(w);
        Pixels.reset(new (std::nothrow) std::uint8_t[LineBytes * std::size_t(h)]);
    }

    bool Ready() const { return Pixels != nullptr; }

    // The frame the glow holds now, into `out`; false with Error() set.
    bool Write(const FLClass& glow, OutputFile& out)
    {
        Pack(glow);
        if (!Png) {
            if (!out.Write(Pixels.get(), LineBytes * std::size_t(Height)))
                return Fail(out);
            return true;
        }
        const QImage image(Pixels.get(), Width, Height, static_cast<qsizetype>(LineBytes),
                           Kind == Layout::Grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        Buffer.open(QIODevice::WriteOnly | QIODevice::Truncate); // emptied, its storage kept
        QImageWriter encoder(&Buffer, "png");
        const bool encoded = encoder.write(image);
        Buffer.close();
        if (!encoded) {
            Message = "cannot encode a png: " + encoder.errorString().toStdString();
            return false;
        }
        if (!out.Write(Encoded.constData(), static_cast<std::size_t>(Encoded.size())))
            return Fail(out);
        return true;
    }

    const std::string& Error() const { return Message; }

private:
    void Pack(const FLClass& glow)
    {
        std::uint8_t* to = Pixels.get();
        for (std::int32_t y = 0; y < Height; ++y, to += LineBytes) {
            if (Kind == Layout::Grey) {
                std::memcpy(to, glow.Intensity.Row(y), LineBytes);
            } else if (Kind == Layout::Bgra) {
                std::memcpy(to, glow.ColorBuf.Row(y), LineBytes);
            } else {
                const std::uint8_t* from = glow.ColorBuf.Row(y);
                std::uint8_t* pixel = to;
                for (std::int32_t x = 0; x < Width; ++x, from += 4) {
                    *pixel++ = from[2];
                    *pixel++ = from[1];
                    *pixel++ = from[0];
                }
            }
        }
    }

    bool Fail(const OutputFile& out)
    {
        // A reader that has gone away needs no message.
        Message = out.PipeClosed() ? std::string() : out.Error();
        return false;
    }

    bool Png;
    Layout Kind;
    std::int32_t Width, Height;
    std::size_t LineBytes = 0;
    std::unique_ptr<std::uint8_t[]> Pixels;
    QByteArray Encoded;
    QBuffer Buffer;
    std::string Message;
};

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

    const std::string cannotAllocate = "cannot allocate a " + std::to_string(options.Width)
                                       + " × " + std::to_string(options.Height) + " glow";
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
    FrameWriter writer(options, glow.ColorBuf.Width, glow.ColorBuf.Height);
    if (!writer.Ready()) {
        Complain(cannotAllocate);
        return 1;
    }

    platform::RandSeed = options.Seed;
    TraceMode = options.Trace;
    Stopped = false;
    TargetDC = nullptr; // the trace run's copy after every ring goes nowhere

    const std::int32_t total = options.Trace ? 1 : options.Frames;
    Progress progress(total);
    const auto fail = [&](const std::string& message) {
        progress.Finish();
        if (!message.empty() && !interrupt::Caught())
            Complain(message);
        return 1;
    };
    for (std::int32_t n = 1; n <= total; ++n) {
        if (interrupt::Caught())
            return fail({});
        glow.Grow();
        if (interrupt::Caught()) // the frame was cut short: nothing of it is written
            return fail({});
        progress.Update(n);
        if (options.Numbered) {
            OutputFile file;
            if (const int code = OpenOutput(file, NumberedName(options.Out, n), why)) {
                fail(why);
                return code;
            }
            if (!writer.Write(glow, file))
                return fail(writer.Error());
            if (!file.Commit())
                return fail(file.Error());
        } else if (options.Format == RenderFormat::Raw || n == total) {
            if (!writer.Write(glow, *single))
                return fail(writer.Error());
        }
    }
    if (single && !single->Commit())
        return fail(single->Error());
    return 0;
}

} // namespace

int RenderGlow(const RenderOptions& options)
{
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe shows as EPIPE on the write instead
    interrupt::Catch();
    const int code = Run(options);
    interrupt::Resume(); // after everything unfinished is dropped
    return code;
}
