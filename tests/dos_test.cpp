// JOTPRINT.COM under DOSBox against the host program, case by case.
//
// Every case runs in one DOSBox session from a batch file: the console goes
// to a file by redirection, the status is caught with descending "if
// errorlevel" lines, and PRNCAP, the tests' resident stand-in for the
// printer service, hands over what was printed. The host program runs the
// same command line with -o, in the same folder. Report bytes, console text
// (CR LF on DOS) and status must agree. Without DOSBox, or without the DOS
// program, the test is skipped with the reason.

#include "cli_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fixture::Length;

namespace {

// One command line, as typed at the DOS prompt and as the host's arguments.
struct Case {
    std::string dos;
    std::vector<std::string> host;
};

// A note file of many long notes, over several pages.
std::string many_pages()
{
    std::vector<std::string> full(10, std::string(23, 'Q'));
    std::vector<fixture::Note> notes;
    for (int i = 0; i < 30; ++i)
        notes.push_back({'L', "A" + std::to_string(30 - i) + " page", full, Length::long_note});
    return fixture::note_file(notes);
}

// A note file whose text lies past the first 16 KiB, which DOS reads as
// windows of that size, and a kind T note whose title of zeros reads on
// from the first window into the second, where the other notes' text is.
std::string past_first_window()
{
    fixture::NoteFileBuilder file;
    file.first_block(150);
    for (int i = 0; i < 8; ++i)
        file.add({'L',
                  "A" + std::to_string(9 - i) + " far",
                  {"text of note " + std::to_string(i)},
                  Length::long_note});
    file.first_block(0);
    file.add_title_of_zeros();
    return file.bytes();
}

// A folder's file as text, or "(none)".
std::string contents(const fs::path& path)
{
    return fs::exists(path) ? e2e::read_file(path) : "(none)";
}

// Host console text as DOS writes it: CR LF line ends.
std::string with_cr_lf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

class Dos : public e2e::Cli {
  protected:
    void SetUp() override
    {
        if (access("/usr/bin/dosbox", X_OK) != 0)
            GTEST_SKIP() << "DOSBox is not installed (apt-get install dosbox)";
        if (std::string(JOTPRINT_COM).empty() || !fs::exists(JOTPRINT_COM))
            GTEST_SKIP() << "JOTPRINT.COM was not built (it needs clang++ and ld.lld)";
        e2e::Cli::SetUp();
    }

    // Run the cases in one DOSBox session; false if it did not finish.
    bool run_dos(const std::vector<Case>& cases)
    {
        fs::copy_file(JOTPRINT_COM, folder_ / "JOTPRINT.COM");
        fs::copy_file(JOTPRINT_PRNCAP, folder_ / "PRNCAP.COM");
        std::string batch = "@echo off\r\nPRNCAP\r\n";
        for (size_t i = 0; i < cases.size(); ++i) {
            std::string n = std::to_string(i);
            batch += "JOTPRINT" + cases[i].dos + " > OUT" + n + ".TXT\r\n" +
                     "if errorlevel 3 goto x" + n + "\r\n" + "if errorlevel 2 goto b" + n + "\r\n" +
                     "if errorlevel 1 goto a" + n + "\r\n" + "echo 0 > ST" + n + ".TXT\r\ngoto x" +
                     n + "\r\n" + ":b" + n + "\r\necho 2 > ST" + n + ".TXT\r\ngoto x" + n + "\r\n" +
                     ":a" + n + "\r\necho 1 > ST" + n + ".TXT\r\n" + ":x" + n + "\r\nPRNCAP D CAP" +
                     n + ".BIN\r\n";
        }
        batch += "echo done > DONE.TXT\r\n";
        write("RUN.BAT", batch);
        write("DOSBOX.CNF", "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[cpu]\ncycles=max\n"
                            "[dos]\nxms=false\nems=false\n");
        process::Options options = options_;
        options.env["SDL_VIDEODRIVER"] = "dummy";
        process::run_program(
            "/usr/bin/timeout",
            {"-k", "2", "120", "/usr/bin/dosbox", "-conf", (folder_ / "DOSBOX.CNF").string(), "-c",
             "mount c " + folder_.string(), "-c", "c:", "-c", "call RUN.BAT", "-c", "exit"},
            options);
        return fs::exists(folder_ / "DONE.TXT");
    }
};

TEST_F(Dos, SameConsoleReportAndStatusAsTheHost)
{
    write("NOTES.JOT", e2e::sample());
    write("PLAIN.TXT", std::string(400, 'x'));
    write("EMPTY.JOT", fixture::NoteFileBuilder().put(214, "L").bytes());
    write("PAGES.JOT", many_pages());
    write("FULL.JOT", fixture::fifty_two_file());
    write("FAR.JOT", past_first_window());
    write("ZEROS.JOT", e2e::bytes_among_zeros());
    const std::vector<Case> cases = {
        {"", {}},
        {" MISSING.JOT", {"MISSING.JOT"}},
        {" PLAIN.TXT T", {"PLAIN.TXT", "T"}},
        {" EMPTY.JOT", {"EMPTY.JOT"}},
        {" NOTES.JOT S", {"NOTES.JOT", "S"}},
        {" NOTES.JOT", {"NOTES.JOT"}},
        {" NOTES.JOT /t", {"NOTES.JOT", "/t"}},
        {" NOTES.JOT \\t", {"NOTES.JOT", "\\t"}},
        {" NOTES.JOT t", {"NOTES.JOT", "t"}},
        {" NOTES.JOT T", {"NOTES.JOT", "T"}},
        {" NOTES.JOT tx", {"NOTES.JOT", "tx"}},
        {" NOTES.JOT -t", {"NOTES.JOT", "-t"}},
        {" NOTES.JOT x", {"NOTES.JOT", "x"}},
        {" NOTES.JOT \"\"", {"NOTES.JOT", ""}},
        {" NOTES.JOT a more words", {"NOTES.JOT", "a", "more", "words"}},
        {"\t\"NOTES.JOT\"\tL", {"NOTES.JOT", "L"}},
        {" PAGES.JOT", {"PAGES.JOT"}},
        {" FULL.JOT", {"FULL.JOT"}},
        {" FAR.JOT", {"FAR.JOT"}},
        {" ZEROS.JOT", {"ZEROS.JOT"}},
    };
    ASSERT_TRUE(run_dos(cases)) << "DOSBox did not finish the batch";

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string n = std::to_string(i);
        std::vector<std::string> args = {"-o", "HOST" + n + ".BIN"};
        args.insert(args.end(), c.host.begin(), c.host.end());
        process::Result host = run(args);
        SCOPED_TRACE("JOTPRINT" + c.dos);
        EXPECT_EQ(contents(folder_ / ("OUT" + n + ".TXT")), with_cr_lf(host.out));
        std::string status = contents(folder_ / ("ST" + n + ".TXT"));
        EXPECT_EQ(status.substr(0, 1), std::to_string(host.status));
        std::string expected = host.status == 0 ? contents(folder_ / ("HOST" + n + ".BIN")) : "";
        std::string printed = contents(folder_ / ("CAP" + n + ".BIN"));
        EXPECT_EQ(printed, expected) << fixture::first_difference(expected, printed);
    }
}

} // namespace
