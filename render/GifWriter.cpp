// SPDX-License-Identifier: MIT
#include "GifWriter.h"

#include <gif_lib.h>

#include <cassert>
#include <new>

// giflib writes through this into a growing buffer.
struct GifWriter::Sink {
    std::vector<std::uint8_t>* Out;
    bool Failed = false;

    static int Write(GifFileType* gif, const GifByteType* bytes, int count)
    {
        Sink& sink = *static_cast<Sink*>(gif->UserData);
        try {
            sink.Out->insert(sink.Out->end(), bytes, bytes + count);
        } catch (const std::bad_alloc&) {
            sink.Failed = true;
            return 0;
        }
        return count;
    }
};

namespace {

// A GIF file on `sink` up to its screen and colour table, which every frame needs
// before it: giflib takes the colours' count from there.
GifFileType* Open(void* sink, int (*write)(GifFileType*, const GifByteType*, int), std::int32_t w, std::int32_t h,
                  const ColorMapObject* colours, int& error)
{
    GifFileType* gif = EGifOpen(sink, write, &error);
    if (!gif)
        return nullptr;
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, w, h, 8, 0, colours) == GIF_ERROR) {
        error = gif->Error;
        EGifCloseFile(gif, nullptr);
        return nullptr;
    }
    return gif;
}

} // namespace

GifWriter::GifWriter(std::int32_t w, std::int32_t h, const std::array<PaletteEntry, 256>* palette) : Width(w), Height(h)
{
    Colours = GifMakeMapObject(256, nullptr);
    if (!Colours)
        return;
    for (int n = 0; n < 256; ++n) {
        GifColorType& c = Colours->Colors[n];
        if (palette) {
            c.Red = (*palette)[std::size_t(n)].Red;
            c.Green = (*palette)[std::size_t(n)].Green;
            c.Blue = (*palette)[std::size_t(n)].Blue;
        } else {
            c.Red = c.Green = c.Blue = GifByteType(n);
        }
    }
}

GifWriter::~GifWriter()
{
    GifFreeMapObject(Colours);
}

bool GifWriter::Fail(int code)
{
    const char* why = GifErrorString(code);
    Message = std::string("cannot encode a gif: ") + (why ? why : "unknown error");
    return false;
}

bool GifWriter::Head(int loops, std::vector<std::uint8_t>& out)
{
    assert(loops >= 0 && loops <= 65535);
    out.clear();
    Sink sink{&out};
    int error = 0;
    GifFileType* gif = Open(&sink, Sink::Write, Width, Height, Colours, error);
    if (!gif)
        return Fail(error);
    // The application extension that browsers and players read as the loop count.
    const GifByteType loop[3] = {1, GifByteType(loops & 0xff), GifByteType(loops >> 8)}; // sub-block 1: the count
    const bool written = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR
                         && EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR
                         && EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR
                         && EGifPutExtensionTrailer(gif) != GIF_ERROR;
    error = gif->Error;
    const std::size_t end = out.size();
    EGifCloseFile(gif, nullptr); // its trailer is dropped: the frames come first
    out.resize(end);
    return written && !sink.Failed ? true : Fail(sink.Failed ? E_GIF_ERR_NOT_ENOUGH_MEM : error);
}

bool GifWriter::Frame(const Box& box, std::span<const std::uint8_t> pixels, int delay, std::vector<std::uint8_t>& out)
{
    assert(!box.Empty() && pixels.size() == std::size_t(box.Width()) * std::size_t(box.Height()));
    out.clear();
    Sink sink{&out};
    int error = 0;
    GifFileType* gif = Open(&sink, Sink::Write, Width, Height, Colours, error);
    if (!gif)
        return Fail(error);
    const std::size_t start = out.size(); // the frame's own bytes begin here
    // Graphic control: left in place (disposal 1), no transparent colour, the delay.
    const GifByteType control[4] = {1 << 2, GifByteType(delay & 0xff), GifByteType(delay >> 8), 0};
    bool written = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR
                   && EGifPutImageDesc(gif, box.Left, box.Top, box.Width(), box.Height(), false, nullptr) != GIF_ERROR;
    const std::size_t w = std::size_t(box.Width());
    for (std::int32_t y = 0; written && y < box.Height(); ++y) // giflib's lines are not const, but only read
        written = EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data() + std::size_t(y) * w), int(w)) != GIF_ERROR;
    error = gif->Error;
    const std::size_t end = out.size();
    EGifCloseFile(gif, nullptr);
    if (!written || sink.Failed)
        return Fail(sink.Failed ? E_GIF_ERR_NOT_ENOUGH_MEM : error);
    out.erase(out.begin() + std::ptrdiff_t(end), out.end());
    out.erase(out.begin(), out.begin() + std::ptrdiff_t(start));
    return true;
}
