// SPDX-License-Identifier: MIT
// nivra as an xscreensaver hack: the saver's frames drawn into a window of X11 through
// xcb, the glow uploaded at its own size and scaled by the X server (RENDER). It
// draws into the window xscreensaver gives (XSCREENSAVER_WINDOW), --window-id's, the
// (virtual) root window for --root, or else a window of its own.
#pragma once

#include <string_view>

// The options as --help shows them.
inline constexpr std::string_view SaverUsage = R"(
As a screen saver, an xscreensaver hack:
  --root                 draw on the root window; XSCREENSAVER_WINDOW, the window
                         xscreensaver gives its hack, wins over it
  --window-id ID         draw into the window ID (decimal or 0x hex)
  --delay MICROSECONDS   between frames (16667, about 60 a second; 0: as fast
                         as it can)
  --cycle SECONDS        a new dark glow, seeded from the clock, every SECONDS
                         (20; 0: never)
  --seed S               the first glow's seed (0 to 4294967295; otherwise the
                         clock's)
  --scale N              each glow pixel as N x N screen pixels (0, the default:
                         the smallest N for which the light fills the window's
                         shorter side)

The saver's options take one dash or two. With neither --root nor --window-id
nor XSCREENSAVER_WINDOW, the saver opens a window of its own. It ends with
status 0 when its window or the X server goes away, by the signal on SIGTERM,
SIGINT or SIGHUP, with 1 when it cannot draw and 2 for bad arguments.
)";

// True when an argument is one of the saver's (with one dash or two) or the
// environment names xscreensaver's window: then the saver runs, not the window.
bool WantsSaver(int argc, char* argv[]);
// For the window's argument check: 0 when `arg` is no saver option, 1 when it is a
// flag, 2 when it takes a value.
int SaverOptionArity(std::string_view arg);

// Runs the saver until its window or the X server goes away or a signal ends it;
// gives the exit status.
int RunSaver(int argc, char* argv[]);
