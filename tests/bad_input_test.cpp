// End-to-end: whatever arrives as a note file, the run ends with the right
// report or the right message, and nothing reaches the destination unless
// a report was printed.

#include "cli_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using e2e::Cli;
using e2e::core_outcome;
using fixture::Length;

namespace {

using fixture::console::CANNOT_OPEN;
using fixture::console::NO_NOTE_TAKEN;
using fixture::console::NOT_A_NOTE_FILE;

// A note file whose records and text run from offset 213 to past 3712.
std::string spread_out()
{
    std::vector<std::string> lines(10, "twenty-three characters");
    fixture::NoteFileBuilder file;
    file.add({'L', "B7 Budget", {"Plan the  budget", "for next year"}});
    file.add({'T', "A title note", lines, Length::long_note});
    file.add({'M', "AB1:C2 Sum", {"two", "", "  three"}, Length::short_note, 2});
    file.add({'S', "AB1234 long", lines, Length::long_note});
    return file.bytes();
}

TEST_F(Cli, FilesThatAreNoNoteFiles)
{
    write("empty", "");
    write("short", std::string(214, 'L'));
    write("y-cut", std::string(214, '\0') + "Y");
    write("l-cut", std::string(214, '\0') + "L");
    fs::create_directory(folder_ / "folder");
    struct Case {
        std::string file;
        std::string console;
        int status;
    };
    const Case cases[] = {
        {"missing", CANNOT_OPEN, 2},
        {"folder", CANNOT_OPEN, 2},
        {"empty", NOT_A_NOTE_FILE, 2},
        {"short", NOT_A_NOTE_FILE, 2},
        {"y-cut", NOT_A_NOTE_FILE, 2}, // 215 bytes: byte 215, which Y needs, is missing
        {"l-cut", NO_NOTE_TAKEN, 1},   // 215 bytes and accepted: the note count is 0
        {"/dev/zero", NOT_A_NOTE_FILE, 2},
        {"/dev/null", NOT_A_NOTE_FILE, 2},
        {std::string(4096, 'n'), CANNOT_OPEN, 2},
    };
    for (const Case& c : cases) {
        for (const char* kind : {"", "t"}) {
            process::Result result = run({"-o", "out.txt", c.file, kind});
            EXPECT_EQ(result.out, c.console) << c.file.substr(0, 20);
            EXPECT_EQ(result.status, c.status) << c.file.substr(0, 20);
            EXPECT_EQ(result.err, "");
            EXPECT_FALSE(fs::exists(folder_ / "out.txt"));
        }
    }
}

TEST_F(Cli, CutNoteFilesGiveWhatTheFileHolds)
{
    // Cut at every record boundary and across the text area: what lies past
    // the end reads as 0xFF, on the host as in the core.
    std::string whole = spread_out();
    std::vector<size_t> cuts;
    for (size_t record = 0; record <= 4; ++record)
        cuts.push_back(fixture::record_offset(record));
    for (size_t at = 3712; at < whole.size(); at += 29)
        cuts.push_back(at);
    for (size_t cut : cuts) {
        write("cut.jot", whole.substr(0, cut));
        harness::Outcome expected = core_outcome(whole.substr(0, cut), "cut.jot");
        process::Result result = run({"-o", "-", "cut.jot"});
        EXPECT_EQ(result.out, expected.console + expected.report) << "cut at " << cut;
        EXPECT_EQ(result.err, expected.warnings) << "cut at " << cut;
        EXPECT_EQ(result.status, int(expected.status)) << "cut at " << cut;
    }
}

TEST_F(Cli, AReadThatFailsIsAFailureNeverBytesOfTheFile)
{
    // A note file whose reads fail partway (a failing disk: here every read
    // that reaches 64 KiB gives EIO) prints no report made of what was not
    // read, and writes no file; one whose first read fails is no file that
    // does not exist, and is said with the system's reason too.
    write("notes.jot", fixture::far_title_file());
    options_.env["LD_PRELOAD"] = JOTPRINT_FAILING_READS;
    options_.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    for (const char* at : {"65536", "0"}) {
        options_.env["JOTPRINT_FAIL_READS_AT"] = at;
        for (const char* output : {"out.txt", "-"}) {
            process::Result result = run({"-o", output, "notes.jot"});
            EXPECT_EQ(result.status, 2) << output << ", failing at " << at;
            EXPECT_EQ(result.out, "\n") << output << ", failing at " << at;
            EXPECT_EQ(result.err, "jotprint: cannot read notes.jot: Input/output error\n")
                << output << ", failing at " << at;
        }
    }
    EXPECT_EQ(listing(), "notes.jot ");
}

TEST_F(Cli, DirectoryThatRunsBelowOffsetZero)
{
    fixture::NoteFileBuilder file;
    file.add({'T', "Only note", {"text"}, Length::long_note});
    file.counts(255, 0);
    write("wrap.jot", file.bytes());
    harness::Outcome expected = core_outcome(file.bytes(), "wrap.jot");
    process::Result result = run({"-o", "-", "wrap.jot"});
    EXPECT_EQ(result.out, expected.console + expected.report);
    EXPECT_EQ(result.err,
              "jotprint: warning: 204 notes left out: the table holds 51\n"
              "jotprint: warning: wrap.jot ends early: 406 reads past its end gave 0xFF\n");
    EXPECT_EQ(result.status, 0);

    // One too many: the line says so in the singular.
    write("52.jot", fixture::fifty_two_file());
    result = run({"-o", "-", "52.jot"});
    EXPECT_EQ(result.err, "jotprint: warning: 1 note left out: the table holds 51\n");
    EXPECT_EQ(result.status, 0);
}

TEST_F(Cli, NoteFileThatCannotBePositioned)
{
    // A FIFO and a pipe on standard input are read forward, once.
    std::string bytes = spread_out();
    ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = open((folder_ / "fifo").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    });
    process::Result fifo = run({"-o", "-", "fifo", "/t"});
    // Should jotprint not have opened the FIFO, this open lets the writer go.
    int unblock = open((folder_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(unblock);
    harness::Outcome expected = core_outcome(bytes, "fifo", "/t");
    EXPECT_EQ(fifo.out, expected.console + expected.report);
    EXPECT_EQ(fifo.status, 0);

    options_.input = bytes;
    process::Result piped = run({"-o", "-", "/dev/stdin", "/t"});
    expected = core_outcome(bytes, "/dev/stdin", "/t");
    EXPECT_EQ(piped.out, expected.console + expected.report);
    EXPECT_EQ(piped.status, 0);
}

TEST_F(Cli, LongArguments)
{
    write("notes.jot", spread_out());
    // A name of about 4,000 bytes that opens: its last 64 bytes head the report.
    std::string name;
    while (name.size() < 4000)
        name += "./";
    name += "notes.jot";
    process::Result result = run({"-o", "-", name, "t" + std::string(4095, 'x')});
    harness::Outcome expected = core_outcome(spread_out(), name, "t");
    EXPECT_EQ(result.out, expected.console + expected.report);
    std::string shown = name.substr(name.size() - 64);
    std::transform(shown.begin(), shown.end(), shown.begin(), ::toupper);
    EXPECT_EQ(result.out.substr(0, 3 + 10 + 64 + 2), "\n\r\n" + fixture::M + shown + "\r\n");
    EXPECT_EQ(result.status, 0);
}

TEST_F(Cli, MemoryDoesNotGrowWithTheFile)
{
    // The title is zeros, so the header reads on to the end of the file, far
    // past every window; 64 MiB of zeros after it must cost no more memory
    // than the file alone.
    fixture::NoteFileBuilder file;
    file.add_title_of_zeros({"text of the note"});
    std::string bytes = file.bytes();
    write("small.jot", bytes);
    write("huge.jot", bytes);
    ASSERT_EQ(truncate((folder_ / "huge.jot").c_str(), off_t(64) << 20), 0);

    process::Result small = run({"-o", "-", "small.jot"});
    process::Result result = run({"-o", "-", "huge.jot"});
    harness::Outcome expected = core_outcome(bytes, "huge.jot");
    EXPECT_EQ(result.out, expected.console + expected.report);
    EXPECT_EQ(result.status, 0);
    EXPECT_LT(result.max_rss_kib - small.max_rss_kib, 1024)
        << "peak memory in KiB: " << small.max_rss_kib << " for the file itself, "
        << result.max_rss_kib << " with 64 MiB of zeros after it";
}

TEST_F(Cli, HolesOfASparseFileReadAsZeros)
{
    // Two notes read one title of zeros, on through the holes of a sparse
    // file, which the binary passes over where the system says its data
    // goes on: the bytes just before and just after each hole are taken,
    // wherever they fall in a 64 KiB window, and the last hole ends the
    // file. Zeros take no place in a header, so the report is the one of
    // the same bytes with no zeros between them.
    fixture::NoteFileBuilder head;
    uint8_t record = head.add_title_of_zeros();
    head.list(record, Length::short_note);
    const off_t kib = 1024, gib = kib * kib * kib;
    const std::pair<off_t, char> scattered[] = {
        {4 * kib - 1, 'a'},            // the data's last byte before the first hole
        {gib + 68 * kib, 'b'},         // the first after it, in the middle of a window
        {gib + 72 * kib - 1, 'c'},     // the last before the second hole
        {2 * gib, 'd'},                // the first after it, at a window's start
        {2 * gib + 64 * kib - 1, 'e'}, // a window's last byte, before the hole to the end
    };
    const off_t size = 3 * gib;

    write("sparse.jot", head.bytes());
    int fd = open((folder_ / "sparse.jot").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const auto& [at, byte] : scattered)
        ASSERT_EQ(pwrite(fd, &byte, 1, at), 1);
    ASSERT_EQ(ftruncate(fd, size), 0);
    off_t hole = lseek(fd, 0, SEEK_HOLE);
    close(fd);
    if (hole < 0 || hole >= size)
        GTEST_SKIP() << "the file system of " << folder_ << " makes no holes";

    std::string compact = head.bytes();
    compact.resize(4 * kib - 1, '\0');
    for (const auto& [at, byte] : scattered)
        compact += byte;
    harness::Outcome expected = core_outcome(compact, "sparse.jot");
    ASSERT_NE(expected.report.find("abcde" + std::string(42, '\xFF')), std::string::npos);
    process::Result result = run({"-o", "-", "sparse.jot"});
    EXPECT_EQ(result.out, expected.console + expected.report)
        << fixture::first_difference(expected.console + expected.report, result.out);
    EXPECT_EQ(result.status, 0);

    // The holes are not read, the one that ends the file neither: a few
    // reads of 64 KiB in all, where reading them would take thousands.
    if (std::string missing = e2e::needs_program("strace", "strace"); !missing.empty())
        GTEST_SKIP() << missing;
    if (std::string missing = e2e::needs_linux_calls("lseek SEEK_DATA, and reads the holes");
        !missing.empty())
        GTEST_SKIP() << missing;
    options_.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
    process::Result traced =
        process::run_program("strace",
                             {"-f", "-qq", "-o", "reads.txt", "-e", "trace=pread64,read",
                              process::binary(), "-o", "/dev/null", "sparse.jot"},
                             options_);
    ASSERT_EQ(traced.status, 0) << traced.err;
    std::string reads = read("reads.txt");
    EXPECT_LT(std::count(reads.begin(), reads.end(), '\n'), 64) << reads.substr(0, 2000);
}

TEST_F(Cli, OutputIntoAFolderThatCannotBeWritten)
{
    write("notes.jot", spread_out());
    // Permissions do not hold root back; /proc takes no new files from anyone.
    std::string folder = "/proc";
    if (geteuid() != 0) {
        fs::create_directory(folder_ / "locked");
        chmod((folder_ / "locked").c_str(), 0555);
        folder = "locked";
    }
    process::Result result = run({"-o", folder + "/out.txt", "notes.jot"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "\n");
    EXPECT_EQ(result.err.rfind("jotprint: cannot write the report to " + folder + "/out.txt: ", 0),
              0u)
        << result.err;
    EXPECT_FALSE(fs::exists(folder + "/out.txt"));
}

} // namespace
