// End-to-end: -o FILE, opened as the shell's > opens it but never cut.
// A file is replaced only when the new one carries everything the user had
// on it (mode, group, ACL, extended attributes), else written in place; a
// failure midway leaves it as it was, or is said for what it is; a new
// file is made as > makes it; standard output or a closed standard
// stream is never written over the note file or into /dev/null; names in
// messages show no control byte.

#include "cli_fixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using e2e::attributes_of;
using e2e::Cli;
using e2e::NOBODY;
using e2e::report_of;
using e2e::sample;
using e2e::status_of;

namespace {

// A file of the test, as it is made and then found.
struct Kept {
    ino_t inode;
    mode_t mode;
    uid_t owner;
    gid_t group;
    std::map<std::string, std::string> attributes;
    int flags; // chattr's, as lsattr shows them
};

// What of a file is kept: its inode, mode, owner, group and attributes.
Kept kept(const fs::path& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    int flags = 0;
    if (int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK); fd >= 0) {
        ioctl(fd, FS_IOC_GETFLAGS, &flags);
        close(fd);
    }
    return {status.st_ino,       mode_t(status.st_mode & 07777), status.st_uid, status.st_gid,
            attributes_of(path), flags & FS_FL_USER_VISIBLE};
}

TEST_F(Cli, FileIsReplacedOnlyWhenAllItHadIsCarried)
{
    if (std::string missing = e2e::needs_program("setfacl", "acl"); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", sample());
    const std::string report = report_of(sample(), "notes.jot");
    bool root = geteuid() == 0;
    chmod(folder_.c_str(), 0777);
    fs::create_directory(folder_ / "locked");

    struct Case {
        const char* what;
        std::string setup; // run by sh in the test's folder, on old.txt
        bool replaced;     // a new inode, or the old one written in place
        bool as_nobody = false;
        std::string output = "old.txt";
    };
    const Case cases[] = {
        {"own file, mode 0640", "chmod 0640 old.txt", true},
        {"own file of another group", "chgrp 65534 old.txt", true},
        {"own file with an ACL", "setfacl -m u:65534:rw old.txt", true},
        {"own file with a user attribute", "setfattr -n user.note -v kept old.txt", true},
        {"own file with chattr's flags", "chattr +dA old.txt", true},
        {"own file without the ACL its folder gives new files",
         "mkdir acl && setfacl -d -m u:65534:rw acl && mv old.txt acl/", true, false,
         "acl/old.txt"},
        {"a file with a second link", "ln old.txt other.txt", false},
        {"through a symbolic link", "ln -s old.txt link.txt", false, false, "link.txt"},
        {"another user's file", "chown 65534 old.txt && chmod 0666 old.txt", false},
        {"own file in a folder one may not write",
         "mv old.txt locked/ && chown -R 65534 locked && chmod 0555 locked", false, true,
         "locked/old.txt"},
        {"own file of a group one is not in", "chown 65534:0 old.txt && chmod 0664 old.txt", false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string setup = c.setup;
        if ((setup.find("setfattr") != std::string::npos &&
             !e2e::needs_program("setfattr", "attr").empty()) ||
            (setup.find("chattr") != std::string::npos &&
             process::run_program("sh", {"-c", "touch f && chattr +d f && rm f"}, options_)
                     .status != 0))
            continue; // no attr, or a file system without chattr's flags
        if ((setup.find("setf") != std::string::npos ||
             setup.find("chattr") != std::string::npos) &&
            !e2e::needs_linux_calls("extended attribute calls").empty())
            continue; // attributes and flags the portable build cannot read
        bool needs_root = c.as_nobody || setup.find("chgrp") != std::string::npos ||
                          setup.find("chown") != std::string::npos;
        if (needs_root && !root)
            continue;
        write("old.txt", std::string(100000, 'o')); // longer than the report, which must end it
        ASSERT_EQ(process::run_program("sh", {"-c", setup}, options_).status, 0) << setup;
        fs::path file = folder_ / c.output;
        Kept before = kept(file);

        process::Options options = options_;
        if (c.as_nobody)
            options.user = NOBODY;
        process::Result result = process::run({"-o", c.output, "notes.jot"}, options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(e2e::read_file(file), report);
        Kept after = kept(file);
        EXPECT_EQ(after.inode != before.inode, c.replaced) << "replaced, or written in place";
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.attributes, before.attributes);
        EXPECT_EQ(after.flags, before.flags) << "chattr's flags";

        fs::remove_all(folder_ / "locked");
        fs::remove_all(folder_ / "acl");
        fs::create_directory(folder_ / "locked");
        for (const char* name : {"old.txt", "other.txt", "link.txt"})
            fs::remove(folder_ / name);
        EXPECT_EQ(listing(), "locked notes.jot ") << "a temporary file was left";
    }
}

TEST_F(Cli, AFailureMidwayLeavesTheFileWholeOrIsSaidForWhatItIs)
{
    // Faults injected by strace into the calls that replace FILE, write it
    // in place or make it: a temporary file that fails with an I/O error
    // fails the run with FILE as it was, and only what it cannot carry, or
    // want of room, sends the write in place; a step that fails once every
    // byte of the report is written says so.
    if (std::string missing = e2e::needs_program("strace", "strace"); !missing.empty())
        GTEST_SKIP() << missing;
    options_.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"; // no leak check under ptrace
    write("notes.jot", sample());
    const std::string report = report_of(sample(), "notes.jot");
    const std::string old_text(5000, 'o');
    enum class Left { as_it_was, in_place, report_then_old_text, none };
    struct Case {
        const char* setup;  // run by sh on old.txt, before the run
        const char* output; // -o
        const char* inject; // strace's -e inject=
        int status;
        std::string err;
        Left left;
    };
    const std::string cannot = "jotprint: cannot write the report to ";
    const std::string written = "jotprint: the report was written to old.txt but ";
    const std::string linked = "ln old.txt other.txt";
    const Case cases[] = {
        // Replaced: the temporary file fails as it is written, flushed or given FILE's mode.
        {"", "old.txt", "fsync:error=EIO:when=1", 2, cannot + "old.txt: Input/output error\n",
         Left::as_it_was},
        {"", "old.txt", "fsync:error=EIO:when=2", 2, cannot + "old.txt: Input/output error\n",
         Left::as_it_was},
        {"", "old.txt", "fsync:error=EIO:when=2+", 2, cannot + "old.txt: Input/output error\n",
         Left::as_it_was},
        {"", "old.txt", "fchmod:error=EIO", 2, cannot + "old.txt: Input/output error\n",
         Left::as_it_was},
        {"", "old.txt", "fchmod:error=EPERM", 0, "", Left::in_place},
        {"", "old.txt", "write:error=ENOSPC:when=2", 0, "", Left::in_place},
        {"", "old.txt", "rename,renameat:error=EXDEV", 0, "", Left::in_place},
        // In place: the room, then what follows the whole report's writing.
        {linked.c_str(), "old.txt", "fallocate:error=ENOSPC", 2,
         cannot + "old.txt: No space left on device\n", Left::as_it_was},
        {linked.c_str(), "old.txt", "fallocate:error=EOPNOTSUPP", 0, "", Left::in_place},
        {linked.c_str(), "old.txt", "ftruncate:error=ENOSPC", 2,
         written + "the old text after it could not be cut off: No space left on device\n",
         Left::report_then_old_text},
        {linked.c_str(), "old.txt", "fsync:error=EIO", 2,
         written + "could not be flushed to disk: Input/output error\n", Left::in_place},
        // New.
        {"rm old.txt", "new.txt", "fsync:error=EIO", 2, cannot + "new.txt: Input/output error\n",
         Left::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + ", " + c.inject);
        if (std::string(c.inject).rfind("fallocate", 0) == 0 &&
            !e2e::needs_linux_calls("fallocate").empty())
            continue;
        write("old.txt", old_text);
        ASSERT_EQ(process::run_program("sh", {"-c", c.setup}, options_).status, 0);
        ino_t inode = status_of(folder_ / "old.txt").st_ino;
        std::string command = std::string("exec strace -f -qq -o /dev/null -e inject=") + c.inject +
                              " \"$0\" -o " + c.output + " notes.jot";
        process::Result result =
            process::run_program("sh", {"-c", command, process::binary()}, options_);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err, c.err);
        if (c.left == Left::none) {
            EXPECT_FALSE(fs::exists(folder_ / c.output));
        } else {
            std::string want = c.left == Left::as_it_was  ? old_text
                               : c.left == Left::in_place ? report
                                                          : report + old_text.substr(report.size());
            std::string got = read(c.output);
            EXPECT_TRUE(got == want) << fixture::first_difference(want, got);
        }
        if (c.left != Left::none) {
            EXPECT_EQ(status_of(folder_ / c.output).st_ino, inode) << "FILE was replaced";
        }
        std::string left = listing();
        EXPECT_EQ(left.find(".jotprint-"), std::string::npos) << left;
        for (const char* name : {"old.txt", "other.txt", "new.txt"})
            fs::remove(folder_ / name);
    }
}

TEST_F(Cli, NewFileIsMadeAsTheShellMakesOne)
{
    // The umask, and a folder's default ACL (which the umask gives way to),
    // decide a new file's mode and ACL, for jotprint as for >.
    if (std::string missing = e2e::needs_program("setfacl", "acl"); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", sample());
    fs::create_directory(folder_ / "plain");
    fs::create_directory(folder_ / "acl");
    ASSERT_EQ(process::run_program("setfacl", {"-d", "-m", "u::rwx,g::r-x,o::---", "acl"}, options_)
                  .status,
              0);
    for (const char* folder : {"plain", "acl"}) {
        for (const char* mask : {"022", "077"}) {
            std::string command = std::string("umask ") + mask + " && : > " + folder +
                                  "/shell.txt && exec \"$0\" -o " + folder + "/new.txt notes.jot";
            process::Result result =
                process::run_program("sh", {"-c", command, process::binary()}, options_);
            ASSERT_EQ(result.status, 0) << result.err;
            Kept shell = kept(folder_ / folder / "shell.txt");
            Kept made = kept(folder_ / folder / "new.txt");
            EXPECT_EQ(made.mode, shell.mode) << folder << " under umask " << mask;
            EXPECT_EQ(made.attributes, shell.attributes) << folder << " under umask " << mask;
            EXPECT_EQ(read(std::string(folder) + "/new.txt"), report_of(sample(), "notes.jot"));
            fs::remove(folder_ / folder / "shell.txt");
            fs::remove(folder_ / folder / "new.txt");
            EXPECT_TRUE(fs::is_empty(folder_ / folder)) << "a temporary file was left";
        }
    }
}

TEST_F(Cli, StandardOutputThatIsTheNoteFileIsRefused)
{
    // As cat refuses: before the console's line end, whatever -o says.
    write("notes.jot", sample());
    struct Case {
        std::vector<std::string> args;
        bool read_write; // 1<> notes.jot, or >> notes.jot
        bool stderr_too; // 2>> notes.jot as well: nothing is said at all
    };
    const Case cases[] = {
        {{"-o", "-", "notes.jot"}, true, false},
        {{"-o", "-", "notes.jot"}, false, false},
        {{"-o", "/dev/stdout", "notes.jot"}, false, false},
        {{"-o", "out.txt", "notes.jot"}, false, false},
        {{"-o", "-", "notes.jot"}, false, true},
        {{"notes.jot", "t", "-o", "-"}, false, false},
    };
    for (const Case& c : cases) {
        process::Options options = options_;
        options.stdout_file = (folder_ / "notes.jot").string();
        options.stdout_read_write = c.read_write;
        if (c.stderr_too)
            options.stderr_file = (folder_ / "notes.jot").string();
        process::Result result = process::run(c.args, options);
        std::string what = c.args[1] + (c.read_write ? " 1<>" : " >>");
        EXPECT_EQ(result.status, 2) << what;
        EXPECT_EQ(result.err, c.stderr_too ? ""
                                           : "jotprint: cannot write to standard output: it is "
                                             "the note file\n")
            << what;
        EXPECT_EQ(read("notes.jot"), sample()) << what;
        EXPECT_EQ(listing(), "notes.jot ") << what;
    }

    // Nor does a bad command line say a word into it, nor the help or the
    // version: the note file is known before anything is said.
    struct Said {
        std::vector<std::string> args;
        bool on_error; // what is said goes to standard error, else to standard output
    };
    const Said said[] = {
        {{"--bogus", "notes.jot"}, true},
        {{"-T", "bogus", "notes.jot"}, true},
        {{"-o", "x", "-P", "y", "notes.jot"}, true},
        {{"--help", "notes.jot"}, false},
        {{"-V", "notes.jot"}, false},
        {{"notes.jot", "-T", "bogus"}, true},
        {{"notes.jot", "--help"}, false},
    };
    for (const Said& c : said) {
        process::Options options = options_;
        (c.on_error ? options.stderr_file : options.stdout_file) = (folder_ / "notes.jot").string();
        process::Result result = process::run(c.args, options);
        EXPECT_EQ(result.status, 2) << c.args[0];
        EXPECT_EQ(read("notes.jot"), sample()) << c.args[0];
    }

    // Standard error alone that is the note file gets nothing, not even a warning.
    const std::string full = fixture::fifty_two_file();
    write("full.jot", full);
    options_.stderr_file = (folder_ / "full.jot").string();
    process::Result result = run({"-o", "out.txt", "full.jot"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("full.jot"), full);
    EXPECT_EQ(read("out.txt"), report_of(full, "full.jot"));
}

TEST_F(Cli, ClosedStandardStreamIsNoDestination)
{
    // A stream closed at start stays closed: -o naming it is refused, never
    // /dev/null, which stands in for nothing jotprint writes.
    write("notes.jot", sample());
    for (const char* input : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
        process::Options options = options_;
        options.close_stdin = true;
        process::Result result = process::run({"-o", input, "notes.jot"}, options);
        EXPECT_EQ(result.status, 2) << input;
        EXPECT_EQ(result.err, std::string("jotprint: cannot write the report to ") + input +
                                  ": standard input was closed when jotprint started\n");
    }
    struct Case {
        bool close_stdout;
        std::string output;
    };
    const Case cases[] = {
        {false, "/dev/stderr"}, {false, "/proc/self/fd/2"}, {false, "/dev/fd/2"},
        {true, "/dev/stdout"},  {true, "/proc/self/fd/1"},
    };
    for (const Case& c : cases) {
        process::Options options = options_;
        options.close_stdout = c.close_stdout;
        options.close_stderr = !c.close_stdout;
        options.env["LOG"] = (folder_ / "log.txt").string();
        // The stream still open goes to log.txt: the console's line end, or what jotprint says.
        std::string command = "exec \"$0\" -o " + c.output + " notes.jot " +
                              (c.close_stdout ? "2>\"$LOG\"" : ">\"$LOG\"");
        process::Result result =
            process::run_program("sh", {"-c", command, process::binary()}, options);
        EXPECT_EQ(result.status, 2) << c.output;
        if (!c.close_stdout) {
            EXPECT_EQ(read("log.txt"), "\n") << c.output;
        }
        EXPECT_EQ(listing(), "log.txt notes.jot ") << c.output;
    }

    // A note file named by the stand-in of a closed stream reads as empty.
    options_.close_stdout = true;
    options_.stderr_file = (folder_ / "err.txt").string();
    process::Result result = run({"-o", "out.txt", "/dev/stdout"});
    EXPECT_EQ(result.status, 2);
    EXPECT_FALSE(fs::exists(folder_ / "out.txt"));
}

TEST_F(Cli, NamesInMessagesShowNoControlBytes)
{
    write("notes.jot", sample());
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-o", "no\x1b[2Jsuch/x\xC0\xAA", "notes.jot"},
         "jotprint: cannot write the report to no\\033[2Jsuch/x\\300\\252: No such file or "
         "directory\n"},
        {{"-o", "f\xC3\xBCr\\/x", "notes.jot"},
         "jotprint: cannot write the report to f\xC3\xBCr\\\\/x: No such file or directory\n"},
        // Format characters, which would turn the rest of the line around
        // (U+202E, U+2066) or hide (U+200B, U+FEFF, U+E0041), but not the
        // narrow no-break space U+202F beside them.
        {{"-o",
          "a\xE2\x80\xAE"
          "b\xE2\x81\xA6"
          "c\xE2\x80\x8B"
          "d\xEF\xBB\xBF"
          "e\xF3\xA0\x81\x81"
          "f\xE2\x80\xAFg/x",
          "notes.jot"},
         "jotprint: cannot write the report to "
         "a\\342\\200\\256b\\342\\201\\246c\\342\\200\\213d\\357\\273\\277e\\363\\240\\201\\201f"
         "\xE2\x80\xAFg/"
         "x: No such file or directory\n"},
        {{"-T",
          "\x9b"
          "31m",
          "notes.jot"},
         "jotprint: bad command line: unknown device \\23331m (the devices are raw, utf8, pdf, "
         "json, csv and markdown)\n" +
             e2e::USAGE},
        {{"-\x07", "notes.jot"},
         "jotprint: bad command line: unknown option -\\007\n" + e2e::USAGE},
    };
    for (const Case& c : cases) {
        process::Result result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
    }

    // TMPDIR too, where a piped note file cannot be kept.
    options_.env["TMPDIR"] = "/no\x1b]0;title\x07such";
    options_.input = fixture::far_title_file();
    process::Result result = run({"-o", "out.txt", "/dev/stdin"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "jotprint: cannot keep the piped note file in /no\\033]0;title\\007such: "
                          "No such file or directory (TMPDIR names the folder)\n");
}

TEST_F(Cli, AFileSizeLimitLeavesEveryFileAsItWas)
{
    // Under ulimit -f, no file is written to the limit and cut there.
    write("notes.jot", fixture::largest_file());
    const std::string old_text = "the old text\n";
    write("own.txt", old_text);
    write("linked.txt", old_text);
    fs::create_hard_link(folder_ / "linked.txt", folder_ / "second.txt");
    for (const char* output : {"own.txt", "linked.txt", "new.txt"}) {
        std::string command = std::string("ulimit -f 8 && exec \"$0\" -o ") + output + " notes.jot";
        process::Result result =
            process::run_program("bash", {"-c", command, process::binary()}, options_);
        EXPECT_EQ(result.status, 2) << output;
        EXPECT_NE(result.err.find(std::string("jotprint: cannot write the report to ") + output +
                                  ": File too large\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(read(output), std::string(output) == "new.txt" ? "" : old_text) << output;
    }
    EXPECT_EQ(listing(), "linked.txt notes.jot own.txt second.txt ") << "a temporary file was left";

    // Nor a standard output that appends to a file: it keeps what it held
    // and the console's line end, and takes none of the report.
    write("log.txt", old_text);
    process::Result streamed = process::run_program(
        "bash", {"-c", "ulimit -f 8 && exec \"$0\" -o - notes.jot >> log.txt", process::binary()},
        options_);
    EXPECT_EQ(streamed.status, 2);
    EXPECT_NE(streamed.err.find("jotprint: cannot write the report to standard output: File too "
                                "large\n"),
              std::string::npos)
        << streamed.err;
    EXPECT_EQ(read("log.txt"), old_text + "\n");
}

TEST_F(Cli, AFolderWithNoRoomForATemporaryNameIsWrittenAsTheShellWrites)
{
    // A folder whose name leaves no room, within PATH_MAX, for a temporary
    // file's: FILE is written in place, or made as > makes it, where > can.
    write("notes.jot", sample());
    std::string folder;
    while (folder.size() < 4085)
        folder += (folder.empty() ? "" : "/") +
                  std::string(std::min<size_t>(200, 4085 - folder.size() - 1), 'd');
    // Made, written and read by relative paths: the test's folder and it pass PATH_MAX.
    ASSERT_EQ(process::run_program("mkdir", {"-p", folder}, options_).status, 0);
    const std::string old = folder + "/old.txt";
    ASSERT_EQ(process::run_program("sh", {"-c", "echo old > \"$0\"", old}, options_).status, 0);
    for (const std::string& output : {old, folder + "/new.txt"}) {
        process::Result result = run({"-o", output, "notes.jot"});
        EXPECT_EQ(result.status, 0)
            << output.substr(folder.size()) << ": "
            << result.err.substr(result.err.size() > 60 ? result.err.size() - 60 : 0);
        EXPECT_EQ(process::run_program("cat", {output}, options_).out,
                  report_of(sample(), "notes.jot"))
            << output.substr(folder.size());
    }
    process::Result left = process::run_program("ls", {"-A", folder}, options_);
    EXPECT_EQ(left.out, "new.txt\nold.txt\n");
}

TEST_F(Cli, AnAppendOnlyFolderKeepsNoTemporaryFile)
{
    // A folder that keeps every file made in it (chattr +a) gets no
    // temporary file that could not go again: FILE is written in place, or
    // made as > makes it.
    if (std::string missing = e2e::needs_root(); !missing.empty())
        GTEST_SKIP() << missing;
    if (std::string missing = e2e::needs_linux_calls("FS_IOC_GETFLAGS, and cannot tell such a "
                                                     "folder");
        !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", sample());
    fs::create_directory(folder_ / "kept");
    write("kept/old.txt", "the old text\n");
    if (process::run_program("chattr", {"+a", "kept"}, options_).status != 0)
        GTEST_SKIP() << "this file system has no append-only folders";
    for (const char* output : {"kept/old.txt", "kept/new.txt"}) {
        process::Result result = run({"-o", output, "notes.jot"});
        EXPECT_EQ(result.status, 0) << output << ": " << result.err;
        EXPECT_EQ(read(output), report_of(sample(), "notes.jot")) << output;
    }
    std::string names = listing("kept");
    process::run_program("chattr", {"-a", "kept"}, options_);
    EXPECT_EQ(names.find(".jotprint-"), std::string::npos) << names;
}

TEST_F(Cli, APipedNoteFileLeavesNothingInTmpdir)
{
    // The spool that keeps a pipe past its first 64 KiB is removed from
    // its folder as soon as it is made.
    fs::create_directory(folder_ / "tmp");
    options_.env["TMPDIR"] = (folder_ / "tmp").string();
    options_.input = fixture::far_title_file();
    process::Result result = run({"-o", "out.txt", "/dev/stdin"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(read("out.txt").find("Far away title"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
}

} // namespace
