// Running the real jotprint binary for end-to-end tests.

#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::string name = entry.substr(0, entry.find('='));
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
    std::vector<char*> out;
    for (std::string& word : words)
        out.push_back(word.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::string binary()
{
    return JOTPRINT_BINARY;
}

// Run the jotprint binary with args and wait for it.
Result run(const std::vector<std::string>& args, const Options& options)
{
    return run_program(binary(), args, options);
}

// Run any program, found on PATH, with args and wait for it.
Result run_program(const std::string& program, const std::vector<std::string>& args,
                   const Options& options)
{
    signal(SIGPIPE, SIG_IGN); // a program that stops reading its input must not end the test
    int out[2], err[2], in[2], gone[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0 ||
        pipe2(gone, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    close(gone[0]); // a pipe whose reader has gone: every write to it fails with EPIPE
    fcntl(in[1], F_SETFL, O_NONBLOCK); // feeding input never blocks draining the outputs

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    if (options.input)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.close_stdout)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (options.reader_gone)
        posix_spawn_file_actions_adddup2(&actions, gone[1], 1);
    else if (options.stdout_file)
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file->c_str(),
                                         O_WRONLY | O_APPEND | O_CREAT, 0644);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    // The program starts with SIGPIPE as a shell would give it, not ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words;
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
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(gone[1]);
    close(out[1]);
    close(err[1]);
    close(in[0]);
    if (error != 0)
        throw std::runtime_error("spawn: " + std::string(std::strerror(error)));

    // Feed standard input and drain both outputs together, so nothing blocks.
    Result result;
    std::string input = options.input.value_or("");
    size_t fed = 0;
    if (!options.input) {
        close(in[1]);
        in[1] = -1;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    int open_outputs = 2;
    while (open_outputs > 0 || fds[2].fd >= 0) {
        if (fds[2].fd >= 0 && fed == input.size()) {
            close(fds[2].fd);
            fds[2].fd = -1;
            continue;
        }
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_outputs;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, size_t(got));
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            ssize_t done = write(fds[2].fd, input.data() + fed, input.size() - fed);
            if (done < 0 && errno == EAGAIN)
                continue;
            if (done < 0) {
                close(fds[2].fd); // the program stopped reading
                fds[2].fd = -1;
            } else {
                fed += size_t(done);
            }
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.max_rss_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace process
