// Printing through lp.
//
// lp is started without a shell, with the signal mask and dispositions
// jotprint started with, and reads the report from a pipe; it gets a
// signal that ends jotprint. Every descriptor jotprint opens is
// close-on-exec, so lp inherits standard input, output and error only.

#include "platform/posix/lp.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/destination.h"
#include "platform/posix/failure.h"
#include "platform/posix/signals.h"
#include "platform/posix/writes.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jot::posix {

namespace {

// Reap lp; false, with the failure set, unless it exited with status 0.
bool wait_for_lp(pid_t pid, Failure& failure)
{
    int status = 0;
    if (!reap(pid, status))
        return failure.set("cannot print the report: lost track of lp: %s", strerror(errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status))
        return failure.set("cannot print the report: lp exited with status %d%s",
                           WEXITSTATUS(status), PRINT_INSTEAD);
    return failure.set("cannot print the report: lp was killed by signal %d%s", WTERMSIG(status),
                       PRINT_INSTEAD);
}

// Start lp -s [-d QUEUE] [-o raw] [-o media=NAME] -t TITLE reading from
// the pipe end input, with the signal mask and dispositions jotprint
// started with; its pid, or -1 with the failure set.
pid_t start_lp(const Destination& destination, int input, Failure& failure)
{
    const char* argv[11];
    int argc = 0;
    argv[argc++] = "lp";
    argv[argc++] = "-s";
    if (destination.queue != nullptr) {
        argv[argc++] = "-d";
        argv[argc++] = destination.queue;
    }
    if (destination.raw) {
        argv[argc++] = "-o";
        argv[argc++] = "raw";
    }
    char media[160];
    if (destination.media != nullptr) {
        snprintf(media, sizeof media, "media=%s", destination.media);
        argv[argc++] = "-o";
        argv[argc++] = media;
    }
    argv[argc++] = "-t";
    argv[argc++] = destination.title;
    argv[argc] = nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    pid_t pid = start_child("lp", argv, actions);
    int error = errno;
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0)
        return failure.set("cannot start lp: %s%s", strerror(error), PRINT_INSTEAD), -1;
    return pid;
}

} // namespace

// Print the report with lp, reading it from a pipe. lp is asked to keep
// quiet (-s): standard output is the console, and a printed report leaves
// nothing on it but the opening line end.
bool print_with_lp(const Destination& destination, const uint8_t* report, size_t n,
                   Failure& failure)
{
    int ends[2];
    if (!make_pipe(ends))
        return failure.set("cannot start lp: %s%s", strerror(errno), PRINT_INSTEAD);
    pid_t pid = start_lp(destination, ends[0], failure);
    close(ends[0]);
    if (pid < 0) {
        close(ends[1]);
        return false;
    }

    // lp's own status says more than a broken pipe: it is looked at first.
    bool written = write_all(ends[1], report, n);
    int write_error = errno;
    bool closed = close(ends[1]) == 0;
    int close_error = errno;
    if (!wait_for_lp(pid, failure))
        return false;
    if (!written || !closed)
        return failure.set("cannot write the report to lp: %s%s",
                           strerror(!written ? write_error : close_error), PRINT_INSTEAD);
    return true;
}

} // namespace jot::posix
