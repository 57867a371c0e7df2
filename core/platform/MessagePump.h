// SPDX-License-Identifier: MIT
// Stands in for the application's "process all pending window messages" call.
// The window program installs its event loop here; without one the pump is a no-op,
// so the glow core runs headless.
#pragma once

namespace platform {

using MessageHook = void (*)();

// Installs the routine that ProcessMessages runs; nullptr removes it.
void SetMessagePump(MessageHook hook);

// Handles pending window messages through the installed hook, if any.
void ProcessMessages();

} // namespace platform
