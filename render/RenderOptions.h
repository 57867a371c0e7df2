// SPDX-License-Identifier: MIT
// The render tool's command line: what to compute and where to write it. Parsing is a
// plain function from the arguments to options or a one-line complaint, so the tool
// can report it and tests can check it without running anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class RenderFormat { Raw, Png, Pam, Gif };

// The formats by the names --format and a file's ending give them, in the order the
// messages list them.
struct RenderFormatName {
    RenderFormat Format;
    std::string_view Name;
    std::int64_t SideMax = 0; // the longest side its frames may have; 0: no limit
    std::int32_t FpsMax = 0;  // the most frames a second its players show; 0: no limit
    bool Streams = true;      // it may go to standard output, written as it is made
};
std::span<const RenderFormatName> RenderFormatNames();

// A set of formats, one bit a format.
using FormatSet = std::uint32_t;
constexpr FormatSet FormatBit(RenderFormat format)
{
    return FormatSet{1} << static_cast<unsigned>(format);
}
constexpr FormatSet AllFormats = ~FormatSet{0};

struct RenderOptions {
    std::int32_t Width = 252; // as requested; the glow rounds it down to a multiple of 4
    std::int32_t Height = 252;
    std::int32_t Frames = 1; // the frames to write
    std::int32_t Skip = 0;   // frames computed before them and not written
    std::uint32_t Seed = 0;
    bool Trace = false;
    bool Intensity = false;
    RenderFormat Format = RenderFormat::Raw;
    std::string Out = "-"; // "-" is standard output; the file's own name unless Numbered
    bool Numbered = false; // Out holds a frame number: one PNG a frame
    std::int32_t Jobs = 0; // PNG and GIF encoders side by side, at most one a usable processor; 0: that many
    std::int32_t Fps = 30; // GIF: the frames a second it is shown at
    std::int32_t Loop = 0; // GIF: the loop count, the times an animation plays; 0: for ever
    bool Help = false;
    bool Version = false;
};

// One option of the command line, as parsing and --help take it.
struct RenderOption {
    std::string_view Name = {};     // "--frames"
    std::string_view Argument = {}; // its value as --help names it ("N"); empty for a flag
    std::string_view Help = {};     // its lines of --help, one after another
    FormatSet Formats = AllFormats;
    std::string_view What = {}; // what only those formats have, for the complaint
    // A number: its range, and where it goes. Else Read takes the value (empty for a
    // flag) and gives the complaint, or nothing.
    std::uint64_t Min = 0, Max = 0;
    void (*Store)(RenderOptions&, std::uint64_t) = nullptr;
    std::string (*Read)(RenderOptions&, std::string_view) = nullptr;
};
// Every option, in the order --help lists them.
std::span<const RenderOption> RenderOptionTable();

struct ParsedOptions {
    RenderOptions Options;
    std::string Error; // empty when the arguments are good
};

// Parses the arguments after the program name. Stops at --help or --version. Sizes
// are checked here, once: past it the glow's byte counts fit in 64 bits, and PNG
// frames fit the PNG library's limits.
ParsedOptions ParseRenderOptions(std::span<const std::string_view> args);

// Out with its frame number replaced by `frame` (printf-style %d, %Nd or %0Nd; %% is
// a lone percent sign). Out must have passed ParseRenderOptions.
std::string NumberedName(std::string_view pattern, std::int64_t frame);

// The text of --help.
std::string_view RenderUsage();
