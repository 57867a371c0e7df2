// SPDX-License-Identifier: MIT
// Ctrl-C, a hang-up or a termination request, caught so that the render tool stops
// cleanly, within the frame it is computing, and drops the file it was writing; a
// second one of them ends the program at once, removing that file first. A signal
// that was ignored when the program started (a hang-up under nohup, Ctrl-C for a
// background job) stays ignored.
#pragma once

namespace interrupt {

// From here on the three signals are remembered, and the glow told to stop, instead of
// ending the program.
void Catch();
// The signal caught, or 0.
int Caught();
// Ends the program with the caught signal, as if it had not been caught at all.
void Resume();
// The file a second signal removes before it ends the program, or nullptr; `path`
// must stay valid until it is replaced, and is replaced only once it names nothing.
void Unfinished(const char* path);

} // namespace interrupt
