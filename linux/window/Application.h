// SPDX-License-Identifier: MIT
// The application around the main window: the check for a display, the title,
// version record and icon, and the message pump that the glow calls while it grows.
#pragma once

// False when no window could be shown: no platform requested (QT_QPA_PLATFORM or
// -platform), no display named (-display) and, on X11 and Wayland systems, neither
// DISPLAY nor WAYLAND_DISPLAY set.
bool HaveDisplay(int argc, char* argv[]);

// Names, version and icon of the application, and the message pump. Call it once
// the QApplication exists.
void InitApplication();

// Handles all pending events; the glow calls it in about one frame in four. While
// the main window is minimised and its glow runs, it waits for events instead, so the
// animation computes nothing until the window is shown again.
void HandlePendingEvents();
