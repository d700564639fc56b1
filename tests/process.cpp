// Running the real jotprint binary for end-to-end tests.

#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Spawns a program with chosen arguments, environment and standard streams, feeds it input, and
// collects its output, exit status and peak memory. start() builds the pipes and hands the
// parent's ends to a Running, whose pump() does the reading and writing in one poll loop.
// wait_for_error() and finish() both drive pump(), so output gathered by one stays in the shared
// result for the other. run() and run_program() go straight from start to finish.
extern char** environ;

namespace process {

namespace {

// The environment with the given variables set.
std::vector<std::string>
environment(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // An entry without '=' counts as all name, since find then gives npos.
        std::string name = entry.substr(0, entry.find('='));
        // Drops variables named in changes even when they have no value: that is how one is unset,
        // and it keeps a changed one from appearing twice.
        if (changes.count(name) == 0)
            out.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            out.push_back(name + "=" + *value);
    return out;
}

// Words as a null-ended array for exec.
std::vector<char*> pointers(std::vector<std::string>& words)
{
    // The pointers lead into the caller's strings, so words must outlive the array and stay
    // unchanged while it is used.
    std::vector<char*> out;
    for (std::string& word : words)
        out.push_back(word.data());
    out.push_back(nullptr);
    return out;
}

// Milliseconds on a clock that only goes forward.
long long now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, 12 s and 345678901 ns give 12345.
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

} // namespace

std::string binary()
{
    const char* other = std::getenv("JOTPRINT_UNDER_TEST");
    return other != nullptr && *other != '\0' ? other : JOTPRINT_BINARY;
}

// Takes over the descriptors, kept in the order out, err, in; -1 marks one that is closed or was
// not opened.
Running::Running(pid_t pid, int out, int err, int in, std::string input)
    : pid_(pid), fds_{out, err, in}, input_(std::move(input))
{
}

Running::~Running()
{
    if (!reaped_) {
        // Kill first: finish() waits for the outputs to end, which a program still running could
        // put off forever.
        kill(pid_, SIGKILL);
        finish();
    }
}

bool Running::pump(int timeout_ms)
{
    // Closing the pipe is what tells the program its input has ended. Empty input is closed on the
    // first call.
    if (fds_[2] >= 0 && fed_ == input_.size()) {
        close(fds_[2]);
        fds_[2] = -1;
    }
    if (fds_[0] < 0 && fds_[1] < 0 && fds_[2] < 0)
        return false;
    // poll skips negative descriptors and leaves their revents at 0.
    pollfd polled[3] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}, {fds_[2], POLLOUT, 0}};
    if (poll(polled, 3, timeout_ms) < 0 && errno != EINTR)
        return false;
    for (int i = 0; i < 2; ++i) {
        // Any event counts, not just POLLIN, because a hangup without data must reach read() to be
        // seen as the end.
        if (fds_[i] < 0 || polled[i].revents == 0)
            continue;
        char buffer[65536];
        ssize_t got = read(fds_[i], buffer, sizeof buffer);
        if (got <= 0) {
            close(fds_[i]);
            fds_[i] = -1;
        } else {
            (i == 0 ? result_.out : result_.err).append(buffer, size_t(got));
        }
    }
    if (fds_[2] >= 0 && polled[2].revents != 0) {
        ssize_t done = write(fds_[2], input_.data() + fed_, input_.size() - fed_);
        if (done < 0 && errno != EAGAIN) {
            close(fds_[2]); // the program stopped reading
            fds_[2] = -1;
        } else if (done > 0) {
            // A write may take only part: if 65536 of 100000 bytes go in, the next call starts at
            // byte 65536.
            fed_ += size_t(done);
        }
    }
    return true;
}

bool Running::wait_for_error(const std::string& text, int seconds)
{
    long long until = now_ms() + 1000LL * seconds;
    while (result_.err.find(text) == std::string::npos) {
        long long left = until - now_ms();
        // Each round gets only the time left, as pump() may return early for unrelated output. The
        // text is searched once more on giving up.
        if (left <= 0 || fds_[1] < 0 || !pump(int(left)))
            return result_.err.find(text) != std::string::npos;
    }
    return true;
}

Result Running::finish()
{
    // Drain before reaping: a program blocked on a full pipe would not exit.
    while (pump(-1))
        continue;
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR)
        continue;
    reaped_ = true;
    result_.max_rss_kib = usage.ru_maxrss;
    // Exit code 3 stays 3; death by SIGKILL, signal 9, gives 137, as in a shell.
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result_;
}

std::unique_ptr<Running> start(const std::string& program, const std::vector<std::string>& args,
                               const Options& options)
{
    signal(SIGPIPE, SIG_IGN); // a program that stops reading its input must not end the test
    int out[2], err[2], in[2], gone[2];
    // Close-on-exec keeps the program from inheriting stray pipe ends; the copies dup2 makes below
    // lose the flag. If it held in[1] itself, its input would not end.
    bool made = options.stdout_socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) == 0
                                      : pipe2(out, O_CLOEXEC) == 0;
    if (!made || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0 ||
        pipe2(gone, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    if (options.stdout_socket)
        shutdown(out[0], SHUT_WR); // read from one end, as from a pipe's
    close(gone[0]); // a pipe whose reader has gone: every write to it fails with EPIPE
    fcntl(in[1], F_SETFL, O_NONBLOCK); // feeding input never blocks draining the outputs

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Actions run in the order added, so relative output file names below are resolved inside this
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    if (options.close_stdin)
        posix_spawn_file_actions_addclose(&actions, 0);
    else if (options.input)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The first option that applies wins: closed, then reader gone, then file, and otherwise the
    // pipe or socket.
    if (options.close_stdout)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (options.reader_gone)
        posix_spawn_file_actions_adddup2(&actions, gone[1], 1);
    else if (options.stdout_file)
        posix_spawn_file_actions_addopen(
            &actions, 1, options.stdout_file->c_str(),
            options.stdout_read_write ? O_RDWR | O_CREAT : O_WRONLY | O_APPEND | O_CREAT, 0644);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (options.close_stderr)
        posix_spawn_file_actions_addclose(&actions, 2);
    else if (options.stderr_file)
        posix_spawn_file_actions_addopen(&actions, 2, options.stderr_file->c_str(),
                                         O_WRONLY | O_APPEND | O_CREAT, 0644);
    else
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    // The program starts with SIGPIPE as a shell would give it, not ignored,
    // and no signal blocked, unless SIGPIPE is asked to be.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t blocked;
    sigemptyset(&blocked);
    if (options.sigpipe_blocked)
        sigaddset(&blocked, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    // Without these flags the signal settings above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> words;
    // setpriv switches user and group, then runs the program; "--" ends its own options.
    if (options.user) {
        std::string id = std::to_string(*options.user);
        words = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env = environment(options.env);
    std::vector<char*> argv = pointers(words);
    std::vector<char*> envp = pointers(env);
    pid_t pid;
    // The error comes back as the return value, not through errno.
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(gone[1]);
    // The parent must drop its copies of the write ends, or reading would not reach end of file
    // after the program exits.
    close(out[1]);
    close(err[1]);
    close(in[0]);
    if (error != 0)
        throw std::runtime_error("spawn: " + std::string(std::strerror(error)));
    // With no input the write end goes at once, and -1 makes pump() pass over it.
    if (!options.input) {
        close(in[1]);
        in[1] = -1;
    }
    return std::make_unique<Running>(pid, out[0], err[0], in[1], options.input.value_or(""));
}

Result run(const std::vector<std::string>& args, const Options& options)
{
    return run_program(binary(), args, options);
}

Result run_program(const std::string& program, const std::vector<std::string>& args,
                   const Options& options)
{
    // finish() returns a copy of the result, so it outlives the temporary Running, whose
    // destructor finds the program already reaped.
    return start(program, args, options)->finish();
}

} // namespace process
