// SPDX-License-Identifier: MIT
// The hack's options: one table of them (name, argument, range, help line), which the
// parsing, the refusals and --help are all read from. Nothing here knows of X.
// SaverHack.h declares what the window program asks of them.
#pragma once

#include "Saver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the command line asks of the hack.
struct HackRequest {
    SaverOptions Options;
    bool Root = false;
    std::optional<std::uint32_t> Window; // --window-id's
    const char* Display = nullptr;       // --display's; otherwise DISPLAY's
    std::string Problem;                 // why the arguments were refused; empty when they were not
};

// Reads the saver's arguments in order; the first bad one is the request's Problem.
HackRequest ReadHackArguments(int argc, char* argv[]);

// XSCREENSAVER_WINDOW, the window xscreensaver gives its hack; nullptr when unset or empty.
const char* XscreensaverWindow();
// A window's id: decimal, or hexadecimal after 0x; never 0.
std::optional<std::uint32_t> ReadWindowId(std::string_view text);
