// SPDX-License-Identifier: MIT
// A still: frame N of the glow that starts from seed S, the very picture the render
// tool writes last for the same seed, frame count and size. The page's script grows
// it a slice at a time, so that a long run leaves the page responsive.
#include "Canvas.h"
#include "Saver.h" // ReadCount
#include "glow/flex.h"
#include "platform/Random.h"

#include <emscripten.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What a canvas holds safely in every browser, and the module's memory with it.
constexpr std::int64_t MaxSide = 16384;
constexpr std::int64_t MaxPixels = 16'777'216;

FLClass Glow;
std::int64_t FramesLeft = 0;
std::string Complaint;

// W or WxH; false with the complaint set otherwise.
bool ReadSize(std::string_view text, std::int32_t& w, std::int32_t& h)
{
    const std::size_t x = text.find('x');
    const std::optional<std::int64_t> width = ReadCount(text.substr(0, x), MaxSide);
    const std::optional<std::int64_t> height =
        x == std::string_view::npos ? width : ReadCount(text.substr(x + 1), MaxSide);
    if (!width || !height || *width / 4 * 4 == 0 || *height == 0) {
        Complaint = "size: \"" + std::string(text) + "\" is not W or WxH, a width from 4 and a height from 1 to "
                    + std::to_string(MaxSide);
        return false;
    }
    if (*width / 4 * 4 * *height > MaxPixels) {
        Complaint = "size: \"" + std::string(text) + "\" is too large: a still holds at most "
                    + std::to_string(MaxPixels) + " pixels";
        return false;
    }
    w = static_cast<std::int32_t>(*width);
    h = static_cast<std::int32_t>(*height);
    return true;
}

} // namespace

// Sets up the glow of the address's seed, frame and size (size null: the window's);
// gives "" or what is wrong with them.
extern "C" EMSCRIPTEN_KEEPALIVE const char* WebStillStart(const char* seed, const char* frame, const char* size)
{
    const std::optional<std::int64_t> s = ReadCount(seed ? seed : "", UINT32_MAX);
    if (!s) {
        Complaint = "seed: \"" + std::string(seed ? seed : "") + "\" is not a whole number from 0 to 4294967295";
        return Complaint.c_str();
    }
    const std::optional<std::int64_t> n = ReadCount(frame ? frame : "", INT32_MAX);
    if (!n || *n == 0) {
        Complaint = "frame: \"" + std::string(frame ? frame : "") + "\" is not a whole number from 1 to 2147483647";
        return Complaint.c_str();
    }
    std::int32_t w = 252, h = 252;
    if (size && !ReadSize(size, w, h))
        return Complaint.c_str();
    Glow.Init(w, h);
    if (!Glow.ColorBuf.Ready || !Glow.Intensity.Ready) {
        Complaint = "cannot allocate a " + std::to_string(w) + " × " + std::to_string(h) + " glow";
        return Complaint.c_str();
    }
    platform::RandSeed = static_cast<std::uint32_t>(*s);
    Stopped = false;
    TraceMode = false;
    TargetDC = nullptr;
    FramesLeft = *n;
    return "";
}

// Grows frames for about `ms` milliseconds, at least one; gives how many are left.
extern "C" EMSCRIPTEN_KEEPALIVE double WebStillGrow(double ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
    while (FramesLeft > 0) {
        Glow.Grow();
        --FramesLeft;
        if (std::chrono::steady_clock::now() >= end)
            break;
    }
    return static_cast<double>(FramesLeft);
}

// Shows the last frame grown on the canvas.
extern "C" EMSCRIPTEN_KEEPALIVE void WebStillShow()
{
    Canvas picture("Glow", Glow.ColorBuf.Width, Glow.ColorBuf.Height);
    Glow.ColorBuf.CopyTo(&picture, 0, 0);
    picture.Put();
}
