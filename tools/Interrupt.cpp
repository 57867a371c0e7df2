#include "Interrupt.h"

#include "glow/flex.h"

#include <csignal>
#include <initializer_list>

namespace interrupt {

namespace {

volatile std::sig_atomic_t Signal = 0;

extern "C" void Remember(int signal)
{
    Signal = signal;
    Stopped = true; // the ring walk ends after the ring it is on
}

} // namespace

void Catch()
{
    // No SA_RESTART: a write blocked on a slow reader returns, so the run can stop.
    struct sigaction action {};
    action.sa_handler = Remember;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

int Caught()
{
    return Signal;
}

void Resume()
{
    if (Signal) {
        std::signal(Signal, SIG_DFL);
        std::raise(Signal);
    }
}

} // namespace interrupt
