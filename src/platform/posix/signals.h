// The signals that end jotprint, and what is done before it ends by one.
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and every other signal that ends a
// program by default end jotprint as they end any tool, with the status a
// shell expects. While a regular file is written, from the making of a
// temporary file to its renaming, they wait (SignalsHeld), so that no file
// is left half written and no temporary file is left behind; a write that
// may block for good (a FIFO, a terminal, lp's pipe) is never held. A
// child (lp, or the one that asks CUPS), while it runs, is sent the signal
// that ends jotprint. A signal ignored when jotprint started stays
// ignored, as nohup wants.

#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

namespace jot::posix {

// Set SIGCHLD back to its default (an inherited SIG_IGN would lose lp's
// status), ignore SIGPIPE and SIGXFSZ, and note how jotprint found them
// and the signal mask it started with.
void take_signals_at_start();

// Tell whether a reader that has gone away should end jotprint by SIGPIPE,
// as it ends cat: SIGPIPE was neither ignored nor blocked at start.
bool pipe_ends_program();

// Start file (found on PATH) with argv and the file actions given, with
// the signal mask jotprint started with and SIGPIPE and SIGXFSZ as it found
// them; from then until reap(), an ending signal is passed on to it. Its
// pid, or -1 with errno set.
pid_t start_child(const char* file, const char* const* argv,
                  const posix_spawn_file_actions_t& actions);

// Fork a child that runs on in this program (to ask a library that may
// not answer in time); from then until reap(), an ending signal is passed
// on to it. Its pid in the parent, 0 in the child, or -1 with errno set.
pid_t fork_child();

// While one of these lives, the ending signals wait (unless it was made
// with when false); when it goes, one that came meanwhile takes effect.
class SignalsHeld {
  public:
    explicit SignalsHeld(bool when = true);
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    bool held_;
    sigset_t before_;
};

// Wait for the child pid to end and set status as waitpid sets it; the
// signals stop going to it before its pid can be another process's. False
// with errno set when it cannot be waited for.
bool reap(pid_t pid, int& status);

} // namespace jot::posix
