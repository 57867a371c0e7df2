// SPDX-License-Identifier: MIT
// The full-page glow: the screen saver's loop (control/Saver.h), unchanged, over the
// page's viewport in device pixels. The page's script calls it once a display frame;
// the canvas holds the glow at one canvas pixel a glow pixel and the browser scales
// it to the screen, nearest neighbour, so a frame uploads only the glow's changed box.
#include "Canvas.h"
#include "Saver.h"
#include "platform/Gdi.h"

#include <emscripten.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace {

std::unique_ptr<Saver> Loop;
std::optional<Canvas> Picture;
std::string Complaint;

// clang-format off
// Where the canvas lies over the viewport, in device pixels: its top-left corner and
// the screen pixels a side of one of its pixels covers.
EM_JS(void, SaverPlace, (int left, int top, int scale), {
    nivraSaverPlace(left, top, scale);
});

EM_JS(void, SaverCount, (int glows), {
    document.getElementById("Glow").dataset.glows = glows;
});
// clang-format on

// The value of an option of the address: absent (null) keeps `fallback`.
bool Option(const char* text, const char* name, std::int64_t max, std::int64_t& value)
{
    if (!text)
        return true;
    const std::optional<std::int64_t> read = ReadCount(text, max);
    if (read)
        value = *read;
    else
        Complaint = std::string(name) + ": \"" + text + "\" is not a whole number from 0 to " + std::to_string(max);
    return read.has_value();
}

// The glow as the loop now lays it out, all of it uploaded.
void ShowWhole()
{
    const SaverLayout& place = Loop->Layout();
    Picture.emplace("Glow", place.GlowWidth, place.GlowHeight);
    SaverPlace(place.OffsetX, place.OffsetY, place.Scale);
    SaverCount(Loop->Glows());
    if (const FLClass* glow = Loop->Glow())
        glow->ColorBuf.CopyTo(&*Picture, 0, 0);
    Picture->Put();
}

} // namespace

// Starts the loop over a width × height viewport with the address's options (each
// null when absent); gives "" or what is wrong with them.
extern "C" EMSCRIPTEN_KEEPALIVE const char* WebSaverStart(int width, int height, const char* delay, const char* cycle,
                                                          const char* seed, const char* scale)
{
    SaverOptions options;
    std::int64_t seedValue = -1, scaleValue = 0;
    if (!Option(delay, "delay", MaxDelay, options.Delay) || !Option(cycle, "cycle", MaxCycle, options.Cycle)
        || !Option(seed, "seed", UINT32_MAX, seedValue) || !Option(scale, "scale", MaxScale, scaleValue))
        return Complaint.c_str();
    if (seed)
        options.Seed = static_cast<std::uint32_t>(seedValue);
    options.Scale = static_cast<std::int32_t>(scaleValue);
    Loop = std::make_unique<Saver>(options);
    Loop->Resize(width, height, SaverClock::now());
    ShowWhole();
    return "";
}

// The viewport took a new size: a new dark glow over it.
extern "C" EMSCRIPTEN_KEEPALIVE void WebSaverResize(int width, int height)
{
    if (!Loop)
        return;
    Loop->Resize(width, height, SaverClock::now());
    ShowWhole();
}

// Called once a display frame, `interval` milliseconds apart: the frame that falls due
// before the next display frame is made and uploaded now. A display frame early by a
// hair would otherwise wait a whole frame and halve the pace.
extern "C" EMSCRIPTEN_KEEPALIVE void WebSaverFrame(double interval)
{
    if (!Loop)
        return;
    const auto now = SaverClock::now();
    const auto half =
        std::chrono::duration_cast<SaverClock::duration>(std::chrono::duration<double, std::milli>(interval / 2));
    if (now + half < Loop->Due())
        return;
    const int glows = Loop->Glows();
    const SaverFrame frame = Loop->Step(now);
    if (Loop->Glows() != glows) { // a new glow, the whole of it dark
        ShowWhole();
        return;
    }
    const FLClass* glow = Loop->Glow();
    if (!glow || frame.Glow.Empty())
        return;
    const Box& b = frame.Glow;
    platform::BitBlt(&*Picture, b.Left, b.Top, b.Width(), b.Height(), glow->ColorBuf.DC, b.Left, b.Top);
    Picture->Put();
}
