// SPDX-License-Identifier: MIT
// Argument lists nivra-render must refuse, each with a piece of the complaint that
// names the problem. The parser's tests check the complaint; the tool's tests check
// that the program reports it alone, exits with 2 and writes nothing.
#pragma once

#include <string_view>
#include <vector>

// Pairs a refused command line with text its refusal has to contain, as plain data with no logic
// of its own. Rows don't refer to one another, so a case can be added, moved or dropped alone.
// They run from single arguments that can't be parsed, through values that parse but lie out of
// range, to options that are fine alone and clash together. Many numeric rows sit one step past a
// limit, so a bound that moves by one shows up here. Both members are views of string literals,
// which last as long as the program, so the table owns no text.
struct BadArguments {
    // The arguments in command-line order, without the program's name in front. Order matters: in
    // '--out', '--trace' the second word stands where a value is due, and the complaint says so.
    // An element may be empty or hold control characters, so code that prints or passes on a row
    // must keep such elements as they are. A row built from a temporary string would leave its
    // view dangling.
    std::vector<std::string_view> Args;
    // A fragment, so it may start or stop mid-sentence: the 'glow.png.gz' row leaves out the file
    // name, while the longer rows also fix the limit or the list of formats. It is the text after
    // escaping: for a size of 64, newline, x the row expects '64'$'\n''x', and the doubled
    // backslash in the source stands for one real backslash in the complaint. Rows fill the
    // members by position, so this one has to stay after the argument list.
    std::string_view Names; // must appear in the complaint
};

// Inline gives all files that include this one shared table, filled at start-up before any static
// defined below the include. Sizes allow for widths rounding down to a multiple of 4: 1000004 is
// the first width still past 1000000, as 1000003 becomes 1000000, while heights aren't rounded, so
// 1000001 is enough. 23172x23172 is 536941584 pixels, just over 536870911. Range rows for --fps
// name gif output because --fps without it is refused for that alone. 51 lies within 1 to 100, but
// 100/51 is about 1.96 hundredths a frame, under the 2 that 50 gives.
inline const std::vector<BadArguments> BadArgumentTable = {
    // Not an option at all.
    {{"--bogus"}, "unknown option '--bogus'"},
    {{"--size=64", "--colour"}, "unknown option '--colour'"},
    {{"-s", "64"}, "unexpected argument '-s'"},
    {{"still.png"}, "unexpected argument 'still.png'"},
    {{"--"}, "unexpected argument '--'"},
    {{"--trace=yes"}, "--trace takes no value"},
    // Missing values.
    {{"--size"}, "--size needs a value"},
    {{"--frames="}, "--frames needs a value"},
    {{"--out", ""}, "--out needs a value"},
    {{"--out", "--trace"}, "--out needs a value, and '--trace' is an option"},
    {{"--size", "--frames", "3"}, "--size needs a value, and '--frames' is an option"},
    // Malformed or out-of-range values.
    {{"--size", "abc"}, "--size: 'abc' is not W or WxH"},
    {{"--size", "64x"}, "--size: '64x' is not W or WxH"},
    {{"--size", "64x48x2"}, "--size: '64x48x2' is not W or WxH"},
    {{"--size", "-64"}, "--size: '-64' is not W or WxH"},
    {{"--size", "64X48"}, "--size: '64X48' is not W or WxH"},
    {{"--size", "3x100"}, "width 3 rounds down to 0"},
    {{"--size", "0"}, "width 0 rounds down to 0"},
    {{"--size", "64x0"}, "the height must be at least 1"},
    {{"--size", "2147483648x4"}, "'2147483648x4' is too large"},
    {{"--size", "99999999999999999999"}, "'99999999999999999999' is too large"},
    // Sizes near 2^31, refused before anything is computed from them.
    {{"--size", "2147483647"}, "'2147483647' is too large: a glow holds at most 536870911 pixels"},
    {{"--size", "2147483647x2147483647"}, "'2147483647x2147483647' is too large"},
    {{"--size", "1100000000x1100000000"}, "'1100000000x1100000000' is too large"},
    {{"--size", "2147483647x1"}, "'2147483647x1' is too large"},
    {{"--size", "4x2147483647"}, "'4x2147483647' is too large"},
    {{"--size", "46341x46341"}, "'46341x46341' is too large"},
    {{"--size", "23172x23172"}, "'23172x23172' is too large"},
    // Past the PNG library's limit of a million pixels a side, after rounding.
    {{"--size", "1000004x1", "--out", "wide.png"}, "png frames are at most 1000000 pixels a side"},
    {{"--size", "4x1000001", "--out", "high.png"}, "4x1000001 needs --format raw"},
    // Past GIF's 16 bits a side, after rounding.
    {{"--size", "65536x1", "--out", "wide.gif"},
     "gif frames are at most 65535 pixels a side; 65536x1 needs --format raw"},
    {{"--size", "4x65536", "--format", "gif"}, "gif frames are at most 65535 pixels a side"},
    {{"--frames", "99999999999999999999"}, "--frames: '99999999999999999999' is not a number"},
    {{"--frames", "0"}, "--frames: '0' is not a number from 1 to 2147483647"},
    {{"--frames", "2147483648"}, "--frames: '2147483648' is not a number"},
    {{"--frames", "ten"}, "--frames: 'ten' is not a number"},
    {{"--frames", "+3"}, "--frames: '+3' is not a number"},
    {{"--seed", "4294967296"}, "--seed: '4294967296' is not a number from 0 to 4294967295"},
    {{"--seed", "-1"}, "--seed: '-1' is not a number"},
    {{"--seed", "0x10"}, "--seed: '0x10' is not a number"},
    {{"--fps", "0", "--out", "a.gif"}, "--fps: '0' is not a number from 1 to 100"},
    {{"--fps", "101", "--out", "a.gif"}, "--fps: '101' is not a number from 1 to 100"},
    {{"--fps", "29.97", "--out", "a.gif"}, "--fps: '29.97' is not a number"},
    {{"--fps"}, "--fps needs a value"},
    // GIF players show no frame for less than 2 hundredths of a second.
    {{"--fps", "51", "--out", "a.gif"},
     "--fps: 51 is more than gif output can show: gif players show at most 50 frames a second"},
    {{"--out", "Glow.GIF", "--fps", "60"}, "--fps: 60 is more than gif output can show"},
    {{"--format", "gif", "--fps", "100"}, "--fps: 100 is more than gif output can show"},
    {{"--loop", "65536", "--out", "a.gif"}, "--loop: '65536' is not a number from 0 to 65535"},
    {{"--loop", "-1", "--format", "gif"}, "--loop: '-1' is not a number"},
    {{"--loop=", "--format", "gif"}, "--loop needs a value"},
    {{"--jobs", "0"}, "--jobs: '0' is not a number from 1 to 1024"},
    {{"--jobs", "1025", "--out", "a.png"}, "--jobs: '1025' is not a number from 1 to 1024"},
    {{"--jobs", "-2"}, "--jobs: '-2' is not a number"},
    {{"--jobs="}, "--jobs needs a value"},
    {{"--skip"}, "--skip needs a value"},
    {{"--skip", "-1"}, "--skip: '-1' is not a number from 0 to 2147483647"},
    {{"--skip", "2147483648"}, "--skip: '2147483648' is not a number"},
    {{"--format", "webp"}, "--format: 'webp' is not a format; the formats are png, gif, raw and pam"},
    {{"--format", "JPEG", "--out", "a.png"}, "--format: 'JPEG' is not a format"},
    // Control characters in a value are shown escaped, as coreutils shows them.
    {{"--out", "glow\x1b[2J.tif"}, "--out: 'glow'$'\\033''[2J.tif' ends in '.tif', which is not a format"},
    {{"--size", "64\nx"}, "--size: '64'$'\\n''x' is not W or WxH"},
    {{"--frames", "\t"}, "--frames: ''$'\\t' is not a number"},
    // A name whose ending is no format, unless --format says what to write.
    {{"--out", "glow.bmp"}, "'glow.bmp' ends in '.bmp', which is not a format; the formats are png, gif, raw and pam"},
    {{"--out", "glow.webp", "--frames", "3"}, "'glow.webp' ends in '.webp', which is not a format"},
    {{"--out", "out/glow.JPG"}, "ends in '.JPG', which is not a format"},
    {{"--out", "glow.png.gz"}, "ends in '.gz', which is not a format"},
    {{"--out", "f-%04d.tif"}, "'f-%04d.tif' ends in '.tif', which is not a format"},
    {{"--out", "a.png/glow.mp4"}, "ends in '.mp4', which is not a format"},
    // Options that cannot go together.
    {{"--trace", "--frames", "2"}, "--trace makes a single picture; it cannot go with --frames 2"},
    {{"--frames", "3", "--trace"}, "it cannot go with --frames 3"},
    {{"--trace", "--skip", "5"}, "--trace makes a single picture; it cannot go with --skip 5"},
    {{"--loop", "2"}, "--loop: only gif output has a loop count"},
    {{"--loop", "0", "--out", "glow.png"}, "--loop: only gif output has a loop count"},
    {{"--fps", "60", "--out", "glow-%d.png"}, "--fps: only gif output has a frame rate"},
    {{"--fps", "30"}, "--fps: only gif output has a frame rate"},
    {{"--out", "glow-%04d.raw"}, "the frame number in 'glow-%04d.raw' needs png output"},
    {{"--out", "glow-%04d.pam"}, "the frame number in 'glow-%04d.pam' needs png output"},
    {{"--format", "pam", "--out", "%d.png"}, "the frame number in '%d.png' needs png output"},
    {{"--out", "glow-%04d.gif"},
     "the frame number in 'glow-%04d.gif' needs png output; raw, pam and gif frames go into one file"},
    {{"--out", "glow-%s.png"}, "'glow-%s.png' has a '%' that is none of"},
    {{"--out", "glow-%123d.png"}, "has a '%' that is none of"},
    {{"--out", "glow-%.png"}, "has a '%' that is none of"},
    {{"--out", "100%.raw"}, "'100%.raw' has a '%' that is none of"},
    {{"--out", "%"}, "'%' has a '%' that is none of"},
    {{"--out", "%d-%02d.png"}, "'%d-%02d.png' holds more than one frame number"},
};
