// SPDX-License-Identifier: MIT
// Fuzzes the raster buffer and the glow. The input is a little program: each step
// is one op byte followed by its arguments, and the steps set up a BMFast of any
// size and pixel width, write pixels, draw lines, spans and ellipses with any 32-bit
// arguments, copy the picture to a memory surface, and set up and grow glows.
// What must hold for every input: no undefined behaviour, no access outside a
// buffer, no leak, and every frame of every glow exactly the plain ring walk's
// (tests/support/ReferenceGrow.cpp): the same field and the same draws.
//
// Encoding (missing bytes read as 0):
//   argument  one byte k, then
//             k < 0x80  the value k − 64
//             k < 0xC0  a 16-bit signed value, two bytes little-endian
//             k < 0xF0  a 32-bit value, four bytes little-endian
//             else      Edges[k − 0xF0]: the ends of the 32-bit range and of the picture
//   ops       see Op below; sizes of glows and surfaces are single bytes.
#include "MemorySurface.h"
#include "ReferenceGrow.h"
#include "glow/flex.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"
#include "raster/FastBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// One buffer's storage stays below this; a larger set-up is skipped.
constexpr std::int64_t MaxBytes = std::int64_t{16} << 20;

// Ellipse takes a step (a square root) for every column up to where its slope passes
// one, inside the picture or not: radii of 2^31 − 1 take seconds, and a fuzzer wants
// thousands of inputs a second. Radii are cut to this, as large as the largest
// buffer here is wide; larger ones were run without a report.
constexpr std::int32_t MaxRadius = 1 << 12;

// Ops an input may run: bounds the time of one input at the largest buffers.
constexpr int MaxSteps = 64;

// Ops a program is made of; the op byte is taken modulo their count.
enum Op : std::uint8_t {
    Init,      // W, H, BytesPerPixel (skipped above MaxBytes)
    SetPixel8, // X, Y, Value
    SetPixel,  // X, Y, Color
    Line,      // X1, Y1, X2, Y2, Color
    HLine,     // X1, X2, Y, Value
    Outline,   // CX, CY, RX, RY, Color
    Filled,    // CX, CY, RX, RY, Color
    CopyTo,    // surface width byte, height byte, X, Y
    Done,      //
    GlowInit,  // W byte, H byte (each modulo 67)
    GlowGrow,  // flags byte, RandSeed as 4 bytes
    GlowAlone, // W byte, H byte, frames byte, RandSeed as 4 bytes
    OpCount
};

constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();

class Program {
public:
    Program(const std::uint8_t* data, std::size_t size) : At(data), End(data + size) {}

    bool Empty() const { return At == End; }
    std::uint8_t Byte() { return At < End ? *At++ : 0; }
    std::uint32_t Bytes(int count)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v |= std::uint32_t{Byte()} << (8 * i);
        return v;
    }

    std::int32_t Arg(const BMFast& bm)
    {
        const std::uint8_t k = Byte();
        if (k < 0x80)
            return k - 64;
        if (k < 0xC0)
            return static_cast<std::int16_t>(Bytes(2));
        if (k < 0xF0)
            return static_cast<std::int32_t>(Bytes(4));
        const std::int64_t w = bm.Width, h = bm.Height;
        const std::int64_t edges[16] = {
            Min, Min + 1, Max, Max - 1, Min / 2, Max / 2, -1, 0, w - 1, w, w + 1, h - 1, h, h + 1, -w, -h,
        };
        return static_cast<std::int32_t>(edges[k - 0xF0]);
    }

private:
    const std::uint8_t* At;
    const std::uint8_t* End;
};

std::int32_t Radius(std::int32_t r)
{
    return r > MaxRadius ? MaxRadius : r;
}

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A glow beside the plain walk's field it must equal after every frame.
struct Pair {
    FLClass Glow;
    BMFast Plain;

    void Init(std::int32_t w, std::int32_t h)
    {
        Glow.Init(w, h);
        Plain.Init(w, h, 1);
        Check(Glow.Intensity.Ready == Plain.Ready);
    }
    void Done()
    {
        Glow.Done();
        Plain.Done();
    }
};

// The glow as the window holds it: at most one, freed from inside the message pump.
Pair* Window = nullptr;

enum class Pump : std::uint8_t { Idle, Stop, Free };
Pump OnPump = Pump::Idle;

// Where the plain walk left the generator for the frame being grown.
std::uint32_t PlainSeed = 0;

// Every colour pixel is the palette entry of its intensity.
void CheckRendered(const FLClass& glow)
{
    const BMFast& in = glow.Intensity;
    const BMFast& out = glow.ColorBuf;
    Check(in.Width == out.Width && in.Height == out.Height);
    for (std::int32_t y = 0; y < in.Height; ++y)
        for (std::int32_t x = 0; x < in.Width; ++x) {
            const PaletteEntry& c = glow.Palette[in.Row(y)[x]];
            const std::uint8_t* pixel = out.Row(y) + 4 * x;
            Check(pixel[0] == c.Blue && pixel[1] == c.Green && pixel[2] == c.Red);
        }
}

// The frame just grown is the plain walk's: its field and its draws.
void CheckFrame(const Pair& pair)
{
    Check(platform::RandSeed == PlainSeed);
    if (!pair.Plain.Ready)
        return;
    for (std::int32_t y = 0; y < pair.Plain.Height; ++y)
        Check(std::memcmp(pair.Glow.Intensity.Row(y), pair.Plain.Row(y), static_cast<std::size_t>(pair.Plain.Width))
              == 0);
    CheckRendered(pair.Glow);
}

// One frame of each from the current seed; the plain walk goes first, so that a
// frame is checked even when the message pump frees the glow at its end.
void GrowFrame(Pair& pair)
{
    const std::uint32_t seed = platform::RandSeed;
    ReferenceGrow(pair.Plain, TraceMode, Stopped);
    PlainSeed = platform::RandSeed;
    platform::RandSeed = seed;
    pair.Glow.Grow();
}

void FreeGlow()
{
    Stopped = true;
    if (!Window)
        return;
    Window->Done();
    delete Window;
    Window = nullptr;
}

// The pump runs as the last thing a frame does: the frame is finished here.
void HandleMessages()
{
    if (Window)
        CheckFrame(*Window);
    if (OnPump == Pump::Stop)
        Stopped = true;
    else if (OnPump == Pump::Free)
        FreeGlow();
}

// flags: bit 0 TraceMode, bit 1 Stopped, bits 2–3 what the pump does, bits 4–5 one to
// four frames, bit 6 a surface as TargetDC.
void GrowGlow(Program& p)
{
    const std::uint8_t flags = p.Byte();
    platform::RandSeed = p.Bytes(4);
    if (!Window)
        return;
    TraceMode = (flags & 1) != 0;
    Stopped = (flags & 2) != 0;
    OnPump = static_cast<Pump>((flags >> 2 & 3) % 3);
    const int frames = 1 + (flags >> 4 & 3);
    platform::MemorySurface screen(Window->Glow.ColorBuf.Width, Window->Glow.ColorBuf.Height);
    TargetDC = flags & 0x40 ? &screen : nullptr;
    for (int i = 0; i < frames && Window; ++i) {
        GrowFrame(*Window);
        if (!Window)
            break;
        CheckFrame(*Window);
        if (!TraceMode)
            Window->Glow.ColorBuf.CopyTo(TargetDC, OriginX, OriginY);
    }
    TargetDC = nullptr;
    TraceMode = false;
    Stopped = false;
    OnPump = Pump::Idle;
}

// A glow of its own, apart from the window's, grown frame after frame from seeds
// that jump about.
void GrowAlone(Program& p)
{
    const std::int32_t w = p.Byte() % 67, h = p.Byte() % 67;
    const int frames = 1 + p.Byte() % 8;
    const std::uint32_t seed = p.Bytes(4);
    Pair pair;
    pair.Init(w, h);
    for (int i = 0; i < frames; ++i) {
        platform::RandSeed = seed + static_cast<std::uint32_t>(i);
        GrowFrame(pair);
        CheckFrame(pair);
    }
    pair.Done();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::SetMessagePump(HandleMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Program p(data, size);
    BMFast bm;
    for (int step = 0; step < MaxSteps && !p.Empty(); ++step) {
        const int op = p.Byte() % OpCount;
        switch (op) {
        case Init: {
            const std::int32_t w = p.Arg(bm), h = p.Arg(bm), bpp = p.Arg(bm);
            const bool empty = w / 4 <= 0 || h <= 0 || bpp <= 0; // Init allocates nothing
            if (empty || std::int64_t{w / 4 * 4} * h <= MaxBytes / bpp)
                bm.Init(w, h, bpp);
            break;
        }
        case SetPixel8: {
            const std::int32_t x = p.Arg(bm), y = p.Arg(bm), v = p.Arg(bm);
            bm.SetPixel8(x, y, v);
            break;
        }
        case SetPixel: {
            const std::int32_t x = p.Arg(bm), y = p.Arg(bm), c = p.Arg(bm);
            bm.SetPixel(x, y, c);
            break;
        }
        case Line: {
            const std::int32_t x1 = p.Arg(bm), y1 = p.Arg(bm), x2 = p.Arg(bm), y2 = p.Arg(bm);
            bm.Line(x1, y1, x2, y2, p.Arg(bm));
            break;
        }
        case HLine: {
            const std::int32_t x1 = p.Arg(bm), x2 = p.Arg(bm), y = p.Arg(bm);
            bm.HLine(x1, x2, y, p.Arg(bm));
            break;
        }
        case Outline:
        case Filled: {
            const std::int32_t cx = p.Arg(bm), cy = p.Arg(bm);
            const std::int32_t rx = Radius(p.Arg(bm)), ry = Radius(p.Arg(bm));
            bm.Ellipse(cx, cy, rx, ry, p.Arg(bm), op == Filled);
            break;
        }
        case CopyTo: {
            const std::int32_t w = p.Byte(), h = p.Byte(), x = p.Arg(bm), y = p.Arg(bm);
            platform::MemorySurface screen(w, h);
            bm.CopyTo(&screen, x, y);
            break;
        }
        case Done: bm.Done(); break;
        case GlowInit: {
            FreeGlow();
            Window = new Pair;
            const std::int32_t w = p.Byte() % 67, h = p.Byte() % 67;
            Window->Init(w, h);
            break;
        }
        case GlowGrow: GrowGlow(p); break;
        case GlowAlone: GrowAlone(p); break;
        default: break;
        }
    }
    FreeGlow();
    Stopped = false;
    return 0;
}
