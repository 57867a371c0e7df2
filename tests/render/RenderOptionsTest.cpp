// SPDX-License-Identifier: MIT
#include "RenderOptions.h"

#include "BadArguments.h"
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The fields a user can set, in one comparable record.
struct Chosen {
    // The defaults are what parsing no arguments must give, as the first good case checks. An
    // expected record therefore names only the fields its arguments change, and a field left out
    // is still compared.
    std::int32_t Width = 252, Height = 252, Frames = 1, Skip = 0;
    std::uint32_t Seed = 0;
    bool Trace = false, Intensity = false;
    RenderFormat Format = RenderFormat::Raw;
    // "-" stands for standard output.
    std::string Out = "-";
    // Set when Out is still a pattern for NumberedName rather than a finished file name.
    bool Numbered = false;
    std::int32_t Jobs = 0, Fps = 30, Loop = 0;
    // Compares every member, so a field added here is compared at once, but Of has to fill it and
    // operator<< has to print it.
    bool operator==(const Chosen&) const = default;
};

// The values are matched to Chosen's fields by position, so both must keep the same order: two
// neighbours of one type, such as Frames and Skip, could be swapped without a compiler error. Help
// and Version are left out and have their own test.
Chosen Of(const RenderOptions& o)
{
    return {o.Width,  o.Height, o.Frames,   o.Skip, o.Seed, o.Trace, o.Intensity,
            o.Format, o.Out,    o.Numbered, o.Jobs, o.Fps,  o.Loop};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Chosen. Without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Chosen& c)
{
    // Flags appear only when set, and a format that is none of the three named ones prints as raw.
    // The quotes round Out make an empty name or a stray space visible.
    return os << c.Width << "x" << c.Height << " frames " << c.Frames << " skip " << c.Skip << " seed " << c.Seed
              << (c.Trace ? " trace" : "") << (c.Intensity ? " intensity" : "")
              << (c.Format == RenderFormat::Png   ? " png"
                  : c.Format == RenderFormat::Pam ? " pam"
                  : c.Format == RenderFormat::Gif ? " gif"
                                                  : " raw")
              << " out '" << c.Out << "'" << (c.Numbered ? " numbered" : "") << " jobs " << c.Jobs << " fps " << c.Fps
              << " loop " << c.Loop;
}

} // namespace

// Each row's arguments must parse without a complaint and give exactly the expected record, so an
// option that also changes some unrelated field fails too.
TEST(RenderOptions, GoodArgumentsSetWhatTheySay)
{
    using enum RenderFormat;
    // The views point at string literals, which live for the whole program, so the rows may keep
    // them without copies.
    struct Case {
        std::vector<std::string_view> args;
        Chosen chosen;
    };
    // Several rows sit on limits. 23170 squared is 536848900, just under the 536870911 pixels of
    // the widest row, while 23171 squared would be 536895241 and pass it. 4294967295 is the
    // largest 32-bit seed. With both --skip and --frames at 2147483647 their sum, 4294967294, no
    // longer fits a signed 32-bit number. In "%%%%d.raw" the two pairs become two percent signs
    // and the d is plain text, so that name is not numbered.
    const Case cases[] = {
        {{}, {}},
        // The size as requested: the glow itself rounds the width down.
        {{"--size", "253"}, {.Width = 253, .Height = 253}},
        {{"--size=320x200"}, {.Width = 320, .Height = 200}},
        {{"--size", "4x1"}, {.Width = 4, .Height = 1}},
        // The largest glow, and the widest and the highest PNG.
        {{"--size", "23170"}, {.Width = 23170, .Height = 23170}},
        {{"--size", "536870911x1"}, {.Width = 536870911, .Height = 1}},
        {{"--size", "4x134217727"}, {.Width = 4, .Height = 134217727}},
        {{"--size", "1000003x1", "--out", "wide.png"},
         {.Width = 1000003, .Height = 1, .Format = Png, .Out = "wide.png"}},
        {{"--size", "4x1000000", "--out", "high.png"},
         {.Width = 4, .Height = 1000000, .Format = Png, .Out = "high.png"}},
        {{"--frames", "600", "--seed", "4294967295"}, {.Frames = 600, .Seed = 4294967295u}},
        {{"--frames=2147483647", "--seed=0"}, {.Frames = 2147483647}},
        {{"--seed", "1", "--seed", "007"}, {.Seed = 7}}, // the last one counts
        {{"--trace", "--frames", "1", "--intensity"}, {.Trace = true, .Intensity = true}},
        {{"--skip", "300", "--frames", "600"}, {.Frames = 600, .Skip = 300}},
        {{"--skip=2147483647", "--frames=2147483647"}, {.Frames = 2147483647, .Skip = 2147483647}},
        {{"--trace", "--skip", "0"}, {.Trace = true}},
        // The format follows the name's ending unless it is given; raw without one.
        {{"--out", "-"}, {}},
        {{"--out", "glow.raw"}, {.Out = "glow.raw"}},
        {{"--out", "still.png"}, {.Format = Png, .Out = "still.png"}},
        {{"--out", "STILL.PNG"}, {.Format = Png, .Out = "STILL.PNG"}},
        {{"--out", "glow.pam"}, {.Format = Pam, .Out = "glow.pam"}},
        {{"--out", "out.png/Glow.Pam"}, {.Format = Pam, .Out = "out.png/Glow.Pam"}},
        {{"--out", "png"}, {.Out = "png"}},
        {{"--out", "/dev/null"}, {.Out = "/dev/null"}},
        {{"--out", "frames.d/glow"}, {.Out = "frames.d/glow"}},
        {{"--out", ".gif"}, {.Out = ".gif"}}, // a hidden name, no ending
        {{"--out", "glow."}, {.Out = "glow."}},
        {{"--out", "still.png", "--format", "raw"}, {.Out = "still.png"}},
        {{"--format=png", "--out", "still.img"}, {.Format = Png, .Out = "still.img"}},
        // Given in any case, as the endings are read.
        {{"--format=PNG", "--out", "still.img"}, {.Format = Png, .Out = "still.img"}},
        {{"--format", "Pam"}, {.Format = Pam}},
        {{"--format", "rAW", "--out", "x.png"}, {.Out = "x.png"}},
        {{"--out", "glow.gif", "--format", "pam"}, {.Format = Pam, .Out = "glow.gif"}},
        // One animated GIF, into a file or down a pipe; its rate and the encoders.
        {{"--out", "glow.gif"}, {.Format = Gif, .Out = "glow.gif"}},
        {{"--out", "Glow.GIF", "--fps", "50"}, {.Format = Gif, .Out = "Glow.GIF", .Fps = 50}},
        {{"--format", "gif", "--fps=1"}, {.Format = Gif, .Fps = 1}},
        {{"--format", "gif", "--out", "glow.png", "--fps", "24"}, {.Format = Gif, .Out = "glow.png", .Fps = 24}},
        // The loop count: 0 for ever, as when it is not given.
        {{"--out", "g.gif", "--loop", "3"}, {.Format = Gif, .Out = "g.gif", .Loop = 3}},
        {{"--format=gif", "--loop=0"}, {.Format = Gif}},
        {{"--format", "gif", "--loop", "65535"}, {.Format = Gif, .Loop = 65535}},
        // A lone PNG goes to standard output like any other format.
        {{"--format", "png"}, {.Format = Png}},
        {{"--format", "png", "--out", "-", "--intensity"}, {.Intensity = true, .Format = Png}},
        {{"--out", "100%%.gif"}, {.Format = Gif, .Out = "100%.gif"}},
        {{"--out", "glow-%d.png", "--jobs", "1"}, {.Format = Png, .Out = "glow-%d.png", .Numbered = true, .Jobs = 1}},
        {{"--jobs=1024", "--out", "g.gif"}, {.Format = Gif, .Out = "g.gif", .Jobs = 1024}},
        {{"--jobs", "8"}, {.Jobs = 8}}, // raw and pam take it and need none
        {{"--size", "65535x8192", "--out", "wide.gif"},
         {.Width = 65535, .Height = 8192, .Format = Gif, .Out = "wide.gif"}},
        {{"--size", "4x65535", "--out", "high.gif"}, {.Width = 4, .Height = 65535, .Format = Gif, .Out = "high.gif"}},
        {{"--format", "pam"}, {.Format = Pam}},
        // A frame number makes one PNG a frame; "%%" is a lone percent sign in every
        // name, so Out is the file's own name unless it holds a number.
        {{"--out", "glow-%04d.png"}, {.Format = Png, .Out = "glow-%04d.png", .Numbered = true}},
        {{"--out", "out/%d.png"}, {.Format = Png, .Out = "out/%d.png", .Numbered = true}},
        {{"--out", "100%%-%d.png"}, {.Format = Png, .Out = "100%%-%d.png", .Numbered = true}},
        {{"--out", "100%%.png"}, {.Format = Png, .Out = "100%.png"}},
        {{"--out", "100%%.raw"}, {.Out = "100%.raw"}},
        {{"--out", "%%%%d.raw"}, {.Out = "%%d.raw"}},
        {{"--out", "-frames"}, {.Out = "-frames"}},
        // A name that looks like an option only when it is plainly meant.
        {{"--out=--trace"}, {.Out = "--trace"}},
    };
    for (const Case& c : cases) {
        // Parsing starts afresh for every row, so no option carries over from one to the next.
        const ParsedOptions parsed = ParseRenderOptions(c.args);
        // An empty Error means success. The check does not stop the test, so one run shows every
        // failing row, each with its command line.
        EXPECT_EQ(parsed.Error, "") << Joined(c.args);
        EXPECT_EQ(Of(parsed.Options), c.chosen) << Joined(c.args);
    }
}

// The rows come from a shared table. Each gives arguments to refuse and a piece of text the
// complaint must contain, so the rest of the wording can change without touching the test.
TEST(RenderOptions, BadArgumentsGetAComplaintNamingTheProblem)
{
    for (const BadArguments& c : BadArgumentTable) {
        const std::string error = ParseRenderOptions(c.Args).Error;
        // Arguments wrongly accepted leave Error empty, and a search for the expected text then
        // finds nothing, so that fails here as well.
        EXPECT_NE(error.find(c.Names), std::string::npos) << Joined(c.Args) << ": got \"" << error << "\"";
        // A complaint has to stay on a single line, whatever the arguments were.
        EXPECT_EQ(error.find('\n'), std::string::npos) << Joined(c.Args);
    }
}

// Parsing goes from left to right and ends at --help or --version. What comes later is not even
// looked at, so "--help --bogus" is fine, while in "--bogus --help" the unknown option is met
// first and reported, with Help left false.
TEST(RenderOptions, HelpAndVersionStopTheParsing)
{
    struct Case {
        std::vector<std::string_view> args;
        bool help, version;
        // The complete message, compared for equality, unlike the fragments of the bad-argument
        // table. Empty where the arguments are accepted.
        std::string_view error;
    };
    const Case cases[] = {
        {{"--help"}, true, false, ""},
        {{"--version"}, false, true, ""},
        {{"--frames", "3", "--help", "--bogus"}, true, false, ""},
        {{"--version", "--trace", "--frames", "2"}, false, true, ""},
        {{"--bogus", "--help"}, false, false, "unknown option '--bogus'"},
        {{"--help=now"}, false, false, "--help takes no value"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = ParseRenderOptions(c.args);
        EXPECT_EQ(parsed.Error, c.error) << Joined(c.args);
        // Checked in failing rows too: "--help=now" is refused and must not count as a request for
        // help.
        EXPECT_EQ(parsed.Options.Help, c.help) << Joined(c.args);
        EXPECT_EQ(parsed.Options.Version, c.version) << Joined(c.args);
    }
}

// The width is a minimum: "%04d" pads 7 to 0007 but leaves 12345 whole, and without the 0 the
// padding is spaces, so "f%3d.png" with 5 gives "f  5.png". Percent pairs are read from the left:
// in "%%%d" the first two make one percent sign and the rest is the number, giving "%4" for frame
// 4.
TEST(RenderOptions, NumberedNamesArePrintfStyle)
{
    struct Case {
        std::string_view pattern;
        std::int64_t frame;
        std::string_view name;
    };
    const Case cases[] = {
        {"glow-%04d.png", 7, "glow-0007.png"},
        {"glow-%04d.png", 12345, "glow-12345.png"},
        {"%d.png", 1, "1.png"},
        {"%d.png", 2147483647, "2147483647.png"},
        {"f%3d.png", 5, "f  5.png"},
        {"out/%02d-glow.png", 9, "out/09-glow.png"},
        {"100%%-%d%%.png", 3, "100%-3%.png"},
        {"%%%d.png", 4, "%4.png"},
    };
    // The patterns go in directly, without the option parser. This is where a numbered name's "%%"
    // becomes a single sign, since the parser leaves such a name as it was given.
    for (const Case& c : cases)
        EXPECT_EQ(NumberedName(c.pattern, c.frame), c.name) << c.pattern << " " << c.frame;
}
