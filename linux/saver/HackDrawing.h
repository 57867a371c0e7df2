// SPDX-License-Identifier: MIT
// The hack's X drawing: the saver's frames drawn into a window through xcb, the glow
// uploaded at its own size into a pixmap of the server's (through memory the two share
// where MIT-SHM allows) and scaled onto the window by the server (RENDER). It is told
// where to draw, never the command line; a signal caught (HackSignals.h) ends it.
#pragma once

#include "Saver.h"

#include <cstdint>
#include <optional>

// Where the hack draws.
struct HackTarget {
    const char* Display = nullptr; // the X server; nullptr: DISPLAY's
    std::uint32_t Window = 0;      // the window to draw into; 0: as Root says
    bool Root = false;             // the (virtual) root window; otherwise one of its own
};

// Draws frame after frame until the window or the X server goes away (status 0) or a
// signal is caught (nothing); the status 1, with one line said, when it cannot draw.
std::optional<int> DrawHack(const HackTarget& target, const SaverOptions& options);
