// SPDX-License-Identifier: MIT
// The application around the main window: its set-up, the message loop, and the
// message pump that the glow calls while it grows.
#pragma once

#include "Win32.h"

// Common controls, COM for the shell, and the message pump. Call it once at the start.
void InitApplication();

// Handles the messages for `main` (the dialog keys: Tab, Space, Enter) until the
// application is terminated; returns its exit code.
int RunApplication(HWND main);

// Handles all pending messages and returns; the glow calls it in about one frame in
// four. While the main window is minimised it waits for messages instead, until the
// window is shown again, the animation is stopped or the application ends. A quit
// message ends the application once the handler running returns.
void HandlePendingMessages();

// True once a quit message has arrived.
bool Terminated();
