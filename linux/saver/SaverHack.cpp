// SPDX-License-Identifier: MIT
#include "SaverHack.h"

#include "HackOptions.h"

#include <cstdio>

#ifdef NIVRA_HAVE_XCB_SAVER
#include "HackDrawing.h"
#include "HackSignals.h"
#endif

#ifndef NIVRA_HAVE_XCB_SAVER

// Gives RunSaver one of two bodies: without xcb a message and status 1, otherwise arguments,
// window and signals are settled in that order before the drawing starts.
int RunSaver(int, char*[])
{
    std::fputs("nivra: this build has no screen saver (it was built without xcb)\n", stderr);
    return 1;
}

#else

int RunSaver(int argc, char* argv[])
{
    const HackRequest request = ReadHackArguments(argc, argv);
    if (!request.Problem.empty()) {
        std::fprintf(stderr, "nivra: %s; try 'nivra --help'\n", request.Problem.c_str());
        return 2;
    }
    // Which window: --window-id's, then xscreensaver's, then the root for --root.
    HackTarget target{request.Display, request.Window.value_or(0), request.Root};
    // A window from the command line skips this, so even a malformed variable does no harm then.
    if (!target.Window && XscreensaverWindow()) {
        const auto window = ReadWindowId(XscreensaverWindow());
        if (!window) {
            std::fprintf(stderr, "nivra: XSCREENSAVER_WINDOW is no window's id: '%s'\n", XscreensaverWindow());
            return 2;
        }
        target.Window = *window;
    }
    if (!CatchSignals()) {
        std::perror("nivra: pipe");
        return 1;
    }
    // Tests for a value, not for nonzero: status 0 returns here, and only an empty result goes on
    // to EndBySignal.
    if (const std::optional<int> status = DrawHack(target, request.Options))
        return *status;
    EndBySignal();
}

#endif
