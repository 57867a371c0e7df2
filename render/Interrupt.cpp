// SPDX-License-Identifier: MIT
#include "Interrupt.h"

#include "glow/flex.h"

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace interrupt {

namespace {

volatile std::sig_atomic_t Signal = 0;
std::atomic<int> PendingFolder = -1;
std::atomic<const char*> PendingName = nullptr;
std::atomic<bool> Ending = false; // a signal is removing the unfinished file
std::atomic<pid_t> Naming = 0;    // the thread making a new file's name, or 0
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

// Faults: what the program does at the moment is what went wrong, so it goes at once.
// (SIGTRAP is left to debuggers.)
constexpr int Faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
// How each fault was handled before, by default or by a sanitizer, which then takes over.
struct sigaction Before[sizeof Faults / sizeof Faults[0]];

// Every other signal whose default is to end the program, besides SIGKILL, which
// cannot be caught, and SIGXFSZ, which is ignored.
std::vector<int> Requests()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        signals.push_back(signal);
    return signals;
}

// Only async-signal-safe calls from here on.
void RemoveUnfinished()
{
    // Another thread may be naming a file right now, its signals held back: the name
    // is seen once it is done. One that comes after sees Ending and makes none.
    Ending = true;
    const pid_t self = pid_t(::syscall(SYS_gettid));
    for (pid_t naming; (naming = Naming.load()) != 0 && naming != self;) {
    }
    if (const char* name = PendingName.load())
        ::unlinkat(PendingFolder.load(), name, 0);
}

extern "C" void Remember(int signal)
{
    if (Signal == 0) {
        Signal = signal;
        Stopped = true; // the ring walk ends after the ring it is on
        return;
    }
    // The second one.
    RemoveUnfinished();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void Fault(int signal, siginfo_t* info, void*)
{
    RemoveUnfinished();
    for (std::size_t i = 0; i < std::size(Faults); ++i)
        if (Faults[i] == signal)
            sigaction(signal, &Before[i], nullptr);
    // A fault of the program's own comes back when the faulting instruction runs
    // again; one sent from outside (kill, abort) is sent again.
    if (info->si_code <= 0)
        std::raise(signal);
}

// Whether `signal` was ignored when the program started.
bool Ignored(int signal, struct sigaction* old)
{
    return sigaction(signal, nullptr, old) != 0 || old->sa_handler == SIG_IGN;
}

} // namespace

void Catch()
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the size limit fails with EFBIG instead

    const std::vector<int> requests = Requests();
    // No SA_RESTART: a write blocked on a slow reader returns, so the run can stop.
    struct sigaction action {};
    action.sa_handler = Remember;
    sigemptyset(&action.sa_mask);
    for (const int signal : requests)
        sigaddset(&action.sa_mask, signal); // one handler at a time
    for (const int signal : requests) {
        struct sigaction old {};
        if (!Ignored(signal, &old))
            sigaction(signal, &action, nullptr);
    }

    struct sigaction fault {};
    fault.sa_sigaction = Fault;
    fault.sa_flags = SA_SIGINFO;
    sigfillset(&fault.sa_mask);
    for (std::size_t i = 0; i < std::size(Faults); ++i)
        if (!Ignored(Faults[i], &Before[i]))
            sigaction(Faults[i], &fault, nullptr);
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

void Unfinished(int folder, const char* name)
{
    PendingName = nullptr; // never a name with another's folder
    PendingFolder = folder;
    PendingName = name;
}

void BeginNaming()
{
    Naming = pid_t(::syscall(SYS_gettid));
    if (!Ending)
        return;
    // The signal's thread has removed the unfinished file and is about to end the
    // program as the signal does. Until then this thread names nothing and reports
    // nothing: a failure reported now would be a false one, and an exit of its own
    // would come before the signal's.
    Naming = 0;
    for (;;)
        ::pause();
}

void EndNaming()
{
    Naming = 0;
}

} // namespace interrupt
