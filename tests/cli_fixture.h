// What the end-to-end tests share: a folder per test, the binary run in it,
// and the core's own report to hold its output against.

#pragma once

#include "core_harness.h"
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace e2e {

namespace fs = std::filesystem;

// A note file of three notes over two kinds.
inline std::string sample()
{
    return fixture::note_file({
        {'L', "B7 Budget", {"Plan the  budget", "for next year"}},
        {'T',
         "A title note",
         {"Kind T notes have", "titles, no reference"},
         fixture::Length::long_note},
        {'L', "A12 Early", {"Sorted first"}},
    });
}

// A whole file's bytes; empty when there is none.
inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the core makes of a note file under a given name.
inline harness::Outcome core_outcome(const std::string& bytes, const std::string& name,
                                     const std::string& kind = "")
{
    harness::MemoryPlatform platform;
    platform.files[name] = bytes;
    std::vector<const char*> argv = {"jotprint", name.c_str()};
    if (!kind.empty())
        argv.push_back(kind.c_str());
    auto state = std::make_unique<jot::RunState>();
    platform.run(*state, argv);
    return platform.outcome;
}

// The report the core makes of a note file under a given name.
inline std::string report_of(const std::string& bytes, const std::string& name,
                             const std::string& kind = "")
{
    return core_outcome(bytes, name, kind).report;
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "jotprint-test-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        options_.folder = folder_;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Write a file in the test's folder.
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    // Read a file in the test's folder.
    std::string read(const std::string& name) { return read_file(folder_ / name); }

    // The names in the test's folder, sorted.
    std::string listing()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names)
            out += name + " ";
        return out;
    }

    process::Result run(const std::vector<std::string>& args)
    {
        return process::run(args, options_);
    }

    fs::path folder_;
    process::Options options_;
};

} // namespace e2e
