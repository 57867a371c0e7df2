// SPDX-License-Identifier: MIT
// A <canvas> of the page as a device the glow copies into: each block it receives is
// kept, as the browser's RGBA, in a picture of the canvas's size, and Put uploads
// only the box that changed since the last upload, with putImageData. The browser
// keeps what a canvas shows, so the rest stays on screen as it was.
#pragma once

#include "glow/flex.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <vector>

class Canvas final : public platform::DeviceContext {
public:
    // The canvas of that element id, `width` × `height` device pixels, cleared.
    Canvas(const char* id, std::int32_t width, std::int32_t height);

    void Receive(std::int32_t x, std::int32_t y, const platform::PixelBlock& block) override;
    // Uploads what changed since the last upload; nothing when nothing did.
    void Put();
    // Clears the canvas to transparent, which shows the page behind it.
    void Clear();
    // True once it received a picture, until the next Clear.
    bool HoldsPicture() const { return Holds; }

    std::int32_t Width() const { return W; }
    std::int32_t Height() const { return H; }

private:
    const char* Id;
    std::int32_t W, H;
    std::vector<std::uint8_t> Rgba; // top-down, 4 bytes a pixel: red, green, blue, 255
    Box Unput;
    bool Holds = false;
};
