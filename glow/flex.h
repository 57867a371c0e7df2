// FLClass: the glow. A field of intensities grows frame by frame outward from a
// bright seed disc over octagonal rings; Render maps it through a fire palette
// into a colour picture that the window shows.
#pragma once

#include "platform/Gdi.h"
#include "raster/FastBitmap.h"

#include <array>
#include <atomic>
#include <cstdint>

struct PaletteEntry {
    std::uint8_t Blue, Green, Red;
};

class FLClass {
public:
    // Sets up a dark glow of W (rounded down to a multiple of 4) × H pixels.
    void Init(std::int32_t W, std::int32_t H);
    void Done();
    // Entry n is the colour of intensity n: black, red, orange, yellow, white.
    void BuildPalette();
    // Maps every intensity through the palette into the colour picture.
    void Render();
    // One frame: seed disc, ring walk, Render, and now and then the message pump.
    // Nothing of the object is touched once the pump has run.
    void Grow();

    std::array<PaletteEntry, 256> Palette{};
    BMFast ColorBuf;  // 4 bytes a pixel, device-backed: B, G, R, 255
    BMFast Intensity; // 1 byte a pixel
    std::int32_t CenterX = 0;
    std::int32_t CenterY = 0;

private:
    void Walk(std::int32_t Count, std::int32_t Index, bool Skip);
    template <int Index> void WalkSide(std::int32_t Count);
    void Direction(std::int32_t Index);

    std::array<std::uint32_t, 256> Pixels{}; // the palette as stored colour pixels
    // Working state of one Grow: ring cursor (offsets from the centre), step, last read.
    std::int32_t px = 0, py = 0, dx = 0, dy = 0, r = 0;
};

// State shared by the glow, the animation and the window.
// Stopped may also be set by a signal handler (the render tool's interrupt), which may
// only write a lock-free atomic; reading it costs the walk nothing, once a ring.
inline std::atomic<bool> Stopped = false;
static_assert(std::atomic<bool>::is_always_lock_free);
inline bool TraceMode = false;
inline platform::HDC TargetDC = nullptr;
inline constexpr std::int32_t OriginX = 0;
inline constexpr std::int32_t OriginY = 0;
