// The signals that end jotprint, and what is done before it ends by one.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end jotprint as they end any tool,
// with the status a shell expects. Before it ends, the temporary file it
// is making is removed, and lp, while it runs, is sent the same signal.
// While a regular file is written they wait (SignalsHeld), so that a file
// is never left half written; a write that may block for good (a FIFO, a
// terminal, lp's pipe) is never held. A signal ignored when jotprint
// started stays ignored, as nohup wants.

#pragma once

#include <signal.h>
#include <sys/types.h>

namespace jot::posix {

// Set SIGCHLD back to its default (an inherited SIG_IGN would lose lp's
// status) and catch the ending signals that were not ignored at start.
void catch_ending_signals();

// The signal mask jotprint started with, for the children it starts.
const sigset_t& starting_signal_mask();

// While one of these lives, the ending signals wait (unless it was made
// with when false); when it goes, one that came meanwhile takes effect.
class SignalsHeld {
  public:
    explicit SignalsHeld(bool when = true);
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_;
};

// Remove path should jotprint end by a signal, until forget_removal();
// call both while the signals are held.
void remove_on_signal(const char* path);
void forget_removal();

// Pass an ending signal on to the process pid (lp), until it is 0 again.
void pass_signals_to(pid_t pid);

} // namespace jot::posix
