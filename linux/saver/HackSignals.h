// SPDX-License-Identifier: MIT
// How a signal ends the hack, as xscreensaver ends its hacks: SIGTERM, SIGINT and
// SIGHUP set the glow's Stopped, so that a frame being grown ends after its ring, and
// wake the drawing's poll through a self-pipe; the hack then ends by that signal.
#pragma once

// Catches the three signals (one ignored when the hack started stays ignored), and
// ignores SIGPIPE, so that a lost server shows as the connection's error. False when
// the pipe cannot be had.
bool CatchSignals();
// The first signal caught; 0 while none was.
int CaughtSignal();
// The pipe's end to poll: readable once a signal was caught.
int SignalPipe();
// Ends the process by the signal caught, as if it had not been caught.
[[noreturn]] void EndBySignal();
