// End-to-end: the kernel's protections of sticky folders apply to -o FILE
// as they apply to the shell's >. With fs.protected_regular and
// fs.protected_fifos on, a file or FIFO that another user planted in a
// world-writable sticky folder (as /tmp is) cannot be opened to write with
// O_CREAT, even by root. The test turns both on, and back as they were
// when it ends, however it ends; it runs alone (the settings are the
// machine's), as root, and is skipped where /proc/sys cannot be written.

#include "cli_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using e2e::Cli;
using e2e::sample;

namespace {

// A kernel setting under /proc/sys/fs, set for as long as this lives.
class Setting {
  public:
    explicit Setting(const std::string& name) : path_("/proc/sys/fs/" + name)
    {
        before_ = e2e::read_file(path_);
    }
    ~Setting()
    {
        if (!before_.empty())
            std::ofstream(path_) << before_;
    }

    // Set it; false when it cannot be.
    bool set(const std::string& value)
    {
        if (before_.empty())
            return false;
        std::ofstream out(path_);
        out << value << "\n";
        out.close();
        return bool(out) && e2e::read_file(path_) == value + "\n";
    }

  private:
    std::string path_;
    std::string before_;
};

TEST_F(Cli, StickyFolderProtectionsApply)
{
    if (std::string missing = e2e::needs_root(); !missing.empty())
        GTEST_SKIP() << missing;
    Setting regular("protected_regular"), fifos("protected_fifos");
    if (!regular.set("1") || !fifos.set("1"))
        GTEST_SKIP() << "/proc/sys/fs cannot be written here";

    // A folder as /tmp is: root's, world-writable and sticky; in it, a file
    // and a FIFO of another user's that anyone may write.
    write("notes.jot", sample());
    fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    std::ofstream(shared / "planted.txt") << "planted\n";
    ASSERT_EQ(mkfifo((shared / "planted.fifo").c_str(), 0666), 0);
    for (const char* name : {"planted.txt", "planted.fifo"}) {
        ASSERT_EQ(chown((shared / name).c_str(), e2e::NOBODY, e2e::NOBODY), 0);
        chmod((shared / name).c_str(), 0666);
    }
    // A reader on the FIFO, so that an open that is let through does not wait.
    int reader = open((shared / "planted.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    for (const char* name : {"planted.txt", "planted.fifo"}) {
        std::string path = (shared / name).string();
        process::Result shell =
            process::run_program("sh", {"-c", "echo x > \"$0\"", path}, options_);
        ASSERT_NE(shell.status, 0) << "the shell's > was let through: the protections are off";
        process::Result result = run({"-o", path, "notes.jot"});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_EQ(result.err,
                  "jotprint: cannot write the report to " + path + ": Permission denied\n");
    }
    EXPECT_EQ(e2e::read_file(shared / "planted.txt"), "planted\n");
    char got[16];
    EXPECT_LE(::read(reader, got, sizeof got), 0) << "the FIFO was written";
    close(reader);
}

} // namespace
