// The report on the system's printer.
//
// lp (the POSIX print command) is started, without a shell, when the first
// block of the report is ready, and the report is written to its standard
// input. The queue (-d) and the job title (-t, the note file's name) are
// passed as arguments of their own, so no name is ever read by a shell. lp
// is asked to keep quiet (-s): the console is standard output, and a
// printed report leaves nothing on it but the opening line end.

#include "platform/posix/lp_sink.h"

#include "platform/posix/fail.h"
#include "platform/posix/io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jotprint {

namespace {

constexpr const char* HINT = " (use -o FILE to save the report, or -o - to show it)";

} // namespace

LpSink::LpSink(std::optional<std::string> queue, std::string title)
    : queue_(std::move(queue)), title_(std::move(title))
{
}

LpSink::~LpSink()
{
    if (pipe_ >= 0)
        ::close(pipe_);
    if (pid_ > 0)
        wait_for_lp();
}

// Write a block of the report to lp, starting it first; false on failure.
bool LpSink::write(const uint8_t* data, size_t n)
{
    if (pid_ < 0 && !start())
        return false;
    if (!write_all(pipe_, data, n)) {
        write_error_ = errno; // lp's own status, seen at close, says more
        return false;
    }
    return true;
}

// Close lp's input and wait for it; false when lp did not print the report.
bool LpSink::close()
{
    if (pid_ < 0)
        return false;
    int close_error = ::close(pipe_) == 0 ? 0 : errno;
    pipe_ = -1;
    if (!wait_for_lp())
        return false;
    int error = write_error_ != 0 ? write_error_ : close_error;
    if (error != 0)
        return fail("cannot write the report to lp", reason(error) + HINT);
    return true;
}

// Start lp reading the report from a pipe; false when it cannot be started.
bool LpSink::start()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail("cannot start lp", reason(errno) + HINT);

    std::vector<std::string> words = {"lp", "-s"};
    if (queue_) {
        words.push_back("-d");
        words.push_back(*queue_);
    }
    words.push_back("-t");
    words.push_back(title_);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    int error = ::posix_spawnp(&pid_, "lp", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[0]);
    if (error != 0) {
        pid_ = -1;
        ::close(ends[1]);
        return fail("cannot start lp", reason(error) + HINT);
    }
    pipe_ = ends[1];
    return true;
}

// Reap lp; false, with the failure recorded, unless it exited with status 0.
bool LpSink::wait_for_lp()
{
    int status = 0;
    pid_t pid = pid_;
    pid_ = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return fail("cannot print the report", "lost track of lp: " + reason(errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status))
        return fail("cannot print the report",
                    "lp exited with status " + std::to_string(WEXITSTATUS(status)) + HINT);
    return fail("cannot print the report",
                "lp was killed by signal " + std::to_string(WTERMSIG(status)) + HINT);
}

} // namespace jotprint
