// SPDX-License-Identifier: MIT
#include "Interrupt.h"

#include "glow/flex.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#include <unistd.h>

namespace interrupt {

namespace {

volatile std::sig_atomic_t Signal = 0;
std::atomic<const char*> Pending = nullptr;
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void Remember(int signal)
{
    if (Signal == 0) {
        Signal = signal;
        Stopped = true; // the ring walk ends after the ring it is on
        return;
    }
    // The second one: only async-signal-safe calls from here.
    if (const char* path = Pending.load())
        ::unlink(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void Catch()
{
    // No SA_RESTART: a write blocked on a slow reader returns, so the run can stop.
    struct sigaction action {};
    action.sa_handler = Remember;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal); // one handler at a time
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

void Unfinished(const char* path)
{
    Pending = path;
}

} // namespace interrupt
