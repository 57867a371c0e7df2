// SPDX-License-Identifier: MIT
#include "HackSignals.h"

#include "glow/flex.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler keeps the first signal's number in Caught and writes a byte to a pipe, so a poll
// started just after the signal still wakes. CatchSignals makes the pipe before it installs the
// handler, which needs it.
volatile std::sig_atomic_t Caught = 0;
int WakeUp[2] = {-1, -1};

extern "C" void OnSignal(int signal)
{
    if (Caught == 0)
        Caught = signal;
    Stopped = true; // a frame being grown ends after its ring
    // The write may change errno while the interrupted code has yet to read it.
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(WakeUp[1], "", 1);
    errno = saved;
}

} // namespace

bool CatchSignals()
{
    // Non-blocking, so a full pipe cannot hang the handler.
    if (::pipe2(WakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

int CaughtSignal()
{
    return Caught;
}

int SignalPipe()
{
    return WakeUp[0];
}

void EndBySignal()
{
    const int signal = Caught;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    // Reached only if raise returns, as with a blocked signal.
    std::_Exit(128 + signal);
}
