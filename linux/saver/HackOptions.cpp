// SPDX-License-Identifier: MIT
#include "HackOptions.h"

#include "SaverHack.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Turns command-line words into a HackRequest by way of one constant table, each row holding an
// option's name, the kind of value it takes and a function that stores it. Find looks a word up,
// ReadValue converts the word after it by that kind, and the row's Store writes the result; a
// value that does not convert is refused with the same row's text. Help, arity and the choice
// between saver and window come from the same rows, so a new row reaches them all.
enum class Takes { Nothing, Count, WindowId, Name };

struct HackOption {
    std::string_view Name;     // without its one or two dashes
    // Decides whether the next argument is consumed and how it is read.
    Takes Value;               //
    std::string_view Argument; // the value as --help names it
    std::string_view Range;    // what a refusal says the value must be; a count's unit
    std::int64_t Max;          // a count's largest value
    bool Alone;                // asks for the saver by itself (-display is Qt's as well)
    // `text` is the raw argument, null for a flag; `value` is the number read, 0 for a flag or a
    // name. The display row keeps the pointer itself, so argv must outlive the request.
    void (*Store)(HackRequest& request, const char* text, std::int64_t value);
    std::string_view Help; // --help's text, each line of it at most 54 columns
};

// clang-format off
constexpr HackOption Table[] = {
    {"root", Takes::Nothing, "", "", 0, true,
     [](HackRequest& r, const char*, std::int64_t) { r.Root = true; },
     "draw on the root window; XSCREENSAVER_WINDOW, the window\n"
     "xscreensaver gives its hack, wins over it"},
    {"window-id", Takes::WindowId, "ID", "a window's id (decimal or 0x hex)", 0, true,
     [](HackRequest& r, const char*, std::int64_t v) { r.Window = static_cast<std::uint32_t>(v); },
     "draw into the window ID (decimal or 0x hex)"},
    {"display", Takes::Name, "DISPLAY", "", 0, false,
     [](HackRequest& r, const char* text, std::int64_t) { r.Display = text; },
     "the X server to draw on (DISPLAY's otherwise)"},
    {"delay", Takes::Count, "MICROSECONDS", "microseconds", MaxDelay, true,
     [](HackRequest& r, const char*, std::int64_t v) { r.Options.Delay = v; },
     "between frames (16667, about 60 a second; 0: as fast\n"
     "as it can)"},
    {"cycle", Takes::Count, "SECONDS", "seconds", MaxCycle, true,
     [](HackRequest& r, const char*, std::int64_t v) { r.Options.Cycle = v; },
     "a new dark glow, seeded from the clock, every SECONDS\n"
     "(20; 0: never)"},
    {"seed", Takes::Count, "S", "a number", 0xffffffffLL, true,
     [](HackRequest& r, const char*, std::int64_t v) { r.Options.Seed = static_cast<std::uint32_t>(v); },
     "the first glow's seed (0 to 4294967295; otherwise the\n"
     "clock's)"},
    {"scale", Takes::Count, "N", "a number", MaxScale, true,
     [](HackRequest& r, const char*, std::int64_t v) { r.Options.Scale = static_cast<std::int32_t>(v); },
     "each glow pixel as N x N screen pixels (0, the default:\n"
     "the smallest N for which the light fills the window's\n"
     "shorter side)"},
};
// clang-format on

// The option's name without its one or two dashes; empty when it is none.
std::string_view NameOf(std::string_view arg)
{
    // Two dashes are tested first: "--root" starts with one as well, and would be left as "-root",
    // which no row matches.
    if (arg.starts_with("--"))
        arg.remove_prefix(2);
    else if (arg.starts_with("-"))
        arg.remove_prefix(1);
    else
        return {};
    return arg;
}

// Matches whole names only, so an abbreviation is not found. A word without a dash, or "-" or "--"
// alone, gives null just as an unknown name does; ReadHackArguments tells the two apart with
// NameOf.
const HackOption* Find(std::string_view arg)
{
    const std::string_view name = NameOf(arg);
    const auto* const it =
        std::find_if(std::begin(Table), std::end(Table), [name](const HackOption& o) { return o.Name == name; });
    return name.empty() || it == std::end(Table) ? nullptr : it;
}

// The option's value read from `text`; nothing when the option does not take it.
std::optional<std::int64_t> ReadValue(const HackOption& option, std::string_view text)
{
    switch (option.Value) {
    case Takes::Count: return ReadCount(text, option.Max);
    case Takes::WindowId:
        if (const auto id = ReadWindowId(text))
            return *id;
        return std::nullopt;
    case Takes::Nothing:
    case Takes::Name: break;
    }
    // A name may be any text, so the read succeeds with a 0 that its Store ignores.
    return 0;
}

// A count's bounds are added from its row: "--seed x" gives "'--seed' takes a number from 0 to
// 4294967295, not 'x'".
std::string Refusal(std::string_view arg, const HackOption& option, std::string_view value)
{
    std::string text;
    text.append("'").append(arg).append("' takes ").append(option.Range);
    if (option.Value == Takes::Count)
        text.append(" from 0 to ").append(std::to_string(option.Max));
    return text.append(", not '").append(value).append("'");
}

} // namespace

std::string SaverUsage()
{
    constexpr std::size_t column = 25; // where the help lines start
    std::string text = "\nAs a screen saver, an xscreensaver hack:\n";
    for (const HackOption& o : Table) {
        const std::size_t start = text.size();
        text.append("  --").append(o.Name);
        if (!o.Argument.empty())
            text.append(" ").append(o.Argument);
        // "  --root" is 8 characters, so 17 spaces bring the help to column 25. The cap at 24
        // keeps the unsigned subtraction from wrapping and leaves at least one space after a
        // longer head.
        text.append(column - std::min(column - 1, text.size() - start), ' ');
        for (const char c : o.Help)
            c == '\n' ? text.append("\n").append(column, ' ') : text.append(1, c);
        text.append("\n");
    }
    return text.append("\nThe saver's options, and --help, take one dash or two. With neither --root nor\n"
                       "--window-id nor XSCREENSAVER_WINDOW, the saver opens a window of its own. It\n"
                       "ends with status 0 when its window or the X server goes away, by the signal on\n"
                       "SIGTERM, SIGINT or SIGHUP, with 1 when it cannot draw and 2 for bad arguments.\n");
}

// "--root" gives 1 and "--seed" 2, but "-display" gives 0 although it has a row, because that row
// is not Alone.
int SaverOptionArity(std::string_view arg)
{
    const HackOption* option = Find(arg);
    if (!option || !option->Alone)
        return 0;
    return option->Value == Takes::Nothing ? 1 : 2;
}

bool WantsSaver(int argc, char* argv[])
{
    if (XscreensaverWindow())
        return true;
    for (int i = 1; i < argc; ++i)
        if (const HackOption* option = Find(argv[i])) {
            if (option->Alone)
                return true;
            // Without this a value could pass for an option: in "-display --root" the second word
            // is a display's name and does not choose the saver.
            if (option->Value != Takes::Nothing)
                ++i; // its value
        }
    return false;
}

// A repeated option overwrites the earlier one: "--seed 1 --seed 2" leaves 2. Options before a bad
// one are already stored, so test Problem before using the rest.
HackRequest ReadHackArguments(int argc, char* argv[])
{
    HackRequest request;
    for (int i = 1; i < argc && request.Problem.empty(); ++i) {
        const std::string_view arg = argv[i];
        const HackOption* option = Find(arg);
        if (!option) {
            request.Problem.append(NameOf(arg).empty() ? "unexpected argument '" : "unknown option for the saver '")
                .append(arg)
                .append("'");
        } else if (option->Value == Takes::Nothing) {
            option->Store(request, nullptr, 0);
        } else if (++i == argc) {
            // The test above has already moved i on to the value's place; reaching argc means the
            // option was the last word.
            request.Problem.append("'").append(arg).append("' needs a value");
        } else if (const auto value = ReadValue(*option, argv[i])) {
            option->Store(request, argv[i], *value);
        } else {
            // The word after an option that takes a value is read as that value even with dashes:
            // "--seed --root" is refused here, not read as two options.
            request.Problem = Refusal(arg, *option, argv[i]);
        }
    }
    return request;
}

const char* XscreensaverWindow()
{
    const char* value = std::getenv("XSCREENSAVER_WINDOW");
    return value && *value ? value : nullptr;
}

std::optional<std::uint32_t> ReadWindowId(std::string_view text)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    // Ten digits are enough for 4294967295, and even ten hexadecimal ones stay far inside 64 bits,
    // so the sum cannot overflow before the range test below. Longer text is refused even if its
    // extra digits are leading zeros; a bare "0x" is empty by now.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // "0x1F" goes from 1 to 1 * 16 + 15 = 31.
        value = value * std::uint64_t(base) + std::uint64_t(digit);
    }
    // 0 is refused because HackTarget uses it for "no window given".
    if (value == 0 || value > 0xffffffffu)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}
