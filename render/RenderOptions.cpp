// SPDX-License-Identifier: MIT
#include "RenderOptions.h"

#include "Quote.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

// --help before and after the options.
constexpr std::string_view UsageHead = R"(Usage: nivra-render [OPTION]...
Computes the frames of nivra's glow without a window and writes them out.

)";

// The 141 is 128 + 13, SIGPIPE's number.
constexpr std::string_view UsageTail = R"(
Raw output is the frames back to back, rows top-down, each pixel the 4 bytes
B, G, R, 255 (ffmpeg's bgra), or with --intensity 1 byte (ffmpeg's gray).
PAM output is the same frames, each with its own P7 header, pixels R, G, B,
255 (RGB_ALPHA) or with --intensity grey (GRAYSCALE): ffmpeg's pam_pipe.
PNG output is 8-bit indexed with the glow's 256 colours, or grey with
--intensity. GIF output is one animation of every frame, played --loop times:
the glow's 256 colours (or 256 greys) are its colour table, so its pixels are
exact, and each frame after the first holds only the rectangle that changed.

A file is replaced only once the new one is complete; a link to a file is
refused. A device, a pipe or standard output is written in place, as the
frames are made: any format goes to standard output when it is no terminal.

Exit status: 0 when all is written, 1 when the output cannot be written or the
glow cannot be allocated, 2 for bad arguments or a terminal as the destination
(nothing is written then), 128 + the signal when interrupted. When the reader
of a pipe goes away the run ends quietly, killed by SIGPIPE as the shell
expects (141), or with status 141 where SIGPIPE was ignored at the start.

Example, a ten-second video that starts with the glow full:
  nivra-render --skip 300 --frames 600 --format pam | ffmpeg -f pam_pipe -r 60 -i - -pix_fmt yuv420p glow.mp4

Example, a ten-second animated GIF of the glow once it is full:
  nivra-render --skip 300 --frames 300 --out glow.gif
)";

// Both limits are held in 64 bits, so that what Number() returns is compared with them before it
// is narrowed.
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Uint32Max = std::numeric_limits<std::uint32_t>::max();
// The glow's colour picture is one buffer of at most 2^31 - 1 bytes, 4 a pixel.
constexpr std::uint64_t GlowPixelsMax = Int32Max / 4;
// libpng's limit on a side; larger images fail in the encoder, after all the work.
constexpr std::int64_t PngSideMax = 1'000'000;
// GIF stores a side in 16 bits.
constexpr std::int64_t GifSideMax = 65535;
// GIF players show no frame for less than 2 hundredths of a second.
constexpr std::int32_t GifFpsMax = 50;

// A number of plain decimal digits, too large ones saturated; nothing for anything
// else (signs, spaces, other characters).
std::optional<std::uint64_t> Number(std::string_view text)
{
    // from_chars stops quietly at the first character that is no digit, so "12x" would read as 12;
    // the whole text is checked first.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    std::uint64_t value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves `value` untouched when the number does not fit, which would read as 0. The
    // largest value fails the callers' range checks instead.
    if (read.ec == std::errc::result_out_of_range)
        return std::numeric_limits<std::uint64_t>::max();
    return value;
}

// Quotes even a plain or empty value, so that its bounds show in a complaint.
std::string Quoted(std::string_view text)
{
    return quote::Always(text);
}

// One frame number in a file name: "%", an optional "0", up to two width digits, "d".
struct NumberField {
    // A name without a number keeps 0, 0 here, an empty range at its start. Width is at most 99.
    std::size_t Begin = 0, End = 0; // [Begin, End) in the name
    int Width = 0;
    bool Zeros = false;
};

// Field is the first number in the name, while Numbers counts them all, so that a name with two
// can be refused.
struct NameScan {
    int Numbers = 0;
    bool Stray = false; // a "%" that starts neither a number nor "%%"
    NumberField Field;
};

// Goes over the name once from the left. In "glow-%04d.png" the "%" is at 5, the "0" sets Zeros,
// the "4" gives Width 4 and the "d" at 8 makes End 9.
NameScan ScanName(std::string_view name)
{
    NameScan scan;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%')
            continue;
        std::size_t j = i + 1;
        if (j < name.size() && name[j] == '%') {
            // Lands on the second "%", which the loop then steps past: "%%d" is a lone "%" and a
            // letter, not a number.
            i = j;
            continue;
        }
        NumberField field;
        field.Begin = i;
        if (j < name.size() && name[j] == '0') {
            // The "0" is taken as the flag before any width is read, so "%0d" has Zeros set and
            // Width 0, which pads nothing.
            field.Zeros = true;
            ++j;
        }
        const std::size_t digits = j;
        // With a third digit the "d" is not where it must be: "%123d" stops at the "3" and counts
        // as stray.
        while (j < name.size() && j - digits < 2 && name[j] >= '0' && name[j] <= '9')
            field.Width = field.Width * 10 + (name[j++] - '0');
        if (j < name.size() && name[j] == 'd') {
            field.End = j + 1;
            if (scan.Numbers++ == 0)
                scan.Field = field;
            i = j;
        } else {
            // `i` stays on the "%", so what follows is scanned afresh: "%5%d" holds both a stray
            // "%" and a number.
            scan.Stray = true;
        }
    }
    return scan;
}

// The name with each "%%" made a lone "%".
std::string Unescaped(std::string_view part)
{
    // Works in pairs from the left, so "%%%%" becomes "%%". It must run only once over a name, or
    // a second pass would halve the signs again.
    std::string text;
    for (std::size_t i = 0; i < part.size(); ++i) {
        text += part[i];
        if (part[i] == '%' && i + 1 < part.size() && part[i + 1] == '%')
            ++i;
    }
    return text;
}

// The one list of formats, from which the parser, the complaints and the endings take their names,
// in this order. A side or rate limit of 0 means there is none, as Conflict and TooFast read it.
constexpr RenderFormatName FormatNames[] = {
    {RenderFormat::Png, "png", PngSideMax},
    {RenderFormat::Gif, "gif", GifSideMax, GifFpsMax},
    {RenderFormat::Raw, "raw"},
    {RenderFormat::Pam, "pam"},
};

// The names of the formats in `set`, "a, b and c", each behind `prefix`.
std::string Listed(FormatSet set, std::string_view prefix = {})
{
    // Collected first, since the word before the last name depends on how many there are: "png",
    // "png and gif", "png, gif and raw".
    std::vector<std::string> names;
    for (const RenderFormatName& format : FormatNames)
        if (set & FormatBit(format.Format))
            names.push_back(std::string(prefix) + std::string(format.Name));
    std::string text;
    for (std::size_t n = 0; n < names.size(); ++n)
        text += (n == 0 ? "" : n + 1 == names.size() ? " and " : ", ") + names[n];
    return text;
}

// The common end of ReadFormat's and FormatFromName's complaints.
std::string FormatsAre()
{
    return "the formats are " + Listed(AllFormats);
}

// ".png, .gif, .raw, .pam"
std::string Endings()
{
    std::string text;
    for (const RenderFormatName& format : FormatNames)
        text += (text.empty() ? "." : ", .") + std::string(format.Name);
    return text;
}

// Matches exactly; the callers lower the text first, so that PNG and .Png are found too.
std::optional<RenderFormat> FormatNamed(std::string_view name)
{
    for (const RenderFormatName& format : FormatNames)
        if (format.Name == name)
            return format.Format;
    return std::nullopt;
}

// The ending of a file name's last part from its last dot on, "" when there is none
// (a dot that starts the part begins a hidden name; a dot that ends it, nothing).
std::string_view Ending(std::string_view path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the last part.
    // Cutting here keeps a directory's dot out of it, so "out.d/glow" has no ending.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size())
        return {};
    return last.substr(dot);
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // tolower is undefined for a negative value, which a plain char from a non-ASCII name can
    // have; hence the cast to unsigned char.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// W or WxH into the options; the complaint otherwise.
std::string ReadSize(RenderOptions& options, std::string_view text)
{
    // Only the first "x" splits: "320x200" gives 320 and 200, while "1x2x3" leaves "2x3" as the
    // height, which Number refuses. Without an "x" the substr takes the whole text and the height
    // copies the width.
    const std::size_t x = text.find('x');
    const std::optional<std::uint64_t> w = Number(text.substr(0, x));
    const std::optional<std::uint64_t> h = x == std::string_view::npos ? w : Number(text.substr(x + 1));
    if (!w || !h)
        return "--size: " + Quoted(text) + " is not W or WxH (252 or 320x200)";
    if (*w > Int32Max || *h > Int32Max)
        return "--size: " + Quoted(text) + " is too large";
    // Integer division drops the remainder: 254 becomes 252, and 1 to 3 become 0, which is refused
    // here.
    if (*w / 4 * 4 == 0)
        return "--size: width " + std::to_string(*w) + " rounds down to 0 (widths are multiples of 4)";
    if (*h < 1)
        return "--size: the height must be at least 1";
    // A square of 23171 passes, as 23168 × 23171 = 536825728 is within the 536870911 pixels
    // allowed; one of 23172 makes 536941584 and is refused.
    if (*w / 4 * 4 * *h > GlowPixelsMax) // both below 2^31: the product fits
        return "--size: " + Quoted(text) + " is too large: a glow holds at most " + std::to_string(GlowPixelsMax)
               + " pixels";
    // The width is stored as given, not rounded; whoever needs the real one rounds it, as Conflict
    // does.
    options.Width = static_cast<std::int32_t>(*w);
    options.Height = static_cast<std::int32_t>(*h);
    return {};
}

// A format read here wins over the ending of the --out name, because ParseRenderOptions looks at
// the name only when --format was not given. As with the other readers, an empty string means
// success.
std::string ReadFormat(RenderOptions& options, std::string_view value)
{
    if (const std::optional<RenderFormat> format = FormatNamed(Lower(value))) {
        options.Format = *format;
        return {};
    }
    return "--format: " + Quoted(value) + " is not a format; " + FormatsAre();
}

// Makes a separate function for each flag, with the signature the table's Read expects. The value
// is ignored, since ReadValue has already refused one for an option without an Argument.
template <bool RenderOptions::*Field>
std::string Set(RenderOptions& options, std::string_view)
{
    options.*Field = true;
    return {};
}

// The cast narrows without a check. ReadNumber has compared n with the row's Min and Max before,
// so a row's Max must fit the field it names.
template <auto Field>
void Store(RenderOptions& options, std::uint64_t n)
{
    options.*Field = static_cast<std::remove_reference_t<decltype(options.*Field)>>(n);
}

constexpr FormatSet GifOnly = FormatBit(RenderFormat::Gif);

// Each row drives both the parsing and the help text, which lists the rows in this order. A row
// without Argument is a flag, handled by Read. One with Argument and Store takes a number between
// Min and Max; one with Argument but no Store passes its text to Read. A row with narrowed Formats
// also needs What, the words FormatRefusal ends its complaint with.
constexpr RenderOption Table[] = {
    {.Name = "--size",
     .Argument = "W[xH]",
     .Help = "size of the glow in pixels (default 252x252; W alone is a\n"
             "square); the width is rounded down to a multiple of 4",
     .Read = ReadSize},
    {.Name = "--frames",
     .Argument = "N",
     .Help = "how many frames to write, each one step further in the\n"
             "same glow (default 1)",
     .Min = 1,
     .Max = Int32Max,
     .Store = Store<&RenderOptions::Frames>},
    {.Name = "--skip",
     .Argument = "N",
     .Help = "compute N frames first and write only the ones after them\n"
             "(default 0)",
     .Max = Int32Max,
     .Store = Store<&RenderOptions::Skip>},
    {.Name = "--seed",
     .Argument = "S",
     .Help = "the random seed before the first frame, 0 to 4294967295\n"
             "(default 0: the window's first animation after it starts)",
     .Max = Uint32Max,
     .Store = Store<&RenderOptions::Seed>},
    {.Name = "--trace",
     .Help = "one trace run instead of frames: the ring coverage picture",
     .Read = Set<&RenderOptions::Trace>},
    {.Name = "--intensity",
     .Help = "write the intensity field (grey) instead of the colours",
     .Read = Set<&RenderOptions::Intensity>},
    {.Name = "--format",
     .Argument = "png|gif|raw|pam",
     .Help = "the output format; without it, the one the --out name\n"
             "ends in (.png, .gif, .raw, .pam; any other is refused),\n"
             "and raw for standard output or a name without an ending",
     .Read = ReadFormat},
    {.Name = "--out",
     .Argument = "PATH",
     .Help = "a file, or - for standard output (the default) when it is\n"
             "no terminal; a png name that holds a frame number\n"
             "(glow-%04d.png) writes each frame under its number, 1 for\n"
             "the first one written; any other png gets only the last\n"
             "frame; %% is a lone %",
     .Read =
         [](RenderOptions& options, std::string_view value) {
             // Kept with its "%" signs as typed; ParseRenderOptions scans and unescapes them once
             // the format is known.
             options.Out = std::string(value);
             return std::string();
         }},
    {.Name = "--fps",
     .Argument = "N",
     .Help = "gif: the frames a second, 1 to 50 (default 30), since GIF\n"
             "players show no frame for less than 2 hundredths of a\n"
             "second; a GIF counts in hundredths, so each frame is shown\n"
             "100/N of them rounded to the nearest",
     .Formats = GifOnly,
     .What = "a frame rate",
     .Min = 1,
     .Max = 100,
     .Store = Store<&RenderOptions::Fps>},
    {.Name = "--loop",
     .Argument = "N",
     .Help = "gif: the loop count, how many times the animation plays,\n"
             "1 to 65535, or 0 for ever (the default)",
     .Formats = GifOnly,
     .What = "a loop count",
     .Max = 65535,
     .Store = Store<&RenderOptions::Loop>},
    {.Name = "--jobs",
     .Argument = "N",
     .Help = "png and gif: encode up to N frames at once beside the\n"
             "glow, 1 to 1024, but never on more encoders than the\n"
             "processors the tool may run on (the default: one for\n"
             "each); the files are the same for every N; raw and pam\n"
             "frames are packed on the glow's own thread, so N changes\n"
             "nothing for them",
     .Min = 1,
     .Max = 1024,
     .Store = Store<&RenderOptions::Jobs>},
    {.Name = "--help", .Help = "show this text and exit", .Read = Set<&RenderOptions::Help>},
    {.Name = "--version", .Help = "show the version and exit", .Read = Set<&RenderOptions::Version>},
};

// Only the full name matches, with no abbreviations. The result points into Table, so two lookups
// of one name give the same pointer, and ParseRenderOptions relies on that to find --format among
// the options given.
const RenderOption* OptionNamed(std::string_view name)
{
    for (const RenderOption& option : Table)
        if (option.Name == name)
            return &option;
    return nullptr;
}

// A number option's value into the options; the complaint otherwise.
std::string ReadNumber(const RenderOption& option, RenderOptions& options, std::string_view value)
{
    // A number too long for 64 bits arrives saturated, above each row's Max, and gets the same
    // complaint as any other out of range. Nothing is stored until both checks pass.
    const std::optional<std::uint64_t> n = Number(value);
    if (!n || *n < option.Min || *n > option.Max)
        return std::string(option.Name) + ": " + Quoted(value) + " is not a number from " + std::to_string(option.Min)
               + " to " + std::to_string(option.Max);
    option.Store(options, *n);
    return {};
}

// The value of the option in args[i], inline or the next argument (then i moves on
// to it), into the options; the complaint otherwise.
std::string ReadValue(const RenderOption& option, std::span<const std::string_view> args, std::size_t& i,
                      RenderOptions& options)
{
    const std::string_view arg = args[i];
    // Only the first "=" separates, so "--out=a=b.raw" names the file "a=b.raw".
    const std::size_t equals = arg.find('=');
    // An inline value may itself begin with "--": "--out=--trace" does name a file --trace, while
    // the same text as a separate argument is taken for an option below.
    const bool inlineValue = equals != std::string_view::npos;
    const std::string name(option.Name);
    // A flag refuses any "=", even with nothing behind it, and never looks at the next argument.
    if (option.Argument.empty())
        return inlineValue ? name + " takes no value" : option.Read(options, {});
    std::string_view value;
    if (inlineValue)
        value = arg.substr(equals + 1);
    else if (i + 1 < args.size())
        value = args[++i];
    // Catches "--out=", "--out" as the last argument, and an empty argument after it alike.
    if (value.empty())
        return name + " needs a value";
    // "--out --trace" is a forgotten value, not a file named --trace.
    if (!inlineValue && value.starts_with("--"))
        return name + " needs a value, and " + Quoted(value) + " is an option";
    // A row with Store is a number and gets the range check; the others read their text
    // themselves.
    return option.Store ? ReadNumber(option, options, value) : option.Read(options, value);
}

// The complaint for an option given that the format does not take, or nothing.
std::string FormatRefusal(const std::vector<const RenderOption*>& given, RenderFormat format)
{
    // The options come in the order typed, so the complaint is about the first that does not fit.
    for (const RenderOption* option : given) {
        if (option->Formats & FormatBit(format))
            continue;
        // Subtracting 1 and masking clears the lowest set bit, so 0 is left when the set holds a
        // single format: 0100 & 0011 = 0, but 0110 & 0101 = 0100. It picks the verb: "only gif
        // output has a loop count".
        const bool one = (option->Formats & (option->Formats - 1)) == 0;
        return std::string(option->Name) + ": only " + Listed(option->Formats) + " output " + (one ? "has " : "have ")
               + std::string(option->What);
    }
    return {};
}

// Every argument into the options, up to --help or --version; the options given
// into `given`. The complaint, or nothing.
std::string ReadArguments(std::span<const std::string_view> args, RenderOptions& options,
                          std::vector<const RenderOption*>& given)
{
    // ReadValue moves `i` as well when it takes the next argument as a value, so that the loop
    // does not read it again as an option.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Single-dash options, bare words and "--" alone all end here; a file name goes only
        // behind --out.
        if (!arg.starts_with("--") || arg == "--")
            return "unexpected argument " + Quoted(arg);
        const std::string_view name = arg.substr(0, arg.find('='));
        const RenderOption* option = OptionNamed(name);
        if (!option)
            return "unknown option " + Quoted(name);
        std::string error = ReadValue(*option, args, i, options);
        // Reading stops at the first complaint, --help or --version, so "--help --bogus" shows the
        // help, while "--bogus --help" complains.
        if (!error.empty() || options.Help || options.Version)
            return error;
        // A repeated option is listed twice, and its last value stands.
        given.push_back(option);
    }
    return {};
}

// Without --format the name's ending says it; one that names no format is refused
// rather than filled with something else.
std::string FormatFromName(RenderOptions& options)
{
    // Names such as "-" or "glow" have no ending and leave the format as it was.
    const std::string_view ending = Ending(options.Out);
    if (ending.empty())
        return {};
    // The ending includes its dot, which the format names lack.
    const std::optional<RenderFormat> format = FormatNamed(Lower(ending.substr(1)));
    if (!format)
        return "--out: " + Quoted(options.Out) + " ends in " + Quoted(ending) + ", which is not a format; "
               + FormatsAre() + " (" + Endings() + " or --format)";
    options.Format = *format;
    return {};
}

const RenderFormatName& NameOf(RenderFormat format)
{
    // The result of the search is used unchecked, so each RenderFormat must have a row in
    // FormatNames; a new format needs one there first.
    return *std::find_if(std::begin(FormatNames), std::end(FormatNames),
                         [&](const RenderFormatName& f) { return f.Format == format; });
}

// The complaint for a frame rate the format's players cannot show, or nothing.
std::string TooFast(const RenderOptions& options)
{
    // The table lets --fps go up to 100, because the format may not be known while it is read. The
    // format's own limit is applied here, so 75 passes the table and is refused for gif.
    const RenderFormatName& format = NameOf(options.Format);
    if (format.FpsMax == 0 || options.Fps <= format.FpsMax)
        return {};
    const std::string name(format.Name);
    return "--fps: " + std::to_string(options.Fps) + " is more than " + name + " output can show: " + name
           + " players show at most " + std::to_string(format.FpsMax) + " frames a second";
}

// The complaint for options that cannot go together, or nothing.
std::string Conflict(const RenderOptions& options, const NameScan& scan)
{
    const bool png = options.Format == RenderFormat::Png;
    // Rounded as in ReadSize, since the sides that count are those of the real frame: for gif a
    // width of 65538 becomes 65536 and is refused, while 65535 becomes 65532 and passes.
    const std::int64_t w = options.Width / 4 * 4, h = options.Height;
    const RenderFormatName& format = NameOf(options.Format);
    // The values are compared, not whether the options were typed, so --trace with --frames 1 or
    // --skip 0 goes through.
    if (options.Trace && options.Frames != 1)
        return "--trace makes a single picture; it cannot go with --frames " + std::to_string(options.Frames);
    if (options.Trace && options.Skip != 0)
        return "--trace makes a single picture; it cannot go with --skip " + std::to_string(options.Skip);
    if (!format.Streams && options.Out == "-")
        return std::string(format.Name) + " output needs a file name: give --out NAME." + std::string(format.Name);
    // Comes before the check for a stray "%", so a gif name with a number in it is told about the
    // number first.
    if (!png && scan.Numbers > 0)
        return "--out: the frame number in " + Quoted(options.Out)
               + " needs png output; raw, pam and gif frames go into one file";
    // Holds for each format, numbered or not: a "%" meant literally must be doubled in the name.
    if (scan.Stray)
        return "--out: " + Quoted(options.Out) + " has a '%' that is none of %d, %4d, %04d or %%";
    if (png && scan.Numbers > 1)
        return "--out: " + Quoted(options.Out) + " holds more than one frame number";
    // A SideMax of 0 skips the check.
    if (format.SideMax && (w > format.SideMax || h > format.SideMax))
        return "--size: " + std::string(format.Name) + " frames are at most " + std::to_string(format.SideMax)
               + " pixels a side; " + std::to_string(w) + "x" + std::to_string(h) + " needs --format raw";
    return {};
}

} // namespace

// The view is of a table that lives as long as the program, so it can be kept.
std::span<const RenderFormatName> RenderFormatNames()
{
    return FormatNames;
}

std::span<const RenderOption> RenderOptionTable()
{
    return Table;
}

// Reads the arguments first, then settles the format, then checks the options against each other.
// Each later step depends on the format, and the first complaint stands, as a step runs only while
// Error is empty. The caller must look at Error, Help and Version before it uses the rest.
ParsedOptions ParseRenderOptions(std::span<const std::string_view> args)
{
    ParsedOptions parsed;
    RenderOptions& options = parsed.Options;
    std::vector<const RenderOption*> given;
    parsed.Error = ReadArguments(args, options, given);
    // Returns before the name is looked at: Out is still as typed and Numbered has not been worked
    // out.
    if (!parsed.Error.empty() || options.Help || options.Version)
        return parsed;
    // Asks whether --format was typed, since the value alone cannot tell a chosen format from the
    // default.
    if (std::find(given.begin(), given.end(), OptionNamed("--format")) == given.end())
        parsed.Error = FormatFromName(options);
    // Must come before Unescaped, which would turn "%%d" into "%d" and make a number of it.
    const NameScan scan = ScanName(options.Out);
    if (parsed.Error.empty())
        parsed.Error = Conflict(options, scan);
    if (parsed.Error.empty())
        parsed.Error = FormatRefusal(given, options.Format);
    if (parsed.Error.empty())
        parsed.Error = TooFast(options);
    // A numbered name stays a pattern, and NumberedName unescapes the parts around the number for
    // each frame. Any other name is made final here, so that "a%%b.png" becomes "a%b.png".
    options.Numbered = options.Format == RenderFormat::Png && scan.Numbers == 1;
    if (!options.Numbered)
        options.Out = Unescaped(options.Out);
    return parsed;
}

// Expects a pattern with one number, as Options.Numbered promises; in a name without one the empty
// field would put the digits at the front. "glow-%04d.png" with frame 7 gives "glow-0007.png".
std::string NumberedName(std::string_view pattern, std::int64_t frame)
{
    const NumberField field = ScanName(pattern).Field;
    std::string digits = std::to_string(frame);
    // The width is a minimum, so frame 12345 in "%04d" keeps all five digits. Without the "0" flag
    // the padding is spaces.
    if (digits.size() < std::size_t(field.Width))
        digits.insert(0, std::size_t(field.Width) - digits.size(), field.Zeros ? '0' : ' ');
    // The two sides are unescaped apart from each other, so offsets found in the pattern are still
    // right when it is cut.
    return Unescaped(pattern.substr(0, field.Begin)) + digits + Unescaped(pattern.substr(field.End));
}

std::string_view RenderUsage()
{
    // Built on the first call and kept, so the view returned stays valid until the program ends.
    static const std::string usage = [] {
        std::string text(UsageHead);
        // Each option's help starts in this column, on the line of its name if it fits.
        constexpr std::size_t Column = 20;
        for (const RenderOption& option : Table) {
            std::string line = "  ";
            line += option.Name;
            if (!option.Argument.empty())
                line.append(" ").append(option.Argument);
            // "  --size W[xH]" has 14 characters and is padded by 6. "  --format png|gif|raw|pam"
            // has 26, so its help goes on a new line with the full 20. As each line starts with
            // two spaces, a pad equal to Column can only mean that it did not fit, and a line that
            // fits keeps at least two spaces before its help.
            const std::size_t pad = line.size() < Column - 1 ? Column - line.size() : Column;
            if (pad == Column)
                line += '\n';
            line.append(pad, ' ');
            // Each line break inside a help text is followed by 20 spaces, so the table's texts
            // need no indentation of their own.
            for (const char c : option.Help)
                line.append(c == '\n' ? "\n" + std::string(Column, ' ') : std::string(1, c));
            text += line + "\n";
        }
        return text + std::string(UsageTail);
    }();
    return usage;
}
