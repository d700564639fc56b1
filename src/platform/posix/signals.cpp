// The ending signals.
//
// A signal handler reaches nothing but what lies in static storage, so
// what it needs is kept here, in the one object of the program that lives
// outside the run: lp's process id (set while the signals are held), and
// the signal sets. The handler passes the signal on to lp and ends
// jotprint by the same signal, with its default action.

#include "platform/posix/signals.h"

#include <unistd.h>

namespace jot::posix {

namespace {

constexpr int ENDING[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler needs.
struct OnSignal {
    volatile pid_t child;
    sigset_t ending;
    sigset_t at_start;
};

OnSignal on_signal;

// Pass the signal on to lp, then end by it as if it had not been caught.
void end_by(int signal_number)
{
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
        catching.sa_mask = on_signal.ending; // one ending at a time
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

void pass_signals_to(pid_t pid)
{
    on_signal.child = pid;
}

} // namespace jot::posix
