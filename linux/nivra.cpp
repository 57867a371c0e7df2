// SPDX-License-Identifier: MIT
// nivra: a window that animates a glowing burst of light.
#include "Application.h"
#include "Form.h"
#include "SaverHack.h"
#include "StartUp.h"

#include <QApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Sorts the command line into help, version, refusal or a run, and carries that out. ReadArguments
// only reads argv, so main can pass the same arguments on to the saver or to Qt. The saver branch
// comes first and returns by itself, so the scale factor and display checks guard only the
// windowed program. After those checks the application is opened, then the form is built and
// shown, and the event loop's result becomes the exit status.
constexpr std::string_view Usage =
    R"(Usage: nivra [OPTION]...
Opens a window that animates a glowing burst of light: "+" starts the glow, "-"
stops it and shows the maker's emblem and a link to the maker's web page.

  --help        show this text and exit (-help as well)
  --version     show the version and the licence and exit

Qt's standard options are accepted as well, with one dash or two:
  -platform NAME[:OPTIONS]  the window system: xcb, wayland, offscreen, ...
  -platformpluginpath PATH  where to look for window system plugins
  -platformtheme NAME       the platform theme
  -plugin NAME              an input plugin to load
  -display DISPLAY          the X server to use (xcb)
  -qwindowgeometry GEOMETRY, -geometry GEOMETRY (xcb)
                            where the window opens, as +X+Y
  -qwindowtitle TITLE, -title TITLE (xcb)
                            the window's caption
  -qwindowicon FILE, -icon FILE (xcb)
                            the window's icon
  -name NAME                the X11 instance name (xcb)
  -session ID               the session to restore
  -style NAME, -style=NAME  the widget style: Fusion, Windows, ...
  -stylesheet FILE, -stylesheet=FILE
                            a Qt style sheet
  -reverse                  lay the window out right to left
  -widgetcount, -nograb, -dograb, -sync, -qmljsdebugger=...
                            Qt's debugging aids

Exit status: 0 when the window is closed, 1 when no display is found, 2 for bad
arguments or a QT_SCALE_FACTOR that is no positive number.
)";

constexpr std::string_view Version = "nivra " NIVRA_VERSION "\n"
                                     "Copyright (c) The nivra authors.\n"
                                     "Licence: MIT <https://opensource.org/licenses/MIT>\n"
                                     "This is free software: you are free to change and redistribute it.\n"
                                     "There is NO WARRANTY, to the extent permitted by law.\n";

// Qt's standard options, which QApplication takes out of the arguments itself.
constexpr std::string_view QtOptionsWithValue[] = {
    "-platform",      "-platformpluginpath",
    "-platformtheme", "-plugin",
    "-display",       "-qwindowgeometry",
    "-geometry",      "-qwindowtitle",
    "-title",         "-qwindowicon",
    "-icon",          "-name",
    "-session",       "-style",
    "-stylesheet",
};
constexpr std::string_view QtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
// Prefixes, not whole names: the value sits in the same argument, so nothing after it is skipped.
// "-style" without "=" is matched as an option with a separate value instead.
constexpr std::string_view QtOptionsJoined[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

template <std::size_t N>
bool Contains(const std::string_view (&names)[N], std::string_view name)
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Problem is filled only for Refused, without the program's name or a line end, which main adds. A
// default Request means Run.
struct Request {
    enum { Run, Help, Version, Refused } What = Run;
    std::string Problem;
};

// Reads the arguments in order: the first of --help, --version or a bad argument
// decides; Qt's own options, with their values, are left for QApplication.
Request ReadArguments(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-help") // one dash, as xscreensaver's hacks take it
            return {Request::Help, {}};
        if (arg == "--version")
            return {Request::Version, {}};
        // Qt's names are listed with one dash, so "--platform" is compared as "-platform". Only
        // one dash goes: "---platform" still matches nothing and is refused. arg keeps the user's
        // spelling for the messages.
        std::string_view qt = arg;
        if (qt.starts_with("--"))
            qt.remove_prefix(1);
        if (Contains(QtFlags, qt))
            continue;
        // The arity counts the option itself, and 0 means it is not the saver's. With arity 2 at i
        // = 1, i becomes 2 here and the loop's own step moves it to 3, past the value. A missing
        // value just ends the loop without a refusal.
        if (const int arity = SaverOptionArity(arg)) { // the saver checks them itself
            i += arity - 1;
            continue;
        }
        if (std::any_of(std::begin(QtOptionsJoined), std::end(QtOptionsJoined),
                        [qt](std::string_view prefix) { return qt.starts_with(prefix); }))
            continue;
        if (Contains(QtOptionsWithValue, qt)) {
            // Steps onto the value, which is not examined: "-title --help" sets a title and prints
            // no help. Reaching argc means the option came last.
            if (++i == argc)
                return {Request::Refused, "'" + std::string(arg) + "' needs a value"};
            continue;
        }
        // Both cases are refused and differ only in wording; a lone "-" counts as an option, an
        // empty argument does not.
        if (arg.starts_with("-"))
            return {Request::Refused, "unknown option '" + std::string(arg) + "'"};
        return {Request::Refused, "unexpected argument '" + std::string(arg) + "'"};
    }
    return {};
}

int Print(std::string_view text)
{
    // Cleared so that an older error is not reported as the reason for this failure.
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Buffered text may reach a full disk or closed pipe only at the flush, so its result counts
    // too; ferror still remembers a failure inside fwrite.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    if (errno != 0)
        std::fprintf(stderr, "nivra: cannot write to standard output: %s\n", std::strerror(errno));
    else
        std::fputs("nivra: cannot write to standard output\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const Request request = ReadArguments(argc, argv);
    switch (request.What) {
    case Request::Help: return Print(std::string(Usage).append(SaverUsage()));
    case Request::Version: return Print(Version);
    case Request::Refused: std::fprintf(stderr, "nivra: %s; try 'nivra --help'\n", request.Problem.c_str()); return 2;
    case Request::Run: break;
    }
    if (WantsSaver(argc, argv))
        return RunSaver(argc, argv);
    if (std::string line; ScaleFactorRefused(line)) {
        std::fprintf(stderr, "nivra: %s\n", line.c_str());
        return 2;
    }
    // Asked before QApplication is made, because Qt aborts the process when it cannot open a
    // display.
    if (!HaveDisplay(argc, argv)) {
        std::fputs("nivra: no display found; run it in a desktop session or under xvfb-run\n", stderr);
        return 1;
    }
    const std::unique_ptr<QApplication> application = OpenApplication(argc, argv);
    if (!application)
        return 1;
    InitApplication();
    // Declared after application, so it is destroyed first: widgets must not outlive the
    // QApplication. Form1 points at this local and is valid only until main returns.
    TForm1 form;
    Form1 = &form;
    form.show();
    return application->exec();
}
