// SPDX-License-Identifier: MIT
// The window's animation is unpaced, as on the desktop: RunAnimation loops inside
// the "+" handler, and the glow's message pump, run at the end of about one frame in
// four, is the only place where "-" can be heard. A browser, though, runs no event
// handler and shows nothing while a script runs. So this pump measures how long the
// animation has held the page's thread; past its share of a display frame it uploads
// the client area and suspends the whole call stack, handlers and RunAnimation with
// it (emscripten's Asyncify), until the browser has shown a frame. The page's events
// run while it is suspended, nested inside the pump as on the desktop. "+" is the one
// exception: its handler animates, and only one stack can be suspended, so the page
// queues it and the pump runs it when it wakes. docs/design.md says why this, and not
// a frame callback.
#include "Pump.h"

#include "WebForm.h"
#include "platform/MessagePump.h"

#include <emscripten.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The animation's share of a display frame; the rest is the browser's, to show the
// frame and to take input.
constexpr double Share = 0.6;

WebForm* Form = nullptr;
Clock::time_point Resumed;
std::chrono::duration<double, std::milli> Budget{1000.0 / 60 * Share};

} // namespace

// clang-format off
// Resolves after the browser's next display frame, in a task of its own after it (a
// message to itself, which a timer's 4 ms clamp does not delay); gives the interval
// between display frames in milliseconds.
EM_ASYNC_JS(double, NextDisplayFrame, (), {
    return await nivraPump.nextFrame();
});

// The next event the page queued while the pump was suspended; 0 when none.
EM_JS(int, NextQueuedEvent, (), {
    return nivraPump.queue.shift() || 0;
});
// clang-format on

namespace {

void HandlePendingEvents()
{
    if (Clock::now() - Resumed < Budget)
        return;
    Form->Present();
    Budget = std::chrono::duration<double, std::milli>(NextDisplayFrame() * Share);
    Resumed = Clock::now();
    while (const int event = NextQueuedEvent())
        Dispatch(static_cast<WindowEvent>(event));
}

} // namespace

void InstallPump(WebForm* form)
{
    Form = form;
    platform::SetMessagePump(HandlePendingEvents);
}

void Dispatch(WindowEvent event)
{
    Resumed = Clock::now();
    switch (event) {
    case WindowEvent::Plus: Form->Button3Click(); break;
    case WindowEvent::Minus: Form->Button4Click(); break;
    }
}
