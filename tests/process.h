// Running the real jotprint binary for end-to-end tests.

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace process {

struct Result {
    std::string out;      // standard output: the console, and the report with -o -
    std::string err;      // standard error
    int status = -1;      // exit status, or 128 + signal
    long max_rss_kib = 0; // peak resident memory
};

struct Options {
    std::string folder = ".";         // working folder
    std::optional<std::string> input; // standard input through a pipe; /dev/null without
    // Set in (or, without a value, taken out of) the environment.
    std::map<std::string, std::optional<std::string>> env;
    bool close_stdin = false;               // start with standard input closed
    bool close_stdout = false;              // start with standard output closed
    bool stdout_socket = false;             // standard output a socket, read as the pipe is
    bool close_stderr = false;              // start with standard error closed
    bool reader_gone = false;               // standard output a pipe that nobody reads
    bool sigpipe_blocked = false;           // start with SIGPIPE blocked
    std::optional<std::string> stdout_file; // standard output appended to this file
    bool stdout_read_write = false;         // ... or opened as 1<> opens it, at its start
    std::optional<std::string> stderr_file; // standard error appended to this file
    std::optional<unsigned> user;           // run as this user and group id (through setpriv)
};

// A program started and not yet waited for.
class Running {
  public:
    Running(pid_t pid, int out, int err, int in, std::string input);
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running();

    pid_t pid() const { return pid_; }

    // What it has written on standard error so far.
    const std::string& error_so_far() const { return result_.err; }

    // Read what it writes until its standard error holds text; false when
    // it closes its outputs, or seconds pass, first.
    bool wait_for_error(const std::string& text, int seconds = 20);

    // Feed its input, read its outputs to their end, and wait for it.
    Result finish();

  private:
    // Read what is ready within timeout_ms; false when nothing is left open.
    bool pump(int timeout_ms);

    pid_t pid_;
    int fds_[3]; // its standard output and error, read; its standard input, written
    std::string input_;
    size_t fed_ = 0;
    Result result_;
    bool reaped_ = false;
};

// Start any program, found on PATH, with args.
std::unique_ptr<Running> start(const std::string& program, const std::vector<std::string>& args,
                               const Options& options = {});

// Run the jotprint binary with args and wait for it.
Result run(const std::vector<std::string>& args, const Options& options = {});

// Run any program, found on PATH, with args and wait for it.
Result run_program(const std::string& program, const std::vector<std::string>& args,
                   const Options& options = {});

// The path of the jotprint binary under test: the one built beside the
// tests, or the one JOTPRINT_UNDER_TEST names (to hold another build to
// the same tests).
std::string binary();

} // namespace process
