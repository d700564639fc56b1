// End-to-end: the real binary, its command line, its destinations and input.

#include "cli_fixture.h"

#include <gtest/gtest.h>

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

struct Case {
    std::vector<std::string> args;
    std::string console;
    std::string kind; // the KIND the report is made for, when it is printed
    int status;
    std::string error = "";
};

TEST_F(Cli, ConsoleReportAndStatus)
{
    write("notes.jot", sample());
    write("plain.txt", std::string(400, 'x'));
    write("empty.jot", fixture::NoteFileBuilder().put(214, "L").bytes());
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
        if (c.status == 0)
            expected += report_of(sample(), "notes.jot", c.kind);
        EXPECT_EQ(result.out, expected) << c.args.back() << "\n"
                                        << first_difference(expected, result.out);
        EXPECT_EQ(result.status, c.status) << c.args.back();
        EXPECT_EQ(result.err, c.error) << c.args.back();
    }

    // A NOTEFILE named - is the file of that name, never an option.
    write("-", sample());
    process::Result dash = run({"-o", "-", "-"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, "\n" + report_of(sample(), "-"));
}

TEST_F(Cli, Options)
{
    struct Option {
        std::vector<std::string> args;
        int status;
        std::string out_starts;
        std::string err;
    };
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
        EXPECT_EQ(result.out.substr(0, c.out_starts.size()), c.out_starts) << c.args[0];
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
    EXPECT_EQ(result.out, "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("notes.txt"), report_of(sample(), "notes.jot"));
    EXPECT_EQ(listing(), "notes.jot notes.txt ");
}

TEST_F(Cli, ExistingFileIsReplacedWholeAndKeepsItsPermissions)
{
    write("notes.jot", sample());
    write("real.txt", "old report");
    chmod((folder_ / "real.txt").c_str(), 0640);
    fs::create_symlink("real.txt", folder_ / "link.txt");

    process::Result result = run({"-o", "link.txt", "notes.jot"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
    EXPECT_EQ(read("real.txt"), report_of(sample(), "notes.jot"));
    struct stat status {};
    stat((folder_ / "real.txt").c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(), "link.txt notes.jot real.txt ");
}

TEST_F(Cli, FailedRunLeavesTheDestinationAlone)
{
    write("plain.txt", std::string(400, 'x'));
    write("old.txt", "old report");
    write("empty.jot", fixture::NoteFileBuilder().put(214, "L").bytes());
    for (const char* file : {"plain.txt", "missing.jot", "empty.jot"}) {
        for (const char* output : {"old.txt", "new.txt"}) {
            process::Result result = run({"-o", output, file});
            EXPECT_NE(result.status, 0);
            EXPECT_EQ(read("old.txt"), "old report");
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
    const Failure cases[] = {
        {"/dev/full", "jotprint: cannot write the report to /dev/full: No space left on device\n"},
        {"no/such/folder.txt",
         "jotprint: cannot write the report to no/such/folder.txt: No such file or directory\n"},
        {"notes.jot/x", "jotprint: cannot write the report to notes.jot/x: Not a directory\n"},
    };
    for (const Failure& c : cases) {
        process::Result result = run({"-o", c.output, "notes.jot"});
        EXPECT_EQ(result.status, 2) << c.output;
        EXPECT_EQ(result.out, "\n") << c.output;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(listing(), "notes.jot ");
    }
    process::Result result = run({"-o", "/dev/null", "notes.jot"});
    EXPECT_EQ(result.status, 0);
}

TEST_F(Cli, ClosedStandardOutputIsAFailure)
{
    write("notes.jot", sample());
    options_.close_stdout = true;
    process::Result result = run({"-o", "-", "notes.jot"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("jotprint: cannot write"), std::string::npos) << result.err;
}

TEST_F(Cli, NoteFileThroughAPipe)
{
    // Past the first 64 KiB, through the spool: two kind T notes whose
    // titles are zeros read on to the same bytes far into the file.
    std::string bytes = fixture::far_title_file(2);
    std::string expected = "\n" + report_of(bytes, "/dev/stdin");
    ASSERT_NE(expected.find("Far away title"), std::string::npos);

    options_.input = bytes;
    process::Result piped = run({"-o", "-", "/dev/stdin"});
    EXPECT_EQ(piped.out, expected) << first_difference(expected, piped.out);
    EXPECT_EQ(piped.status, 0);

    write("far.jot", bytes);
    options_.input.reset();
    process::Result plain = run({"-o", "-", "far.jot"});
    EXPECT_EQ(plain.out, "\n" + report_of(bytes, "far.jot"));
}

// A stand-in for lp that records its arguments and what it was sent.
class Lp : public Cli {
  protected:
    void SetUp() override
    {
        Cli::SetUp();
        // lpoptions says what LPOPTIONS_ANSWER holds (a raw queue unless
        // told otherwise), and how it was asked, in lpoptions.args.
        stand_in("lpoptions", "echo \"$*\" >> \"$LPOPTIONS_ARGS\"\n"
                              "printf '%s\\n' \"${LPOPTIONS_ANSWER:-printer-make-and-model='Local "
                              "Raw Printer'}\"\n"
                              "exit ${LPOPTIONS_STATUS:-0}\n");
        // lp ends with LP_STATUS, or by the signal LP_KILL names.
        stand_in("lp", "printf '%s\\n' \"$@\" > \"$LP_ARGS\"\n"
                       "cat > \"$LP_DATA\"\n"
                       "[ -n \"$LP_KILL\" ] && kill -\"$LP_KILL\" $$\n"
                       "exit ${LP_STATUS:-0}\n");
        options_.env["LP_ARGS"] = (folder_ / "lp.args").string();
        options_.env["LP_DATA"] = (folder_ / "lp.data").string();
        options_.env["LPOPTIONS_ARGS"] = (folder_ / "lpoptions.args").string();
    }
};

TEST_F(Lp, ReportGoesToLpWithTheFileNameAsTitle)
{
    const std::string odd = "-odd name's \"$HOME\"; `x`.jot";
    write(odd, sample());
    write("notes.jot", sample());
    struct Printing {
        std::vector<std::string> args;
        std::string name;
        std::string lp_args;
    };
    const Printing cases[] = {
        {{"notes.jot"}, "notes.jot", "-s\n-t\nnotes.jot\n"},
        {{"-P", "my queue", "notes.jot"}, "notes.jot", "-s\n-d\nmy queue\n-t\nnotes.jot\n"},
        {{"--printer=-x", "--", odd}, odd, "-s\n-d\n-x\n-t\n" + odd + "\n"},
    };
    for (const Printing& c : cases) {
        process::Result result = run(c.args);
        EXPECT_EQ(result.out, "\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read("lp.args"), c.lp_args);
        EXPECT_EQ(read("lp.data"), report_of(sample(), c.name));
    }
    // CUPS was asked of the queue each time: the default one, then -P's.
    EXPECT_EQ(read("lpoptions.args"), "\n-p my queue\n-p -x\n");
}

TEST_F(Lp, EachQueueGetsWhatItPrints)
{
    // A raw queue (or one CUPS cannot tell of) gets the raw bytes; one with
    // a driver the pages as a PDF, unless -T says otherwise; -T raw asks
    // CUPS to pass the bytes untouched. A run with -o asks CUPS nothing.
    if (std::string missing = e2e::pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", sample());
    const std::string raw = report_of(sample(), "notes.jot");
    const std::string driven = "copies=1 printer-info=office printer-location "
                               "printer-make-and-model='Generic PDF Printer' printer-state=3";
    const std::string raw_queue = "printer-make-and-model='Local Raw Printer'";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string answer;       // what lpoptions says
        std::string status = "0"; // how lpoptions ends
        bool pdf;                 // lp gets a PDF, or the raw bytes
        std::string lp_args;
        std::string asked;      // lpoptions' arguments, or "(not asked)"
        std::string paper = ""; // the PDF's paper, as pdfinfo names it
    };
    const Case cases[] = {
        {"a raw queue", {"notes.jot"}, raw_queue, "0", false, "-s\n-t\nnotes.jot\n", "\n"},
        {"a queue with a driver",
         {"-P", "q", "notes.jot"},
         driven,
         "0",
         true,
         "-s\n-d\nq\n-t\nnotes.jot\n",
         "-p q\n"},
        {"no answer", {"notes.jot"}, "", "1", false, "-s\n-t\nnotes.jot\n", "\n"},
        {"an answer from an lpoptions that failed",
         {"notes.jot"},
         driven,
         "1",
         false,
         "-s\n-t\nnotes.jot\n",
         "\n"},
        {"a raw queue told with its blanks escaped",
         {"notes.jot"},
         "printer-make-and-model=Local\\ Raw\\ Printer",
         "0",
         false,
         "-s\n-t\nnotes.jot\n",
         "\n"},
        {"raw asked for",
         {"-T", "raw", "notes.jot"},
         driven,
         "0",
         false,
         "-s\n-o\nraw\n-t\nnotes.jot\n",
         "(not asked)"},
        {"pdf asked for",
         {"-T", "pdf", "notes.jot"},
         raw_queue,
         "0",
         true,
         "-s\n-t\nnotes.jot\n",
         "\n"},
        {"pdf on paper of its own",
         {"-T", "pdf", "--paper=a4", "notes.jot"},
         driven,
         "0",
         true,
         "-s\n-t\nnotes.jot\n",
         "(not asked)",
         "(A4)"},
        {"a queue with a driver and paper of its own",
         {"notes.jot"},
         driven + " media=na_legal_8.5x14in",
         "0",
         true,
         "-s\n-t\nnotes.jot\n",
         "\n",
         "612 x 1008 pts"},
        {"pdf on the queue's paper",
         {"-T", "pdf", "notes.jot"},
         "media=iso_a4_210x297mm",
         "0",
         true,
         "-s\n-t\nnotes.jot\n",
         "\n",
         "(A4)"},
        {"a queue's media that is no paper, passed over for the system's",
         {"notes.jot"},
         driven + " media=Custom.4x6in",
         "0",
         true,
         "-s\n-t\nnotes.jot\n",
         "\n",
         "419.528 x 595.276 pts"},
        {"a queue's paper too small to print on, passed over for the system's",
         {"notes.jot"},
         driven + " media=na_tiny_0.5x0.5in",
         "0",
         true,
         "-s\n-t\nnotes.jot\n",
         "\n",
         "419.528 x 595.276 pts"},
    };
    options_.env["PAPERSIZE"] = "a5"; // the system's paper
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder_ / "lpoptions.args");
        options_.env["LPOPTIONS_ANSWER"] = c.answer;
        options_.env["LPOPTIONS_STATUS"] = c.status;
        process::Result result = run(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read("lp.args"), c.lp_args);
        std::string data = read("lp.data");
        if (c.pdf) {
            EXPECT_EQ(data.substr(0, 5), "%PDF-");
            process::Result info = process::run_program("pdfinfo", {"lp.data"}, options_);
            EXPECT_NE(info.out.find(c.paper), std::string::npos) << info.out;
        } else {
            EXPECT_EQ(data, raw);
        }
        EXPECT_EQ(fs::exists(folder_ / "lpoptions.args") ? read("lpoptions.args") : "(not asked)",
                  c.asked);
    }

    // Files and standard output are no printers.
    fs::remove(folder_ / "lpoptions.args");
    options_.env["LPOPTIONS_ANSWER"] = driven;
    EXPECT_EQ(run({"-o", "out.txt", "notes.jot"}).status, 0);
    EXPECT_EQ(run({"-o", "-", "notes.jot"}).status, 0);
    EXPECT_EQ(read("out.txt"), raw);
    EXPECT_FALSE(fs::exists(folder_ / "lpoptions.args"));

    // The default queue is lp's: LPDEST's, else PRINTER's, else CUPS's own.
    const std::pair<std::map<std::string, std::optional<std::string>>, std::string> named[] = {
        {{{"PRINTER", "by-printer"}, {"LPDEST", std::nullopt}}, "-p by-printer\n"},
        {{{"PRINTER", "by-printer"}, {"LPDEST", "by-lpdest"}}, "-p by-lpdest\n"},
        {{{"PRINTER", ""}, {"LPDEST", std::nullopt}}, "\n"},
    };
    for (const auto& [env, asked] : named) {
        fs::remove(folder_ / "lpoptions.args");
        process::Options options = options_;
        for (const auto& [name, value] : env)
            options.env[name] = value;
        EXPECT_EQ(process::run({"notes.jot"}, options).status, 0);
        EXPECT_EQ(read("lpoptions.args"), asked);
    }

    // Without the PDF device, a queue with a driver gets the raw bytes and
    // the user is told, once, that its pages may differ; and why, where the
    // device is there but does not load.
    fs::path alone_binary = lone_binary(folder_);
    process::Result alone = process::run_program(alone_binary.string(), {"notes.jot"}, options_);
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.err, "jotprint: warning: the printer lays out the report's bytes anew, so "
                         "its pages may not match the report's; install the PDF device, "
                         "jotprint-pdf.so, to print them as they are\n");
    EXPECT_EQ(read("lp.data"), raw);
    write("jotprint-pdf.so", "");
    process::Result broken = process::run_program(alone_binary.string(), {"notes.jot"}, options_);
    EXPECT_EQ(broken.status, 0);
    EXPECT_EQ(broken.err.rfind("jotprint: warning: the printer lays out the report's bytes anew, "
                               "so its pages may not match the report's; the PDF device would "
                               "print them as they are, but cannot make a PDF: ",
                               0),
              0u)
        << broken.err;
    EXPECT_EQ(read("lp.data"), raw);
}

TEST_F(Lp, TextForScreensIsNoJobForAPrinter)
{
    write("notes.jot", sample());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-T", "utf8", "notes.jot"},
          std::vector<std::string>{"-T", "utf8", "-P", "office", "notes.jot"}}) {
        process::Result result = run(args);
        EXPECT_EQ(result.status, 2);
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

    options_.env["LP_STATUS"] = "3";
    process::Result result = run({"notes.jot"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "jotprint: cannot print the report: lp exited with status 3" + hint);

    options_.env.erase("LP_STATUS");
    options_.env["LP_KILL"] = "KILL";
    result = run({"notes.jot"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "jotprint: cannot print the report: lp was killed by signal 9" + hint);

    options_.env["PATH"] = (folder_ / "nowhere").string();
    result = run({"notes.jot"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "jotprint: cannot start lp: No such file or directory" + hint);
    EXPECT_EQ(result.out, "\n");
}

TEST_F(Lp, FailedRunStartsNoLp)
{
    write("plain.txt", std::string(400, 'x'));
    process::Result result = run({"plain.txt"});
    EXPECT_EQ(result.status, 2);
    EXPECT_FALSE(fs::exists(folder_ / "lp.args"));
}

} // namespace
