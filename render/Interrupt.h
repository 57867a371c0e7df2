// SPDX-License-Identifier: MIT
// The signals that would end the render tool, caught so that it never leaves an
// unfinished file behind. A request to end (Ctrl-C, Ctrl-\, a hang-up, a termination
// request, an alarm, a processor time limit, the user signals, and every other whose
// default ends the program) stops the run cleanly, within the frame it is computing,
// and drops the file it was writing; a second one ends the program at once, removing
// that file first. A fault (a bad memory access, an abort) removes the file and ends
// the program as it would have. Either way the program ends with the signal, as if it
// had not been caught. A signal that was ignored when the program started (a hang-up
// under nohup, Ctrl-C for a background job) stays ignored. The file size limit's
// signal is ignored, so that a write past the limit fails with EFBIG instead.
#pragma once

namespace interrupt {

// From here on the signals are remembered, and the glow told to stop, instead of
// ending the program.
void Catch();
// The signal caught, or 0.
int Caught();
// Ends the program with the caught signal, as if it had not been caught at all.
void Resume();
// The file a signal removes before it ends the program: `name` in the folder open as
// `folder`, or none for a null `name`. `name` must stay valid and `folder` open until
// it is replaced, and it is replaced only once it names nothing.
void Unfinished(int folder, const char* name);
// Around making a new file's name and its Unfinished, or a rename and the Unfinished
// after it: a signal that removes the file on another thread meanwhile waits for it.
// Once such a signal has come, BeginNaming never returns: the thread waits for the
// end the signal brings. Every BeginNaming that returns is followed by EndNaming.
void BeginNaming();
void EndNaming();

} // namespace interrupt
