// SPDX-License-Identifier: MIT
// The window's message pump in a browser; see Pump.cpp for why it suspends.
#pragma once

class WebForm;

// The page's events the form turns into handlers; the codes the page's script sends.
enum class WindowEvent { Plus = 1, Minus = 2 };

// Installs the pump for `form`'s animation as the glow's message pump.
void InstallPump(WebForm* form);
// Runs the handler of `event`; the animation it starts is measured from now.
void Dispatch(WindowEvent event);
