// SPDX-License-Identifier: MIT
// nivra as an xscreensaver hack: the saver's frames drawn into a window of X11 through
// xcb, the glow uploaded at its own size and scaled by the X server (RENDER). It
// draws into the window xscreensaver gives (XSCREENSAVER_WINDOW), --window-id's, the
// (virtual) root window for --root, or else a window of its own. Its options are
// HackOptions.h, its signals HackSignals.h, its drawing HackDrawing.h; this is what
// the window program sees of it.
#pragma once

#include <string>
#include <string_view>

// The saver's part of --help, made from its table of options.
std::string SaverUsage();

// True when an argument is one of the saver's (with one dash or two) or the
// environment names xscreensaver's window: then the saver runs, not the window.
bool WantsSaver(int argc, char* argv[]);
// For the window's argument check: 0 when `arg` is no saver option, 1 when it is a
// flag, 2 when it takes a value.
int SaverOptionArity(std::string_view arg);

// Runs the saver until its window or the X server goes away or a signal ends it;
// gives the exit status.
int RunSaver(int argc, char* argv[]);
