// End-to-end: the signals that end jotprint (SIGINT, SIGTERM, SIGHUP).
// While a regular file is written they wait, so that no file is left half
// written and no temporary file is left beside it; a signal ignored at
// start stays ignored; lp, and the child that asks CUPS about the queue,
// get the signal jotprint gets; and a SIGCHLD ignored at start is set
// back, so that lp's status is not lost.
//
// To send a signal while a file is written, the run is traced by strace,
// which holds jotprint at the end of one system call for a while: the
// signal is sent when strace says it holds it there.

#include "cli_fixture.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using e2e::Cli;
using e2e::report_of;
using e2e::sample;

namespace {

// Wait until a file exists; false when seconds pass first.
bool wait_for_file(const fs::path& path, int seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The pid of the process strace said what on: the number its line starts with.
pid_t traced_pid(const std::string& said, const std::string& what)
{
    size_t line = said.rfind('\n', said.find(what));
    return std::stoi(said.substr(line == std::string::npos ? 0 : line + 1));
}

TEST_F(Cli, SignalsWaitUntilTheFileIsWhole)
{
    if (std::string missing = e2e::needs_program("strace", "strace"); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", sample());
    const std::string report = report_of(sample(), "notes.jot");
    // LeakSanitizer, in a sanitized build, cannot look for leaks under ptrace.
    options_.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
    struct Case {
        const char* what;
        const char* setup;    // run by sh on old.txt, before the run
        const char* output;   // -o
        const char* call;     // the system call jotprint is held at
        int signal_number;    // sent while it is
        bool ignored = false; // ignored when jotprint starts (as nohup leaves it)
    };
    const Case cases[] = {
        {"replaced", "", "old.txt", "fsync", SIGTERM},
        {"replaced", "", "old.txt", "fsync", SIGINT},
        {"replaced", "", "old.txt", "rename", SIGHUP},
        {"replaced, the signal ignored", "", "old.txt", "fsync", SIGHUP, true},
        {"written in place", "ln old.txt other.txt", "old.txt", "ftruncate", SIGTERM},
        {"written in place", "ln old.txt other.txt", "old.txt", "fallocate", SIGINT},
        {"made new", "rm old.txt", "new.txt", "fsync", SIGTERM},
        // Every signal that would end jotprint waits as these do.
        {"replaced", "", "old.txt", "fsync", SIGUSR1},
        {"written in place", "ln old.txt other.txt", "old.txt", "ftruncate", SIGALRM},
        {"made new", "rm old.txt", "new.txt", "fsync", SIGXCPU},
        {"replaced", "", "old.txt", "fsync", SIGRTMIN + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + strsignal(c.signal_number) + " at " + c.call);
        if (std::string(c.call) == "fallocate" && !e2e::needs_linux_calls("fallocate").empty())
            continue;
        write("old.txt", std::string(5000, 'o'));
        ASSERT_EQ(process::run_program("sh", {"-c", c.setup}, options_).status, 0);
        std::string inject = std::string(c.call) + ":delay_exit=1500000";
        std::string command = std::string(c.ignored ? "trap '' HUP; " : "") +
                              "exec strace -f -qq -o /dev/stderr -e trace=" + c.call +
                              " -e inject=" + inject + " \"$0\" -o " + c.output + " notes.jot";
        auto running = process::start("bash", {"-c", command, process::binary()}, options_);
        // strace says the call is done just before it holds jotprint there,
        // on a line that starts with jotprint's pid.
        const std::string held = "(DELAYED)";
        ASSERT_TRUE(running->wait_for_error(held)) << "strace never held " << c.call << "\n"
                                                   << running->error_so_far();
        pid_t jotprint = traced_pid(running->error_so_far(), held);
        ASSERT_EQ(kill(jotprint, c.signal_number), 0);
        process::Result result = running->finish();

        EXPECT_EQ(result.status, c.ignored ? 0 : 128 + c.signal_number) << result.err;
        EXPECT_EQ(read(c.output), report) << "the file is not whole";
        std::string left = listing();
        EXPECT_EQ(left.find(".jotprint-"), std::string::npos) << left;
        for (const char* name : {"old.txt", "other.txt", "new.txt"})
            fs::remove(folder_ / name);
    }
}

TEST_F(Cli, AFileThatAppearsAtANewFilesNameIsWrittenInPlaceWithNothingHeld)
{
    // A file made at the name of a new FILE while it is made (here while
    // strace holds jotprint at the temporary file's fsync) is written in
    // place, once the temporary file is gone and the signals wait no more,
    // for its open may wait: a FIFO waits for a reader, and a signal sent
    // meanwhile ends jotprint, which leaves the FIFO as it was.
    if (std::string missing = e2e::needs_program("strace", "strace"); !missing.empty())
        GTEST_SKIP() << missing;
    options_.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
    write("notes.jot", sample());
    const std::string report = report_of(sample(), "notes.jot");
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a regular file");
        fs::remove(folder_ / "new.txt");
        std::string command = "exec strace -f -q -o /dev/stderr -e trace=fsync "
                              "-e inject=fsync:delay_exit=1500000:when=1 \"$0\" -o new.txt "
                              "notes.jot";
        auto running = process::start("bash", {"-c", command, process::binary()}, options_);
        const std::string held = "(DELAYED)";
        ASSERT_TRUE(running->wait_for_error(held)) << running->error_so_far();
        pid_t jotprint = traced_pid(running->error_so_far(), held);
        ino_t made = 0;
        if (fifo) {
            ASSERT_EQ(mkfifo((folder_ / "new.txt").c_str(), 0644), 0);
            ASSERT_EQ(kill(jotprint, SIGTERM), 0);
        } else {
            write("new.txt", "made meanwhile\n");
            made = e2e::status_of(folder_ / "new.txt").st_ino;
        }
        bool ended = !fifo || running->wait_for_error("+++ killed by SIGTERM +++");
        // One that waits for a reader, the signal held, is given one, so that it ends.
        int reader = ended ? -1 : open((folder_ / "new.txt").c_str(), O_RDONLY | O_NONBLOCK);
        process::Result result = running->finish();
        if (reader >= 0)
            close(reader);
        EXPECT_TRUE(ended) << "SIGTERM waited while jotprint waited for a reader\n" << result.err;
        if (fifo) {
            EXPECT_EQ(result.status, 128 + SIGTERM);
            EXPECT_TRUE(fs::is_fifo(folder_ / "new.txt"));
        } else {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(read("new.txt"), report);
            EXPECT_EQ(e2e::status_of(folder_ / "new.txt").st_ino, made) << "it was replaced";
        }
        EXPECT_EQ(listing(), "new.txt notes.jot ") << "a temporary file was left";
    }
}

TEST_F(Cli, APipedNoteFileLeavesNoSpoolBehindASignal)
{
    // The spool that keeps a pipe is made and removed from its folder as one
    // step: a signal between the two waits for the removal.
    if (std::string missing = e2e::needs_program("strace", "strace"); !missing.empty())
        GTEST_SKIP() << missing;
    options_.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
    fs::create_directory(folder_ / "tmp");
    options_.env["TMPDIR"] = (folder_ / "tmp").string();
    for (int signal_number : {SIGTERM, SIGINT}) {
        options_.input = fixture::far_title_file();
        std::string command = "exec strace -f -qq -o /dev/stderr -e trace=unlink "
                              "-e inject=unlink:delay_enter=1500000 \"$0\" -o out.txt /dev/stdin";
        auto running = process::start("bash", {"-c", command, process::binary()}, options_);
        const std::string call = " unlink(\"";
        ASSERT_TRUE(running->wait_for_error(call)) << running->error_so_far();
        pid_t jotprint = traced_pid(running->error_so_far(), call);
        ASSERT_EQ(kill(jotprint, signal_number), 0);
        process::Result result = running->finish();
        EXPECT_EQ(result.status, 128 + signal_number) << result.err;
        EXPECT_TRUE(fs::is_empty(folder_ / "tmp")) << "the spool was left";
        EXPECT_FALSE(fs::exists(folder_ / "out.txt"));
    }
}

// A stand-in for lp that says when it has read the report, and which
// signal ended it.
class LpWaiting : public Cli {
  protected:
    void SetUp() override
    {
        Cli::SetUp();
        stand_in("lp", "exec >/dev/null 2>&1\n"
                       "said() { echo $1 > \"$LP_SIGNAL.part\"; mv \"$LP_SIGNAL.part\" "
                       "\"$LP_SIGNAL\"; kill $! 2>/dev/null; exit 0; }\n"
                       "trap 'said TERM' TERM\n"
                       "trap 'said INT' INT\n"
                       "cat > /dev/null\n"
                       "echo > \"$LP_READY\"\n"
                       "sleep 30 & wait\n");
        options_.env["LP_SIGNAL"] = (folder_ / "lp.signal").string();
        options_.env["LP_READY"] = (folder_ / "lp.ready").string();
        write("notes.jot", sample());
    }
};

TEST_F(LpWaiting, LpGetsTheSignalThatEndsJotprint)
{
    struct Case {
        int signal_number; // ends jotprint, and is passed on to lp
        bool hup_ignored;  // SIGHUP ignored at start (nohup), and sent first
    };
    for (Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal_number)) +
                     (c.hup_ignored ? ", after an ignored SIGHUP" : ""));
        fs::remove(folder_ / "lp.signal");
        fs::remove(folder_ / "lp.ready");
        auto running = process::start(
            "bash",
            {"-c", std::string(c.hup_ignored ? "trap '' HUP; " : "") + "exec \"$0\" notes.jot",
             process::binary()},
            options_);
        ASSERT_TRUE(wait_for_file(folder_ / "lp.ready", 20)) << "lp never read the report";
        // An ignored SIGHUP neither ends jotprint nor goes on to lp, which it would end.
        if (c.hup_ignored) {
            ASSERT_EQ(kill(running->pid(), SIGHUP), 0);
        }
        ASSERT_EQ(kill(running->pid(), c.signal_number), 0);
        process::Result result = running->finish();
        EXPECT_EQ(result.status, 128 + c.signal_number);
        ASSERT_TRUE(wait_for_file(folder_ / "lp.signal", 10)) << "lp was left running";
        EXPECT_EQ(read("lp.signal"), c.signal_number == SIGTERM ? "TERM\n" : "INT\n");
    }
}

// The first child of the process pid, once it has one; 0 when seconds pass first.
pid_t first_child(pid_t pid, int seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string children =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    while (std::chrono::steady_clock::now() < until) {
        std::string listed = e2e::read_file(children);
        if (!listed.empty())
            return pid_t(std::stol(listed));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Tell whether the process pid has ended (gone, or a zombie) before seconds pass.
bool ends_within(pid_t pid, int seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    while (std::chrono::steady_clock::now() < until) {
        std::string line = e2e::read_file(stat);
        size_t state = line.rfind(") ");
        if (line.empty() || (state != std::string::npos && line.compare(state + 2, 1, "Z") == 0))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(Cli, TheChildThatAsksCupsGetsTheSignalThatEndsJotprint)
{
    // While jotprint waits for a server that never answers, the signal that
    // ends it ends the child that asks as well, long before its own bound;
    // SIGKILL, which jotprint cannot pass on, leaves the child to its bound,
    // even where jotprint started with SIGALRM blocked.
    stand_in("lp", "cat > /dev/null\n");
    write("notes.jot", sample());
    e2e::SilentServer silent(folder_ / "silent.sock");
    ASSERT_TRUE(silent.listening());
    options_.env["CUPS_SERVER"] = (folder_ / "silent.sock").string();
    for (int signal_number : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal_number));
        // SIGKILL's run starts with SIGALRM blocked, which the child unblocks
        // for its own bound.
        auto running = signal_number != SIGKILL
                           ? process::start(process::binary(), {"notes.jot"}, options_)
                           : process::start("perl",
                                            {"-MPOSIX", "-e",
                                             "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGALRM)) "
                                             "and exec @ARGV",
                                             process::binary(), "notes.jot"},
                                            options_);
        pid_t child = first_child(running->pid(), 20);
        ASSERT_GT(child, 0) << "jotprint never asked";
        ASSERT_EQ(kill(running->pid(), signal_number), 0);
        // Looked at before jotprint's outputs are read to their end, which
        // a child left running would hold open.
        EXPECT_TRUE(ends_within(child, signal_number == SIGKILL ? 10 : 3))
            << "the child that asks was left running";
        process::Result result = running->finish();
        EXPECT_EQ(result.status, 128 + signal_number);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(Cli, LpGetsSigpipeAndSigxfszAsJotprintFoundThem)
{
    // jotprint ignores both for itself; lp gets them at their defaults, or
    // ignored where they were ignored when jotprint started.
    stand_in("lp", "grep '^SigIgn:' /proc/$$/status > \"$LP_SIGNALS\"\ncat > /dev/null\n");
    options_.env["LP_SIGNALS"] = (folder_ / "lp.signals").string();
    write("notes.jot", sample());
    for (bool ignored : {false, true}) {
        std::string command =
            std::string(ignored ? "trap '' PIPE XFSZ; " : "") + "exec \"$0\" notes.jot";
        process::Result result =
            process::run_program("bash", {"-c", command, process::binary()}, options_);
        ASSERT_EQ(result.status, 0) << result.err;
        std::string line = read("lp.signals");
        ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
        uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
        for (int signal_number : {SIGPIPE, SIGXFSZ})
            EXPECT_EQ((mask >> (signal_number - 1)) & 1, ignored ? 1u : 0u)
                << strsignal(signal_number) << (ignored ? ", ignored at start" : "");
    }
}

TEST_F(Cli, IgnoredSigchldIsSetBack)
{
    // Some daemons and shells leave SIGCHLD ignored, which exec passes on:
    // lp's status must still be read, not lost.
    stand_in("lp", "cat > \"$LP_DATA\"\n");
    options_.env["LP_DATA"] = (folder_ / "lp.data").string();
    write("notes.jot", sample());
    process::Result result = process::run_program(
        "bash", {"-c", "trap '' CHLD; exec \"$0\" notes.jot", process::binary()}, options_);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, no_server_warning());
    EXPECT_EQ(read("lp.data"), report_of(sample(), "notes.jot"));
}

} // namespace
