// End-to-end: the real binary, its command line, its destinations and input.

#include "cli_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>

using fixture::first_difference;
using fixture::Length;
using fixture::M;
using fixture::Note;
namespace fs = std::filesystem;
using e2e::Cli;
using e2e::report_of;
using e2e::sample;

namespace {

using e2e::USAGE;

// One command line and its outcome. console is the text expected ahead of the report; for a status
// other than 0 it is the whole of standard output.
struct Case {
    std::vector<std::string> args;
    std::string console;
    std::string kind; // the KIND the report is made for, when it is printed
    int status;
    // Each row below leaves this out, so each one also asserts that nothing reaches standard
    // error, even when the status is 1 or 2.
    std::string error = "";
};

// Runs each command line with the report sent to standard output. Status 2 goes with a file that
// is not named, cannot be opened or is not a note file, 1 with a note file that yields no note,
// and 0 with a printed report.
TEST_F(Cli, ConsoleReportAndStatus)
{
    write("notes.jot", sample());
    write("plain.txt", std::string(400, 'x'));
    // Unlike plain.txt this is accepted as a note file, but it holds no note, so it ends with
    // status 1 and not 2.
    write("empty.jot", fixture::NoteFileBuilder().put(214, "L").bytes());
    // Of several KIND arguments the first one counts: -t -x more gives the report for -t. A
    // leading slash or backslash is dropped and case does not matter, so /t is expected to match T
    // and \l to match L.
    const Case cases[] = {
        {{"-o", "-"}, fixture::console::NO_FILE_NAME, "", 2},
        {{"-o", "-", "missing.jot"}, fixture::console::CANNOT_OPEN, "", 2},
        {{"-o", "-", "."}, fixture::console::CANNOT_OPEN, "", 2},
        {{"-o", "-", "plain.txt", "/t"}, fixture::console::NOT_A_NOTE_FILE, "", 2},
        {{"-o", "-", "empty.jot"}, fixture::console::NO_NOTE_TAKEN, "", 1},
        {{"-o", "-", "notes.jot", "s"}, fixture::console::NO_NOTE_TAKEN, "", 1},
        {{"-o", "-", "notes.jot"}, "\n", "A", 0},
        {{"-o", "-", "notes.jot", "/t"}, "\n", "T", 0},
        {{"-o", "-", "notes.jot", "-t", "-x", "more"}, "\n", "-t", 0},
        {{"-o", "-", "--", "notes.jot", "L"}, "\n", "L", 0},
        {{"--output=-", "notes.jot", "\\l"}, "\n", "L", 0},
    };
    for (const Case& c : cases) {
        process::Result result = run(c.args);
        std::string expected = c.console;
        // For notes.jot /t the expected text is a newline followed by the report made for kind T.
        // Failed rows keep the console text alone, so a partial report would show up as a
        // difference.
        if (c.status == 0)
            expected += report_of(sample(), "notes.jot", c.kind);
        EXPECT_EQ(result.out, expected) << c.args.back() << "\n"
                                        << first_difference(expected, result.out);
        EXPECT_EQ(result.status, c.status) << c.args.back();
        EXPECT_EQ(result.err, c.error) << c.args.back();
    }

    // A NOTEFILE named - is the file of that name, never an option.
    write("-", sample());
    // The first - is the argument of -o and means standard output; the second stands in the place
    // of NOTEFILE.
    process::Result dash = run({"-o", "-", "-"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, "\n" + report_of(sample(), "-"));
}

// Command lines that are settled before any note file is read: the test never creates notes.jot,
// yet the rows that name it still get help or a usage error rather than a complaint about the
// file.
TEST_F(Cli, Options)
{
    struct Option {
        std::vector<std::string> args;
        int status;
        // Only the beginning of standard output, since the help goes on after the usage line.
        // Empty means that nothing at all may be printed.
        std::string out_starts;
        std::string err;
    };
    // Names must match in full: --out is not taken as short for --output, nor jsonl as json or
    // rawx as raw. An error about an option's argument names the short form even when the long one
    // was typed, so --output= is reported as -o.
    const Option cases[] = {
        {{"--help"}, 0, USAGE + "\n", ""},
        {{"-h", "notes.jot"}, 0, USAGE + "\n", ""},
        {{"--version"}, 0, "jotprint " JOTPRINT_VERSION "\n", ""},
        {{"-V"}, 0, "jotprint " JOTPRINT_VERSION "\n", ""},
        {{"-x", "notes.jot"}, 2, "", "jotprint: bad command line: unknown option -x\n" + USAGE},
        {{"--colour", "notes.jot"},
         2,
         "",
         "jotprint: bad command line: unknown option --colour\n" + USAGE},
        {{"--out=-", "notes.jot"},
         2,
         "",
         "jotprint: bad command line: unknown option --out\n" + USAGE},
        {{"-T", "jsonl", "notes.jot"},
         2,
         "",
         "jotprint: bad command line: unknown device jsonl (the devices are raw, utf8, pdf, json, "
         "csv and markdown)\n" +
             USAGE},
        {{"-T", "rawx", "-o", "-", "notes.jot"},
         2,
         "",
         "jotprint: bad command line: unknown device rawx (the devices are raw, utf8, pdf, json, "
         "csv and markdown)\n" +
             USAGE},
        {{"-o"}, 2, "", "jotprint: bad command line: option -o needs an argument\n" + USAGE},
        {{"--printer"},
         2,
         "",
         "jotprint: bad command line: option --printer needs an argument\n" + USAGE},
        {{"--help=yes"},
         2,
         "",
         "jotprint: bad command line: option --help takes no argument\n" + USAGE},
        {{"-o", "x", "-P", "q", "notes.jot"},
         2,
         "",
         "jotprint: bad command line: -o and -P cannot be used together\n" + USAGE},
        {{"-o", "", "notes.jot"},
         2,
         "",
         "jotprint: bad command line: option -o needs a FILE, not an empty one\n" + USAGE},
        {{"--output=", "notes.jot"},
         2,
         "",
         "jotprint: bad command line: option -o needs a FILE, not an empty one\n" + USAGE},
        {{"-P", "", "notes.jot"},
         2,
         "",
         "jotprint: bad command line: option -P needs a NAME, not an empty one\n" + USAGE},
    };
    for (const Option& c : cases) {
        process::Result result = run(c.args);
        EXPECT_EQ(result.status, c.status) << c.args[0];
        // substr from position 0 copes with output shorter than the prefix: it returns what there
        // is, and the comparison then fails without throwing.
        EXPECT_EQ(result.out.substr(0, c.out_starts.size()), c.out_starts) << c.args[0];
        // An empty prefix matches any output, so the comparison above proves nothing for the error
        // rows; this one does.
        if (c.out_starts.empty()) {
            EXPECT_EQ(result.out, "") << c.args[0];
        }
        EXPECT_EQ(result.err, c.err) << c.args[0];
    }
}

TEST_F(Cli, ReportInAFile)
{
    write("notes.jot", sample());
    process::Result result = run({"-onotes.txt", "notes.jot"});
    // The newline still goes to standard output when the report goes to a file, and the file holds
    // the report without it.
    EXPECT_EQ(result.out, "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("notes.txt"), report_of(sample(), "notes.jot"));
    // The listing is compared whole, so a temporary file left beside the report would fail the
    // test.
    EXPECT_EQ(listing(), "notes.jot notes.txt ");
}

// Writes through a symbolic link to a file that already exists. The link must stay a link, and its
// target must get the new contents while keeping its mode.
TEST_F(Cli, ExistingFileIsReplacedWholeAndKeepsItsPermissions)
{
    write("notes.jot", sample());
    write("real.txt", "old report");
    // Under the common umask 022 a newly created file gets at most 0644, so a replacement that did
    // not carry the old mode over would differ from 0640.
    chmod((folder_ / "real.txt").c_str(), 0640);
    fs::create_symlink("real.txt", folder_ / "link.txt");

    process::Result result = run({"-o", "link.txt", "notes.jot"});
    EXPECT_EQ(result.status, 0);
    // Renaming a finished file onto link.txt itself would put a regular file in place of the link
    // and leave real.txt with the old report.
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
    EXPECT_EQ(read("real.txt"), report_of(sample(), "notes.jot"));
    // Zeroed first, so that if stat fails the mode reads as 0 and the check below fails rather
    // than looking at garbage.
    struct stat status {};
    stat((folder_ / "real.txt").c_str(), &status);
    // st_mode also carries the file type, 0100640 for a regular file with this mode; the mask
    // leaves the permission bits, 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(), "link.txt notes.jot real.txt ");
}

TEST_F(Cli, FailedRunLeavesTheDestinationAlone)
{
    write("plain.txt", std::string(400, 'x'));
    write("old.txt", "old report");
    write("empty.jot", fixture::NoteFileBuilder().put(214, "L").bytes());
    // Three inputs that fail for different reasons, each tried against a destination that exists
    // and one that does not.
    for (const char* file : {"plain.txt", "missing.jot", "empty.jot"}) {
        for (const char* output : {"old.txt", "new.txt"}) {
            process::Result result = run({"-o", output, file});
            EXPECT_NE(result.status, 0);
            EXPECT_EQ(read("old.txt"), "old report");
            // new.txt must be missing from the listing: a failed run may not leave an empty or
            // partial file behind, nor a temporary one.
            EXPECT_EQ(listing(), "empty.jot old.txt plain.txt ") << file << " to " << output;
        }
    }
}

TEST_F(Cli, OutputFailuresAreReported)
{
    write("notes.jot", sample());
    struct Failure {
        std::string output;
        std::string err;
    };
    // Each path fails with an error of its own: /dev/full can be opened but refuses data with
    // ENOSPC, no/such has no folder to create the file in, and notes.jot/x treats a regular file
    // as a folder.
    const Failure cases[] = {
        {"/dev/full", "jotprint: cannot write the report to /dev/full: No space left on device\n"},
        {"no/such/folder.txt",
         "jotprint: cannot write the report to no/such/folder.txt: No such file or directory\n"},
        {"notes.jot/x", "jotprint: cannot write the report to notes.jot/x: Not a directory\n"},
    };
    for (const Failure& c : cases) {
        process::Result result = run({"-o", c.output, "notes.jot"});
        EXPECT_EQ(result.status, 2) << c.output;
        // The note file was read without trouble, so the newline is already out when the
        // destination fails. Compare the usage errors, which leave standard output empty.
        EXPECT_EQ(result.out, "\n") << c.output;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(listing(), "notes.jot ");
    }
    // A device that takes the data is a valid destination, so /dev/full fails above for want of
    // space and not for being a device.
    process::Result result = run({"-o", "/dev/null", "notes.jot"});
    EXPECT_EQ(result.status, 0);
}

TEST_F(Cli, ClosedStandardOutputIsAFailure)
{
    write("notes.jot", sample());
    // options_ applies to the runs that follow in the same test, so it has to be set before run.
    options_.close_stdout = true;
    process::Result result = run({"-o", "-", "notes.jot"});
    EXPECT_EQ(result.status, 2);
    // Looks for the start of the message only, leaving the rest of its wording open.
    EXPECT_NE(result.err.find("jotprint: cannot write"), std::string::npos) << result.err;
}

TEST_F(Cli, NoteFileThroughAPipe)
{
    // Past the first 64 KiB, through the spool: two kind T notes whose
    // titles are zeros read on to the same bytes far into the file.
    std::string bytes = fixture::far_title_file(2);
    std::string expected = "\n" + report_of(bytes, "/dev/stdin");
    // The expected text comes from report_of, so if that missed the far title the comparisons
    // below could agree on a report without it. This stops the test before they can mislead.
    ASSERT_NE(expected.find("Far away title"), std::string::npos);

    options_.input = bytes;
    process::Result piped = run({"-o", "-", "/dev/stdin"});
    EXPECT_EQ(piped.out, expected) << first_difference(expected, piped.out);
    EXPECT_EQ(piped.status, 0);

    write("far.jot", bytes);
    // Drops the piped input, so the second run gets the same bytes from a regular file alone. The
    // two expected reports differ in the file name they are made with.
    options_.input.reset();
    process::Result plain = run({"-o", "-", "far.jot"});
    EXPECT_EQ(plain.out, "\n" + report_of(bytes, "far.jot"));
}

// A stand-in for lp that records its arguments and what it was sent, with
// no CUPS server to tell what its queue is.
class Lp : public Cli {
  protected:
    void SetUp() override
    {
        // Runs first because the paths below are built from folder_. The script writes one
        // argument to a line, so an argument with spaces stays on one line, and lp.args exists
        // only if lp was started, which later tests rely on.
        Cli::SetUp();
        // lp ends with LP_STATUS, or by the signal LP_KILL names.
        stand_in("lp", "printf '%s\\n' \"$@\" > \"$LP_ARGS\"\n"
                       "cat > \"$LP_DATA\"\n"
                       "[ -n \"$LP_KILL\" ] && kill -\"$LP_KILL\" $$\n"
                       "exit ${LP_STATUS:-0}\n");
        options_.env["LP_ARGS"] = (folder_ / "lp.args").string();
        options_.env["LP_DATA"] = (folder_ / "lp.data").string();
    }
};

TEST_F(Lp, ReportGoesToLpWithTheFileNameAsTitle)
{
    // A queue CUPS cannot tell of gets the raw bytes, with a warning that
    // names it, and lp chooses the default queue as it would.
    const std::string odd = "-odd name's \"$HOME\"; `x`.jot";
    write(odd, sample());
    write("notes.jot", sample());
    struct Printing {
        std::vector<std::string> args;
        std::string name;
        std::string lp_args;
        std::string queue; // as the warning names it
    };
    // -d appears only when a queue was named. --printer=-x shows that a queue name may begin with
    // a dash, and the odd file name needs -- before it for the same reason.
    const Printing cases[] = {
        {{"notes.jot"}, "notes.jot", "-s\n-t\nnotes.jot\n", ""},
        {{"-P", "my queue", "notes.jot"},
         "notes.jot",
         "-s\n-d\nmy queue\n-t\nnotes.jot\n",
         "my queue"},
        {{"--printer=-x", "--", odd}, odd, "-s\n-d\n-x\n-t\n" + odd + "\n", "-x"},
    };
    for (const Printing& c : cases) {
        process::Result result = run(c.args);
        EXPECT_EQ(result.out, "\n");
        EXPECT_EQ(result.err, no_server_warning(c.queue));
        // The warning does not make the run a failure: the report was still handed to lp.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read("lp.args"), c.lp_args);
        EXPECT_EQ(read("lp.data"), report_of(sample(), c.name));
    }
}

TEST_F(Lp, ASilentServerFailsTheRunWithinTheBound)
{
    // A server that takes the connection and never answers: jotprint gives
    // up on it at the bound and fails at once, for lp would wait on the same
    // server for minutes and fail. No lp is started, a stand-in or CUPS's own.
    write("notes.jot", sample());
    e2e::SilentServer silent(folder_ / "silent.sock");
    // With nobody listening the connection would be refused at once, and the wait for an answer
    // would not be tested at all.
    ASSERT_TRUE(silent.listening());
    const std::string failed = "jotprint: cannot print the report: CUPS did not answer within 5 "
                               "seconds (use -o FILE to save the report, or -o - to show it)\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool cups_lp = false; // CUPS's own lp, in place of the stand-in
    };
    const Case cases[] = {
        {"the default queue", {"notes.jot"}},
        {"a queue named", {"-P", "office", "notes.jot"}},
        {"a PDF on the queue's paper", {"-T", "pdf", "-P", "office", "notes.jot"}},
        {"CUPS's own lp", {"notes.jot"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy for each row, so that the PATH set for CUPS's own lp and the server address stay
        // out of options_.
        process::Options options = options_;
        options.env["CUPS_SERVER"] = (folder_ / "silent.sock").string();
        if (c.cups_lp) {
            // Skipping leaves the test body, so this row comes last, after the ones that need no
            // installed lp.
            if (access("/usr/bin/lp", X_OK) != 0)
                GTEST_SKIP() << "lp is not installed (apt-get install cups-client)";
            options.env["PATH"] = "/usr/bin:/bin";
        }
        auto started = std::chrono::steady_clock::now();
        // Started without waiting for its end, unlike run, so that the test can watch standard
        // error and step in if the program hangs.
        auto running = process::start(process::binary(), c.args, options);
        bool said = running->wait_for_error(failed, 10);
        if (!said)
            kill(running->pid(), SIGTERM); // which jotprint passes on to lp
        process::Result result = running->finish();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE(said) << "still running after 10 seconds";
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "\n");
        EXPECT_EQ(result.err, failed);
        EXPECT_FALSE(fs::exists(folder_ / "lp.args")) << "lp was started";
        // Given up on at the bound, not when the child that asks would
        // end itself, a second later.
        EXPECT_LT(seconds, 5.9);
    }
}

TEST_F(Lp, OptionsAfterTheNoteFileAreTakenAsOptions)
{
    // As GNU tools take options after their operands: one of jotprint's own
    // after NOTEFILE is that option, with its usual errors; any other
    // argument (-t, /t, -x, -) is a KIND as before, and -- ends the options.
    write("notes.jot", sample());
    const std::string all = report_of(sample(), "notes.jot");
    const std::string kind_t = report_of(sample(), "notes.jot", "t");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string file = ""; // what out.txt holds then
        bool printed = false;  // lp was started
        std::string err = "";
    };
    // The same text changes meaning with its place: -x is an unknown option before NOTEFILE but a
    // KIND after it. /t selects kind T while -t, taken as it stands, gives the full report. In -hx
    // the letters are read one by one, and the unknown x wins over the help that h asks for.
    const Case cases[] = {
        {{"notes.jot", "-o", "out.txt"}, 0, "\n", all},
        {{"notes.jot", "t", "--output=out.txt"}, 0, "\n", kind_t},
        {{"notes.jot", "-oout.txt", "t"}, 0, "\n", kind_t},
        {{"notes.jot", "/t", "-o", "-"}, 0, "\n" + kind_t},
        {{"notes.jot", "-t", "-o-"}, 0, "\n" + all},
        {{"notes.jot", "-x", "-", "-o", "-"}, 0, "\n" + all},
        {{"notes.jot", "--", "-o", "out.txt"}, 0, "\n", "", true},
        {{"-o", "-", "--", "notes.jot", "-T", "raw"}, 0, "\n" + all},
        {{"notes.jot", "-o", "-", "-T", "utf8", "t"},
         0,
         "\n" + e2e::joined(e2e::utf8_sheets(kind_t))},
        {{"notes.jot", "--help"}, 0, "", "", false},
        {{"notes.jot", "-V"}, 0, "jotprint " JOTPRINT_VERSION "\n"},
        {{"notes.jot", "-T", "utf8"},
         2,
         "",
         "",
         false,
         "jotprint: bad command line: -T utf8 is for screens and files, not for a printer (use "
         "-o FILE or -o -)\n" +
             USAGE},
        {{"notes.jot", "-o"},
         2,
         "",
         "",
         false,
         "jotprint: bad command line: option -o needs an argument\n" + USAGE},
        {{"notes.jot", "-hx"},
         2,
         "",
         "",
         false,
         "jotprint: bad command line: unknown option -x\n" + USAGE},
        {{"notes.jot", "t", "-P", "office", "-o", "out.txt"},
         2,
         "",
         "",
         false,
         "jotprint: bad command line: -o and -P cannot be used together\n" + USAGE},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += " " + arg;
        SCOPED_TRACE(shown);
        // Clears what the row before left. The lp.args of the row that prints, for example, would
        // otherwise make the next row look as if it had started lp too.
        fs::remove(folder_ / "out.txt");
        fs::remove(folder_ / "lp.args");
        process::Result result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        // The help is longer than the usage line, so only its start is checked. rfind with
        // position 0 can match only at the very beginning and returns 0 if it does.
        if (c.args.back() == "--help")
            EXPECT_EQ(result.out.rfind(USAGE, 0), 0u) << result.out;
        else
            EXPECT_EQ(result.out, c.out) << first_difference(c.out, result.out);
        // Rows that write no file leave the expected text empty; since out.txt was removed above,
        // a file written by mistake shows up here.
        EXPECT_EQ(read("out.txt"), c.file);
        EXPECT_EQ(fs::exists(folder_ / "lp.args"), c.printed);
        if (c.printed) {
            EXPECT_EQ(result.err, no_server_warning());
            // After -- the words -o and out.txt are both KIND arguments, so no file is written and
            // the report goes to lp.
            EXPECT_EQ(read("lp.data"), all) << "KIND -o selects every kind";
        } else {
            EXPECT_EQ(result.err, c.err);
        }
    }
}

TEST_F(Lp, TextForScreensIsNoJobForAPrinter)
{
    write("notes.jot", sample());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-T", "utf8", "notes.jot"},
          std::vector<std::string>{"-T", "utf8", "-P", "office", "notes.jot"}}) {
        process::Result result = run(args);
        EXPECT_EQ(result.status, 2);
        // Not even the newline is printed: the command line is refused before the note file is
        // dealt with.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "jotprint: bad command line: -T utf8 is for screens and files, "
                              "not for a printer (use -o FILE or -o -)\n" +
                                  USAGE);
        EXPECT_FALSE(fs::exists(folder_ / "lp.args"));
    }
}

TEST_F(Lp, LpFailuresAreReported)
{
    write("notes.jot", sample());
    const std::string hint = " (use -o FILE to save the report, or -o - to show it)\n";

    // -T raw asks CUPS nothing: what lp does is all there is to say.
    options_.env["LP_STATUS"] = "3";
    process::Result result = run({"-T", "raw", "notes.jot"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "jotprint: cannot print the report: lp exited with status 3" + hint);

    options_.env.erase("LP_STATUS");
    // The script sends itself the signal before it reaches its exit line, so jotprint sees a death
    // by signal, SIGKILL being number 9, and no exit status.
    options_.env["LP_KILL"] = "KILL";
    result = run({"-T", "raw", "notes.jot"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "jotprint: cannot print the report: lp was killed by signal 9" + hint);

    // A PATH whose only folder does not exist, so the search for lp ends with ENOENT before any
    // process can run as lp.
    options_.env["PATH"] = (folder_ / "nowhere").string();
    result = run({"-T", "raw", "notes.jot"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "jotprint: cannot start lp: No such file or directory" + hint);
    EXPECT_EQ(result.out, "\n");
}

// The input is checked before lp is started, so a file that is not a note file cannot put an empty
// job in the queue.
TEST_F(Lp, FailedRunStartsNoLp)
{
    write("plain.txt", std::string(400, 'x'));
    process::Result result = run({"plain.txt"});
    EXPECT_EQ(result.status, 2);
    EXPECT_FALSE(fs::exists(folder_ / "lp.args"));
}

} // namespace
