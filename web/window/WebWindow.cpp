// SPDX-License-Identifier: MIT
// The window's entries for the page's script: open the form, deliver an event.
#include "Pump.h"
#include "WebForm.h"

#include <emscripten.h>

namespace {
WebForm* Window = nullptr;
}

// The form at `ratio` device pixels a CSS pixel, taking its size as a desktop
// window does when it is first shown: a dark glow is made ready.
extern "C" EMSCRIPTEN_KEEPALIVE void WebWindowOpen(double ratio)
{
    if (Window)
        return;
    Window = new WebForm(ratio); // lives as long as the page
    Form1 = Window;
    InstallPump(Window);
    Window->FormResize();
}

// A "+" returns only when its animation has stopped: the page calls it as an
// asynchronous export.
extern "C" EMSCRIPTEN_KEEPALIVE void WebWindowEvent(int event)
{
    if (Window)
        Dispatch(static_cast<WindowEvent>(event));
}
