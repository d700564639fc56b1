// Asking CUPS about a print queue, in bounded time.
//
// libcups answers in its own time: a server that accepts a connection and
// never answers keeps it waiting for minutes. So the question is asked in
// a child process, which loads the CUPS module, jotprint-cups.so (found as
// module_loader.h says; the program itself never loads libcups), asks,
// writes the answer (a JotprintQueue, plain bytes, in one write, which a
// pipe keeps whole) and exits. jotprint waits ASK_SECONDS at most for the
// answer, then ends the child whether it answered or not; the child ends
// itself by SIGALRM soon after, should jotprint be gone. While it runs, a
// signal that ends jotprint is passed on to it, as to lp (signals.h).

#include "platform/posix/print_queue.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/failure.h"
#include "platform/posix/module_loader.h"
#include "platform/posix/signals.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace jot::posix {

namespace {

constexpr const char* MODULE = "jotprint-cups.so";

static_assert(sizeof(JotprintQueue) <= PIPE_BUF, "the answer goes through a pipe in one piece");

// How the wait for the child's answer ended.
enum class Wait { answered, timed_out, ended };

// In the child: load the module, ask it, write its answer to answer_fd and
// exit; the child never returns.
[[noreturn]] void answer_in_child(const char* program, const char* queue, int answer_fd)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr); // even where jotprint started with it blocked
    alarm(ASK_SECONDS + 1);

    JotprintQueue answer{};
    Failure failure;
    void* module = load_module(MODULE, program, "CUPS", sizeof(JotprintQueue),
                               " (is libcups2 installed?)", failure);
    auto ask = module != nullptr
                   ? reinterpret_cast<JotprintAskQueue>(dlsym(module, "jotprint_ask_queue"))
                   : nullptr;
    if (ask != nullptr)
        ask(queue, &answer);
    else
        snprintf(answer.why, sizeof answer.why, "%s",
                 module != nullptr ? dlerror() : failure.text());
    ssize_t written = write(answer_fd, &answer, sizeof answer);
    _exit(written == ssize_t(sizeof answer) ? 0 : 1);
}

// Milliseconds on a clock that only goes forward.
long long now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Read the child's answer from fd, waiting until the deadline at most.
Wait read_answer(int fd, JotprintQueue& answer)
{
    long long deadline = now_ms() + ASK_SECONDS * 1000LL;
    auto* bytes = reinterpret_cast<char*>(&answer);
    size_t got = 0;
    while (got < sizeof answer) {
        long long left = deadline - now_ms();
        pollfd ready{fd, POLLIN, 0};
        int polled = left > 0 ? poll(&ready, 1, int(left)) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0)
            return Wait::timed_out;
        ssize_t n = read(fd, bytes + got, sizeof answer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Wait::ended;
        got += size_t(n);
    }
    return Wait::answered;
}

// Make an answer safe to read: every text ended, the kind one of the kinds.
void make_sound(JotprintQueue& answer)
{
    answer.name[sizeof answer.name - 1] = '\0';
    answer.media[sizeof answer.media - 1] = '\0';
    answer.why[sizeof answer.why - 1] = '\0';
    if (answer.kind < JOTPRINT_QUEUE_UNKNOWN || answer.kind > JOTPRINT_QUEUE_MIXED)
        answer.kind = JOTPRINT_QUEUE_UNKNOWN;
}

} // namespace

bool ask_cups(const char* program, const char* queue, PrintQueue& found)
{
    found = PrintQueue{};
    int ends[2];
    if (!make_pipe(ends)) {
        snprintf(found.why, sizeof found.why, "cannot ask CUPS: %s", strerror(errno));
        return true;
    }
    pid_t pid = fork_child();
    if (pid == 0) {
        close(ends[0]);
        answer_in_child(program, queue, ends[1]);
    }
    int error = errno;
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        snprintf(found.why, sizeof found.why, "cannot ask CUPS: %s", strerror(error));
        return true;
    }
    Wait wait = read_answer(ends[0], found);
    close(ends[0]);
    kill(pid, SIGKILL); // answered or not, it is done
    int status = 0;
    reap(pid, status);
    if (wait != Wait::answered) {
        found = PrintQueue{};
        if (wait == Wait::timed_out)
            snprintf(found.why, sizeof found.why, "CUPS did not answer within %d seconds",
                     ASK_SECONDS);
        else
            snprintf(found.why, sizeof found.why, "asking CUPS ended without an answer");
    }
    make_sound(found);
    return wait != Wait::timed_out;
}

} // namespace jot::posix
