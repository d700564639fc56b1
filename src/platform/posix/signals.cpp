// The ending signals.
//
// A signal handler reaches nothing but what lies in static storage, so
// what it must undo is kept here, in the one object of the program that
// lives outside the run: the path of the temporary file being made and
// lp's process id. Both are set while the signals are held, so the
// handler never sees them half written. The handler removes the file,
// passes the signal on to lp, and ends jotprint by the same signal with
// its default action.

#include "platform/posix/signals.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

namespace jot::posix {

namespace {

constexpr int ENDING[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What an ending signal must undo, for the handler.
struct OnSignal {
    char temporary[PATH_MAX];
    volatile sig_atomic_t has_temporary;
    volatile pid_t child;
    sigset_t ending;
    sigset_t at_start;
};

OnSignal on_signal;

// Undo what is under way, then end by the signal as if it had not been caught.
void end_by(int signal_number)
{
    if (on_signal.has_temporary)
        unlink(on_signal.temporary);
    if (on_signal.child > 0)
        kill(on_signal.child, signal_number);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number); // pending: this signal is blocked while its handler runs
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal_number); // not reached: the default action ends the program
}

} // namespace

void catch_ending_signals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, nullptr);

    sigprocmask(SIG_SETMASK, nullptr, &on_signal.at_start);
    sigemptyset(&on_signal.ending);
    for (int signal_number : ENDING)
        sigaddset(&on_signal.ending, signal_number);
    for (int signal_number : ENDING) {
        struct sigaction before {};
        sigaction(signal_number, nullptr, &before);
        if (before.sa_handler == SIG_IGN)
            continue;
        struct sigaction catching {};
        catching.sa_handler = end_by;
        catching.sa_mask = on_signal.ending; // one undoing at a time
        sigaction(signal_number, &catching, nullptr);
    }
}

const sigset_t& starting_signal_mask()
{
    return on_signal.at_start;
}

SignalsHeld::SignalsHeld(bool when)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_BLOCK, when ? &on_signal.ending : &none, &before_);
}

SignalsHeld::~SignalsHeld()
{
    sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void remove_on_signal(const char* path)
{
    size_t n = strlen(path);
    if (n >= sizeof on_signal.temporary)
        return; // no such path was made: it would not fit a path either
    memcpy(on_signal.temporary, path, n + 1);
    on_signal.has_temporary = 1;
}

void forget_removal()
{
    on_signal.has_temporary = 0;
}

void pass_signals_to(pid_t pid)
{
    on_signal.child = pid;
}

} // namespace jot::posix
