// SPDX-License-Identifier: MIT
#include "WebpWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cassert>
#include <climits>
#include <cstring>
#include <new>

// Builds a lossless animated WebP in memory from 8-bit intensities. The constructor makes a colour
// table and one frame-sized picture; Frame paints its box into that picture and hands the whole of
// it to libwebp's encoder, and Finish assembles the file. Pixels outside a box stay from earlier
// calls, so frames must come in order with none left out. Frame and Finish use the encoder
// unchecked, so Ready must hold first.
WebpWriter::WebpWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette,
                       std::uint32_t loops, int method, int quality)
    : Width(w),
      Height(h)
{
    for (std::size_t n = 0; n < Argb.size(); ++n) {
        const PaletteEntry grey{std::uint8_t(n), std::uint8_t(n), std::uint8_t(n)};
        const PaletteEntry& c = palette ? (*palette)[n] : grey;
        // Opaque ARGB: red 1, green 2, blue 3 gives 0xff010203; without a palette, intensity 128
        // gives 0xff808080.
        Argb[n] = 0xff000000u | std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue;
    }
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        return;
    options.anim_params.loop_count = int(loops);
    options.anim_params.bgcolor = 0xff000000u; // the glow's black
    options.allow_mixed = 0;                   // lossless only
    Config = new (std::nothrow) WebPConfig;
    Picture = new (std::nothrow) WebPPicture;
    if (!Config || !Picture || !WebPConfigInit(Config) || !WebPPictureInit(Picture))
        return;
    Config->lossless = 1;
    Config->exact = 1;
    Config->method = method;
    Config->quality = float(quality);
    Picture->width = w;
    Picture->height = h;
    Picture->use_argb = 1;
    // A large frame takes the encoder a while: it gives up as soon as the run is stopped.
    Picture->progress_hook = [](int, const WebPPicture*) { return Stopped ? 0 : 1; };
    if (!WebPValidateConfig(Config) || !WebPPictureAlloc(Picture))
        return;
    // Made last, so a non-null Encoder, which Ready tests, means every step before it succeeded.
    Encoder = WebPAnimEncoderNew(w, h, &options);
}

WebpWriter::~WebpWriter()
{
    if (Encoder)
        WebPAnimEncoderDelete(Encoder);
    WebPFree(const_cast<std::uint8_t*>(File)); // libwebp's own, given back as it frees it
    if (Picture)
        WebPPictureFree(Picture);
    delete Picture;
    delete Config;
}

// Prefers libwebp's own message; `what` stands in when there is no encoder or its message is
// empty.
bool WebpWriter::Fail(const char* what)
{
    const char* why = Encoder ? WebPAnimEncoderGetError(Encoder) : nullptr;
    Message = std::string("cannot encode a webp: ") + (why && *why ? why : what);
    return false;
}

bool WebpWriter::Frame(const Box& box, const std::uint8_t* pixels, std::int64_t start)
{
    assert(!box.Empty() && box.Left >= 0 && box.Top >= 0 && box.Right <= Width && box.Bottom <= Height);
    if (start > INT_MAX)
        return Fail("an animation lasts at most 2147483647 ms");
    const std::size_t w = std::size_t(box.Width());
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        // Rows are packed in `pixels` but argb_stride apart in the picture. With Left 8, Right 12
        // and Top 4, row 5 is read from offset 4 and written from 5 * argb_stride + 8.
        std::uint32_t* to = Picture->argb + std::size_t(y) * std::size_t(Picture->argb_stride) + std::size_t(box.Left);
        const std::uint8_t* from = pixels + std::size_t(y - box.Top) * w;
        for (std::size_t x = 0; x < w; ++x)
            to[x] = Argb[from[x]];
    }
    if (!WebPAnimEncoderAdd(Encoder, Picture, int(start), Config))
        return Fail("out of memory");
    return true;
}

std::span<const std::uint8_t> WebpWriter::Finish(std::int64_t end)
{
    if (end > INT_MAX) {
        Fail("an animation lasts at most 2147483647 ms");
        return {};
    }
    WebPData data;
    WebPDataInit(&data);
    // The null picture ends the timeline at `end`, which gives the last frame its duration, so it
    // goes in before assembling.
    if (!WebPAnimEncoderAdd(Encoder, nullptr, int(end), nullptr) || !WebPAnimEncoderAssemble(Encoder, &data)) {
        Fail("out of memory");
        return {};
    }
    // Kept as libwebp made it: a copy would need the file's size in memory once more.
    File = data.bytes;
    FileBytes = data.size;
    return {File, FileBytes};
}
