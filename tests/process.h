// Running the real jotprint binary for end-to-end tests.

#pragma once

#include <map>
#include <optional>
#include <string>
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
    bool close_stdout = false;              // start with standard output closed
    bool reader_gone = false;               // standard output a pipe that nobody reads
    std::optional<std::string> stdout_file; // standard output appended to this file
    std::optional<unsigned> user;           // run as this user and group id (through setpriv)
};

// Run the jotprint binary with args and wait for it.
Result run(const std::vector<std::string>& args, const Options& options = {});

// Run any program, found on PATH, with args and wait for it.
Result run_program(const std::string& program, const std::vector<std::string>& args,
                   const Options& options = {});

// The path of the jotprint binary under test.
std::string binary();

} // namespace process
