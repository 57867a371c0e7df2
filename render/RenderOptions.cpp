// SPDX-License-Identifier: MIT
#include "RenderOptions.h"

#include "Quote.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

namespace {

constexpr std::string_view Usage =
    R"(Usage: nivra-render [OPTION]...
Computes the frames of nivra's glow without a window and writes them out.

  --size W[xH]      size of the glow in pixels (default 252x252; W alone is a
                    square); the width is rounded down to a multiple of 4
  --frames N        how many frames to write, each one step further in the
                    same glow (default 1)
  --skip N          compute N frames first and write only the ones after them
                    (default 0)
  --seed S          the random seed before the first frame, 0 to 4294967295
                    (default 0: the window's first animation after it starts)
  --trace           one trace run instead of frames: the ring coverage picture
  --intensity       write the intensity field (grey) instead of the colours
  --format png|gif|raw|pam
                    the output format; without it, the one the --out name
                    ends in (.png, .gif, .raw, .pam; any other is refused),
                    and raw for standard output or a name without an ending
  --out PATH        raw, pam and gif: a file, or - for standard output (the
                    default); png: a file name; if it holds a frame number
                    (glow-%04d.png) each frame goes under its number, 1 for
                    the first one written; otherwise only the last frame is
                    written; %% is a lone %
  --fps N           gif: the frames a second, 1 to 100 (default 30); a GIF
                    counts in hundredths of a second, so each frame is shown
                    100/N of them rounded to the nearest, and at least 2
                    (browsers slow shorter ones down): 60 is shown at 50
  --jobs N          png and gif: encode up to N frames at once beside the
                    glow, 1 to 1024 (default: one for each processor the tool
                    may run on); the files are the same for every N
  --help            show this text and exit
  --version         show the version and exit

Raw output is the frames back to back, rows top-down, each pixel the 4 bytes
B, G, R, 255 (ffmpeg's bgra), or with --intensity 1 byte (ffmpeg's gray).
PAM output is the same frames, each with its own P7 header, pixels R, G, B,
255 (RGB_ALPHA) or with --intensity grey (GRAYSCALE): ffmpeg's pam_pipe.
PNG output is 8-bit indexed with the glow's 256 colours, or grey with
--intensity. GIF output is one animation of every frame that loops forever:
the glow's 256 colours (or 256 greys) are its colour table, so its pixels are
exact, and each frame after the first holds only the rectangle that changed.

A file is replaced only once the new one is complete; a link to a file is
refused. A device or a pipe is written in place.

Exit status: 0 when all is written, 1 when the output cannot be written or the
glow cannot be allocated, 2 for bad arguments or a terminal as the destination
(nothing is written then), 128 + the signal when interrupted.

Example, a ten-second video that starts with the glow full:
  nivra-render --skip 300 --frames 600 --format pam | ffmpeg -f pam_pipe -r 60 -i - -pix_fmt yuv420p glow.mp4

Example, a ten-second animated GIF of the glow once it is full:
  nivra-render --skip 300 --frames 300 --out glow.gif
)";

constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Uint32Max = std::numeric_limits<std::uint32_t>::max();
// The glow's colour picture is one buffer of at most 2^31 - 1 bytes, 4 a pixel.
constexpr std::uint64_t GlowPixelsMax = Int32Max / 4;
// libpng's limit on a side; larger images fail in the encoder, after all the work.
constexpr std::int64_t PngSideMax = 1'000'000;
// GIF stores a side in 16 bits.
constexpr std::int64_t GifSideMax = 65535;

// A number of plain decimal digits, too large ones saturated; nothing for anything
// else (signs, spaces, other characters).
std::optional<std::uint64_t> Number(std::string_view text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    std::uint64_t value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec == std::errc::result_out_of_range)
        return std::numeric_limits<std::uint64_t>::max();
    return value;
}

std::string Quoted(std::string_view text)
{
    return quote::Always(text);
}

// One frame number in a file name: "%", an optional "0", up to two width digits, "d".
struct NumberField {
    std::size_t Begin = 0, End = 0; // [Begin, End) in the name
    int Width = 0;
    bool Zeros = false;
};

struct NameScan {
    int Numbers = 0;
    bool Stray = false; // a "%" that starts neither a number nor "%%"
    NumberField Field;
};

NameScan ScanName(std::string_view name)
{
    NameScan scan;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%')
            continue;
        std::size_t j = i + 1;
        if (j < name.size() && name[j] == '%') {
            i = j;
            continue;
        }
        NumberField field;
        field.Begin = i;
        if (j < name.size() && name[j] == '0') {
            field.Zeros = true;
            ++j;
        }
        const std::size_t digits = j;
        while (j < name.size() && j - digits < 2 && name[j] >= '0' && name[j] <= '9')
            field.Width = field.Width * 10 + (name[j++] - '0');
        if (j < name.size() && name[j] == 'd') {
            field.End = j + 1;
            if (scan.Numbers++ == 0)
                scan.Field = field;
            i = j;
        } else {
            scan.Stray = true;
        }
    }
    return scan;
}

// The name with each "%%" made a lone "%".
std::string Unescaped(std::string_view part)
{
    std::string text;
    for (std::size_t i = 0; i < part.size(); ++i) {
        text += part[i];
        if (part[i] == '%' && i + 1 < part.size() && part[i + 1] == '%')
            ++i;
    }
    return text;
}

constexpr std::string_view Formats = "the formats are png, gif, raw and pam";

std::optional<RenderFormat> FormatNamed(std::string_view name)
{
    using enum RenderFormat;
    if (name == "png")
        return Png;
    if (name == "raw")
        return Raw;
    if (name == "pam")
        return Pam;
    if (name == "gif")
        return Gif;
    return std::nullopt;
}

// The ending of a file name's last part from its last dot on, "" when there is none
// (a dot that starts the part begins a hidden name; a dot that ends it, nothing).
std::string_view Ending(std::string_view path)
{
    const std::string_view last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size())
        return {};
    return last.substr(dot);
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// W or WxH into the options; the complaint otherwise.
std::string ParseSize(std::string_view text, RenderOptions& options)
{
    const std::size_t x = text.find('x');
    const std::optional<std::uint64_t> w = Number(text.substr(0, x));
    const std::optional<std::uint64_t> h = x == std::string_view::npos ? w : Number(text.substr(x + 1));
    if (!w || !h)
        return "--size: " + Quoted(text) + " is not W or WxH (252 or 320x200)";
    if (*w > Int32Max || *h > Int32Max)
        return "--size: " + Quoted(text) + " is too large";
    if (*w / 4 * 4 == 0)
        return "--size: width " + std::to_string(*w) + " rounds down to 0 (widths are multiples of 4)";
    if (*h < 1)
        return "--size: the height must be at least 1";
    if (*w / 4 * 4 * *h > GlowPixelsMax) // both below 2^31: the product fits
        return "--size: " + Quoted(text) + " is too large: a glow holds at most " + std::to_string(GlowPixelsMax)
               + " pixels";
    options.Width = static_cast<std::int32_t>(*w);
    options.Height = static_cast<std::int32_t>(*h);
    return {};
}

} // namespace

ParsedOptions ParseRenderOptions(std::span<const std::string_view> args)
{
    ParsedOptions parsed;
    RenderOptions& options = parsed.Options;
    bool formatGiven = false, fpsGiven = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!arg.starts_with("--") || arg == "--") {
            parsed.Error = "unexpected argument " + Quoted(arg);
            return parsed;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const bool inlineValue = equals != std::string_view::npos;

        const bool flag = name == "--trace" || name == "--intensity" || name == "--help" || name == "--version";
        const bool valued = name == "--size" || name == "--frames" || name == "--skip" || name == "--seed"
                            || name == "--format" || name == "--out" || name == "--fps" || name == "--jobs";
        if (!flag && !valued) {
            parsed.Error = "unknown option " + Quoted(name);
            return parsed;
        }
        if (flag) {
            if (inlineValue) {
                parsed.Error = std::string(name) + " takes no value";
                return parsed;
            }
            if (name == "--help" || name == "--version") {
                options.Help = name == "--help";
                options.Version = name == "--version";
                return parsed;
            }
            (name == "--trace" ? options.Trace : options.Intensity) = true;
            continue;
        }

        std::string_view value;
        if (inlineValue)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        if (value.empty()) {
            parsed.Error = std::string(name) + " needs a value";
            return parsed;
        }
        // "--out --trace" is a forgotten value, not a file named --trace.
        if (!inlineValue && value.starts_with("--")) {
            parsed.Error = std::string(name) + " needs a value, and " + Quoted(value) + " is an option";
            return parsed;
        }

        if (name == "--size") {
            parsed.Error = ParseSize(value, options);
        } else if (name == "--frames") {
            const std::optional<std::uint64_t> n = Number(value);
            if (n && *n >= 1 && *n <= Int32Max)
                options.Frames = static_cast<std::int32_t>(*n);
            else
                parsed.Error = "--frames: " + Quoted(value) + " is not a number from 1 to 2147483647";
        } else if (name == "--skip") {
            const std::optional<std::uint64_t> n = Number(value);
            if (n && *n <= Int32Max)
                options.Skip = static_cast<std::int32_t>(*n);
            else
                parsed.Error = "--skip: " + Quoted(value) + " is not a number from 0 to 2147483647";
        } else if (name == "--seed") {
            const std::optional<std::uint64_t> n = Number(value);
            if (n && *n <= Uint32Max)
                options.Seed = static_cast<std::uint32_t>(*n);
            else
                parsed.Error = "--seed: " + Quoted(value) + " is not a number from 0 to 4294967295";
        } else if (name == "--fps") {
            fpsGiven = true;
            const std::optional<std::uint64_t> n = Number(value);
            if (n && *n >= 1 && *n <= 100)
                options.Fps = static_cast<std::int32_t>(*n);
            else
                parsed.Error = "--fps: " + Quoted(value) + " is not a number from 1 to 100";
        } else if (name == "--jobs") {
            const std::optional<std::uint64_t> n = Number(value);
            if (n && *n >= 1 && *n <= 1024)
                options.Jobs = static_cast<std::int32_t>(*n);
            else
                parsed.Error = "--jobs: " + Quoted(value) + " is not a number from 1 to 1024";
        } else if (name == "--format") {
            formatGiven = true;
            if (const std::optional<RenderFormat> format = FormatNamed(Lower(value)))
                options.Format = *format;
            else
                parsed.Error = "--format: " + Quoted(value) + " is not a format; " + std::string(Formats);
        } else {
            options.Out = std::string(value);
        }
        if (!parsed.Error.empty())
            return parsed;
    }

    // Without --format the name's ending says it; one that names no format is refused
    // rather than filled with something else.
    const std::string_view ending = Ending(options.Out);
    if (!formatGiven && !ending.empty()) {
        const std::optional<RenderFormat> format = FormatNamed(Lower(ending.substr(1)));
        if (!format) {
            parsed.Error = "--out: " + Quoted(options.Out) + " ends in " + Quoted(ending) + ", which is not a format; "
                           + std::string(Formats) + " (.png, .gif, .raw, .pam or --format)";
            return parsed;
        }
        options.Format = *format;
    }

    const NameScan scan = ScanName(options.Out);
    if (options.Trace && options.Frames != 1) {
        parsed.Error = "--trace makes a single picture; it cannot go with --frames " + std::to_string(options.Frames);
    } else if (options.Trace && options.Skip != 0) {
        parsed.Error = "--trace makes a single picture; it cannot go with --skip " + std::to_string(options.Skip);
    } else if (options.Format == RenderFormat::Png && options.Out == "-") {
        parsed.Error = "png output needs a file name: give --out NAME.png";
    } else if (options.Format != RenderFormat::Png && scan.Numbers > 0) {
        parsed.Error = "--out: the frame number in " + Quoted(options.Out)
                       + " needs png output; raw, pam and gif frames go into one file";
    } else if (scan.Stray) {
        parsed.Error = "--out: " + Quoted(options.Out) + " has a '%' that is none of %d, %4d, %04d or %%";
    } else if (options.Format == RenderFormat::Png && scan.Numbers > 1) {
        parsed.Error = "--out: " + Quoted(options.Out) + " holds more than one frame number";
    } else if (options.Format == RenderFormat::Png
               && (options.Width / 4 * 4 > PngSideMax || options.Height > PngSideMax)) {
        parsed.Error = "--size: png frames are at most " + std::to_string(PngSideMax) + " pixels a side; "
                       + std::to_string(options.Width / 4 * 4) + "x" + std::to_string(options.Height)
                       + " needs --format raw";
    } else if (options.Format == RenderFormat::Gif
               && (options.Width / 4 * 4 > GifSideMax || options.Height > GifSideMax)) {
        parsed.Error = "--size: gif frames are at most " + std::to_string(GifSideMax) + " pixels a side; "
                       + std::to_string(options.Width / 4 * 4) + "x" + std::to_string(options.Height)
                       + " needs --format raw";
    } else if (fpsGiven && options.Format != RenderFormat::Gif) {
        parsed.Error = "--fps: only gif output has a frame rate";
    }
    options.Numbered = options.Format == RenderFormat::Png && scan.Numbers == 1;
    if (!options.Numbered)
        options.Out = Unescaped(options.Out);
    return parsed;
}

std::string NumberedName(std::string_view pattern, std::int64_t frame)
{
    const NumberField field = ScanName(pattern).Field;
    std::string digits = std::to_string(frame);
    if (digits.size() < std::size_t(field.Width))
        digits.insert(0, std::size_t(field.Width) - digits.size(), field.Zeros ? '0' : ' ');
    return Unescaped(pattern.substr(0, field.Begin)) + digits + Unescaped(pattern.substr(field.End));
}

std::string_view RenderUsage()
{
    return Usage;
}
