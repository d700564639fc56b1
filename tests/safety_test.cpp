// End-to-end: the user's files are safe. The note file is never written,
// a stream's earlier content is never truncated, the kernel's permission
// checks apply to every file written, a file's owner and links stay as
// they were, and lp sees none of jotprint's own descriptors.

#include "cli_fixture.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using e2e::Cli;
using e2e::report_of;
using e2e::sample;
using fixture::Length;

namespace {

using e2e::NOBODY;
using e2e::status_of;

TEST_F(Cli, TheNoteFileIsNeverTheDestination)
{
    write("notes.jot", sample());
    fs::create_hard_link(folder_ / "notes.jot", folder_ / "hard.jot");
    fs::create_symlink("notes.jot", folder_ / "soft.jot");
    const std::string outputs[] = {"notes.jot", "./notes.jot", "hard.jot", "soft.jot",
                                   (folder_ / "notes.jot").string()};
    for (const std::string& output : outputs) {
        process::Result result = run({"-o", output, "notes.jot"});
        EXPECT_EQ(result.status, 2) << output;
        EXPECT_EQ(result.out, "\n") << output;
        EXPECT_EQ(result.err,
                  "jotprint: cannot write the report to " + output + ": it is the note file\n");
        EXPECT_EQ(read("notes.jot"), sample()) << output;
    }
    EXPECT_EQ(listing(), "hard.jot notes.jot soft.jot ");
}

TEST_F(Cli, AStreamKeepsWhatItHolds)
{
    // -o naming the file standard output (or standard error) already writes
    // to appends the report there, after the console's line end.
    write("notes.jot", sample());
    const std::string report = report_of(sample(), "notes.jot");
    for (const std::string output : {"/dev/stdout", "/proc/self/fd/1", "log.txt"}) {
        write("log.txt", "earlier lines\n");
        options_.stdout_file = (folder_ / "log.txt").string();
        process::Result result = run({"-o", output, "notes.jot"});
        EXPECT_EQ(result.status, 0) << output << ": " << result.err;
        EXPECT_EQ(read("log.txt"), "earlier lines\n\n" + report) << output;
    }
    options_.stdout_file.reset();

    // A standard error open on FILE for reading alone is no stream to it:
    // FILE is written as any other.
    write("out.txt", "earlier lines\n");
    process::Result reading = process::run_program(
        "sh", {"-c", "exec \"$0\" -o out.txt notes.jot 2<out.txt", process::binary()}, options_);
    EXPECT_EQ(reading.status, 0) << reading.err;
    EXPECT_EQ(read("out.txt"), report);

    // A standard output that cannot be opened anew, a socket, is written as it is.
    options_.stdout_socket = true;
    process::Result socket = run({"-o", "/dev/stdout", "notes.jot"});
    EXPECT_EQ(socket.status, 0) << socket.err;
    EXPECT_EQ(socket.out, "\n" + report);
    options_.stdout_socket = false;

    process::Result result = run({"-o", "/dev/stderr", "notes.jot"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "\n");
    EXPECT_EQ(result.err, report);
}

TEST_F(Cli, AReaderThatGoesAwayEndsItQuietlyAsItEndsCat)
{
    // With SIGPIPE at its default, by the signal, quietly; ignored or
    // blocked at start, as cat then sees it, a write's failure, said.
    write("notes.jot", sample());
    options_.reader_gone = true;
    enum class Sigpipe { at_its_default, ignored, blocked };
    for (Sigpipe c : {Sigpipe::at_its_default, Sigpipe::ignored, Sigpipe::blocked}) {
        process::Options options = options_;
        options.sigpipe_blocked = c == Sigpipe::blocked;
        auto started = [&](const std::string& program, std::vector<std::string> args) {
            if (c != Sigpipe::ignored)
                return process::run_program(program, args, options);
            args.insert(args.begin(), {"-c", "trap '' PIPE; exec \"$0\" \"$@\"", program});
            return process::run_program("bash", args, options);
        };
        process::Result cat = started("cat", {"notes.jot"});
        process::Result result = started(process::binary(), {"-o", "-", "notes.jot"});
        if (c == Sigpipe::at_its_default) {
            EXPECT_EQ(cat.status, 128 + SIGPIPE);
            EXPECT_EQ(result.status, cat.status);
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(cat.status, 1) << cat.err;
            EXPECT_EQ(result.status, 2) << (c == Sigpipe::ignored ? "ignored" : "blocked");
            EXPECT_EQ(result.err, "jotprint: cannot write to standard output: Broken pipe\n")
                << (c == Sigpipe::ignored ? "ignored" : "blocked");
        }
    }
}

TEST_F(Cli, OwnersLinksAndPermissionsStay)
{
    write("notes.jot", sample());
    const std::string report = report_of(sample(), "notes.jot");

    // A file with a second link is written in place: both names show it.
    write("linked.txt", "old");
    fs::create_hard_link(folder_ / "linked.txt", folder_ / "other.txt");
    ASSERT_EQ(run({"-o", "linked.txt", "notes.jot"}).status, 0);
    EXPECT_EQ(read("other.txt"), report);
    EXPECT_EQ(status_of(folder_ / "linked.txt").st_nlink, 2u);

    if (geteuid() != 0) {
        // The user's own file that the user may not write is refused.
        write("locked.txt", "old");
        chmod((folder_ / "locked.txt").c_str(), 0444);
        process::Result result = run({"-o", "locked.txt", "notes.jot"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err,
                  "jotprint: cannot write the report to locked.txt: Permission denied\n");
        EXPECT_EQ(read("locked.txt"), "old");
        GTEST_SKIP() << "the cases of other users' files need root, to make them";
    }

    // Root writing a user's file leaves it the user's.
    write("users.txt", "old");
    ASSERT_EQ(chown((folder_ / "users.txt").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(run({"-o", "users.txt", "notes.jot"}).status, 0);
    EXPECT_EQ(read("users.txt"), report);
    EXPECT_EQ(status_of(folder_ / "users.txt").st_uid, NOBODY);

    // A user who may not write a file is refused, in a folder the user may
    // write, whoever owns the file; nothing in the folder changes.
    chmod(folder_.c_str(), 0777);
    for (const char* name : {"roots.txt", "own.txt"}) {
        write(name, "old");
        chmod((folder_ / name).c_str(), 0444);
    }
    ASSERT_EQ(chown((folder_ / "own.txt").c_str(), NOBODY, NOBODY), 0);
    options_.user = NOBODY;
    for (const char* name : {"roots.txt", "own.txt"}) {
        process::Result result = run({"-o", name, "notes.jot"});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_EQ(result.err, std::string("jotprint: cannot write the report to ") + name +
                                  ": Permission denied\n");
        EXPECT_EQ(read(name), "old");
        EXPECT_EQ(status_of(folder_ / name).st_uid, std::string(name) == "own.txt" ? NOBODY : 0u);
    }
    EXPECT_EQ(listing(), "linked.txt notes.jot other.txt own.txt roots.txt users.txt ");
}

TEST_F(Cli, APipedNoteFileThatCannotBeKeptIsAFailure)
{
    // A spool that cannot be made, and one that would hold more than 1 MiB
    // past the pipe's first 64 KiB that is not zeros: here a reference whose
    // digits run on through 2 MiB, read to their end, which the same bytes
    // in a file print.
    fixture::NoteFileBuilder digits;
    digits.add({'L', "A1 digits", {"text"}});
    digits.put(fixture::record_offset(0) + 4, std::string(2 << 20, '1'));
    write("digits.jot", digits.bytes());
    process::Result in_a_file = run({"-o", "out.txt", "digits.jot"});
    ASSERT_EQ(in_a_file.status, 0) << in_a_file.err;
    fs::remove(folder_ / "out.txt");
    fs::create_directory(folder_ / "tmp");

    const std::string no_folder = (folder_ / "no such folder").string();
    struct Case {
        std::string bytes;
        std::string tmpdir;
        std::string err;
    };
    const Case cases[] = {
        {fixture::far_title_file(), no_folder,
         "jotprint: cannot keep the piped note file in " + no_folder +
             ": No such file or directory (TMPDIR names the folder)\n"},
        {digits.bytes(), (folder_ / "tmp").string(),
         "jotprint: cannot keep the piped note file: past its first 64 KiB, it gives more than "
         "1 MiB that is not zeros\n"},
    };
    for (const Case& c : cases) {
        options_.input = c.bytes;
        options_.env["TMPDIR"] = c.tmpdir;
        process::Result result = run({"-o", "out.txt", "/dev/stdin"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "\n");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(listing(), "digits.jot tmp ");
        EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
    }
}

TEST_F(Cli, LpSeesOnlyStandardInputOutputAndError)
{
    // Whether lp has a standard error, before the shell opens anything; and
    // what each of its descriptors is.
    stand_in("lp", "if [ -e /proc/$$/fd/2 ]; then echo open; else echo closed; fi > \"$LP_FD2\"\n"
                   "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > \"$LP_FDS\"\n"
                   "cat > /dev/null\n");
    options_.env["LP_FD2"] = (folder_ / "lp.fd2").string();
    options_.env["LP_FDS"] = (folder_ / "lp.fds").string();
    write("notes.jot", fixture::far_title_file());

    // Read from a file, and piped through the spool.
    for (bool piped : {false, true}) {
        if (piped)
            options_.input = fixture::far_title_file();
        process::Result result = run({piped ? "/dev/stdin" : "notes.jot"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::string fds = read("lp.fds");
        EXPECT_EQ(fds.find("(deleted)"), std::string::npos) << fds;
        EXPECT_EQ(fds.find("notes.jot"), std::string::npos) << fds;
    }

    // A standard error closed at start reaches lp as the stand-in that holds
    // its place, so that no file lp opens becomes its standard error.
    options_.input.reset();
    options_.close_stderr = true;
    ASSERT_EQ(run({"notes.jot"}).status, 0);
    EXPECT_EQ(read("lp.fd2"), "open\n");
}

} // namespace
