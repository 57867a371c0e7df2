// SPDX-License-Identifier: MIT
// A lossless animated WebP of the glow, made with libwebp's animation encoder: every
// pixel exact, each frame after the first only what changed (the encoder finds it).
// The encoder keeps the frames until the end and then gives the whole file, so the
// frames go in one after another, on one thread.
#pragma once

#include "glow/flex.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

struct WebPAnimEncoder;
struct WebPConfig;
struct WebPPicture;

class WebpWriter {
public:
    // WebP stores a side in 14 bits.
    static constexpr std::int32_t SideMax = 16383;
    // The encoder's effort: its method (0-6) and, for lossless, its quality (0-100).
    // The default is the one measured smallest for its time on the glow (see
    // docs/performance.md).
    static constexpr int DefaultMethod = 1;
    static constexpr int DefaultQuality = 30;

    // For w × h frames, played `loops` times (0: for ever); grey when `palette` is null.
    WebpWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette, std::uint32_t loops,
               int method = DefaultMethod, int quality = DefaultQuality);
    ~WebpWriter();
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    bool Ready() const { return Encoder != nullptr; }
    // The next frame, shown from `start` milliseconds on: `pixels` are `box`'s
    // intensities, its rows one after another; outside it the frame is the one before.
    bool Frame(const Box& box, const std::uint8_t* pixels, std::int64_t start);
    // The whole file, the last frame shown until `end` milliseconds; valid as long as
    // the writer. Empty, with Error() set, when it cannot be made.
    std::span<const std::uint8_t> Finish(std::int64_t end);
    const std::string& Error() const { return Message; }

private:
    bool Fail(const char* what);

    std::int32_t Width, Height;
    std::array<std::uint32_t, 256> Argb{}; // each intensity's colour
    WebPAnimEncoder* Encoder = nullptr;
    WebPConfig* Config = nullptr;
    WebPPicture* Picture = nullptr;     // the frame before, brought up to date by each one
    const std::uint8_t* File = nullptr; // the assembled file, libwebp's
    std::size_t FileBytes = 0;
    std::string Message;
};
