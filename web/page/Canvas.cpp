// SPDX-License-Identifier: MIT
#include "Canvas.h"

#include <emscripten.h>

#include <cstddef>

// clang-format off
EM_JS(void, CanvasSize, (const char* id, int width, int height), {
    const canvas = document.getElementById(UTF8ToString(id));
    canvas.width = width;
    canvas.height = height;
});

// The picture's box (left, top, width, height) onto the canvas; the ImageData is a
// view of the module's memory, made afresh since that memory may have grown.
EM_JS(void, CanvasPut, (const char* id, const std::uint8_t* rgba, int width, int height, int left, int top,
                        int w, int h), {
    const canvas = document.getElementById(UTF8ToString(id));
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    canvas.getContext("2d").putImageData(new ImageData(pixels, width, height), 0, 0, left, top, w, h);
});

EM_JS(void, CanvasClear, (const char* id), {
    const canvas = document.getElementById(UTF8ToString(id));
    canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
});
// clang-format on

Canvas::Canvas(const char* id, std::int32_t width, std::int32_t height)
    : Id(id),
      W(width),
      H(height),
      Rgba(std::size_t(width) * std::size_t(height) * 4)
{
    // Setting a canvas's size also blanks it, even when the size is unchanged, so the page starts
    // out matching the empty Unput.
    CanvasSize(Id, W, H);
}

void Canvas::Receive(std::int32_t x, std::int32_t y, const platform::PixelBlock& block)
{
    // A block may hang over any edge. One 10 pixels wide at x = -3 is clipped to columns 0 to 7,
    // and each row is then read from its fourth pixel on.
    const Box box = Box{x, y, x + block.Width, y + block.Height}.ClippedTo(W, H);
    if (box.Empty())
        return;
    const std::int32_t bpp = block.BytesPerPixel;
    for (std::int32_t row = box.Top; row < box.Bottom; ++row) {
        const std::uint8_t* from = block.Row(row - y) + std::ptrdiff_t{box.Left - x} * bpp;
        std::uint8_t* to = Rgba.data() + (std::ptrdiff_t{row} * W + box.Left) * 4;
        for (std::int32_t n = box.Width(); n > 0; --n, from += bpp, to += 4) {
            // The source has blue first, the canvas red first. Alpha is set to opaque, and a
            // fourth source byte is skipped by the step of `bpp`.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 255;
        }
    }
    // Blocks received between two uploads gather in one box, so a single Put covers them.
    Unput = Unput.With(box);
    Holds = true;
}

void Canvas::Put()
{
    if (Unput.Empty())
        return;
    CanvasPut(Id, Rgba.data(), W, H, Unput.Left, Unput.Top, Unput.Width(), Unput.Height());
    Unput = {};
}

void Canvas::Clear()
{
    CanvasClear(Id);
    // Rgba keeps its old pixels; with the box emptied, a Put straight after this uploads nothing
    // and the canvas stays clear.
    Unput = {};
    Holds = false;
}
