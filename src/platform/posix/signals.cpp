// The ending signals: every signal whose default action ends a program,
// but those that cannot be caught (SIGKILL), those a program sends itself
// at a fault (SIGSEGV and its kin, SIGABRT), and SIGPIPE, which jotprint
// ignores, so that a closed pipe is a write's EPIPE where it is written.
// SIGXFSZ is ignored too, so that a file size limit is a write's EFBIG,
// said as any other failure. The programs it starts get both as jotprint
// found them; a child it forks keeps jotprint's own, and is ended by an
// ending signal as jotprint is.
//
// Until a child is started, the ending signals keep their default action:
// held while a regular file is written, one takes effect when the hold
// ends, with nothing left half done. A child needs them passed on, so the
// handler is put in place with the first child. It reaches nothing but
// what lies in static storage, so what it needs is kept here, in the one
// object of the program that lives outside the run: the child's process
// id (set while the signals are held), and the signal sets. It passes the
// signal on to the child and ends jotprint by the same signal, with its
// default action.

#include "platform/posix/signals.h"

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jot::posix {

namespace {

constexpr int ENDING[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The signals jotprint ignores, so that what they stand for is a write's
// failure (EPIPE, EFBIG), said where it is written.
constexpr int IGNORED[] = {SIGPIPE, SIGXFSZ};

// What the handler needs.
struct OnSignal {
    volatile pid_t child;
    sigset_t ending;
    sigset_t at_start;
    sigset_t ignored_at_start; // those of IGNORED that were
    bool caught;               // the handler is in place
};

OnSignal on_signal;

// Pass the signal on to the child, then end by it as if it had not been caught.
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

// Catch the ending signal signal_number, unless it was ignored at start.
void catch_unless_ignored(int signal_number)
{
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
        return;
    struct sigaction catching {};
    catching.sa_handler = end_by;
    catching.sa_mask = on_signal.ending; // one ending at a time
    sigaction(signal_number, &catching, nullptr);
}

// Give a child the signal mask jotprint started with, and SIGPIPE and
// SIGXFSZ at their defaults unless they were ignored at start (jotprint's
// own handlers go at exec).
void default_signals_for_child(posix_spawnattr_t& attributes)
{
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : IGNORED)
        if (sigismember(&on_signal.ignored_at_start, signal_number) != 1)
            sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &on_signal.at_start);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Pass an ending signal on to the process pid (a child), until reap(); the
// first call catches the ending signals that were not ignored at start.
// Called while the signals are held, so none comes between.
void pass_signals_to(pid_t pid)
{
    if (!on_signal.caught) {
        on_signal.caught = true;
        for (int signal_number : ENDING)
            catch_unless_ignored(signal_number);
#ifdef SIGRTMIN
        for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
            catch_unless_ignored(signal_number);
#endif
    }
    on_signal.child = pid;
}

} // namespace

void take_signals_at_start()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, nullptr);

    sigemptyset(&on_signal.ignored_at_start);
    action.sa_handler = SIG_IGN;
    for (int signal_number : IGNORED) {
        struct sigaction before {};
        if (sigaction(signal_number, &action, &before) == 0 && before.sa_handler == SIG_IGN)
            sigaddset(&on_signal.ignored_at_start, signal_number);
    }

    sigprocmask(SIG_SETMASK, nullptr, &on_signal.at_start);
    sigemptyset(&on_signal.ending);
    for (int signal_number : ENDING)
        sigaddset(&on_signal.ending, signal_number);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        sigaddset(&on_signal.ending, signal_number);
#endif
}

bool pipe_ends_program()
{
    return sigismember(&on_signal.ignored_at_start, SIGPIPE) != 1 &&
           sigismember(&on_signal.at_start, SIGPIPE) != 1;
}

pid_t start_child(const char* file, const char* const* argv,
                  const posix_spawn_file_actions_t& actions)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    default_signals_for_child(attributes);
    pid_t pid = -1;
    int error;
    {
        SignalsHeld held; // started and known as one step
        error = posix_spawnp(&pid, file, &actions, &attributes, const_cast<char**>(argv), environ);
        if (error == 0)
            pass_signals_to(pid);
    }
    posix_spawnattr_destroy(&attributes);
    errno = error;
    return error == 0 ? pid : -1;
}

pid_t fork_child()
{
    pid_t pid;
    int error;
    {
        SignalsHeld held; // forked and known as one step; the child gets the mask back too
        pid = fork();
        error = errno;
        if (pid > 0)
            pass_signals_to(pid);
    }
    errno = error;
    return pid;
}

SignalsHeld::SignalsHeld(bool when) : held_(when)
{
    if (held_)
        sigprocmask(SIG_BLOCK, &on_signal.ending, &before_);
}

SignalsHeld::~SignalsHeld()
{
    if (held_)
        sigprocmask(SIG_SETMASK, &before_, nullptr);
}

bool reap(pid_t pid, int& status)
{
    // Ended but not yet reaped, the child keeps its pid while it is forgotten.
    siginfo_t info{};
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR)
        continue;
    on_signal.child = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace jot::posix
