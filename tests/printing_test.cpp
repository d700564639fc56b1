// End-to-end printing through a real CUPS server of the test's own.
//
// The server runs from a fresh temporary folder on a socket of its own, so
// it never meets the system's spooler or another test's. Its queues sit on
// a small backend of the test's own, which writes each job's bytes and
// title to files: raw queues, as a line printer has, whose bytes are
// compared with the report that -o writes for the same note file; and a
// queue with a driver as CUPS sets one up for a printer of today (Debian's
// generic PDF printer driver, which turns every job into a PDF), whose
// pages and text are compared with the report's sheets. Without cupsd
// every test here is skipped, with the reason; without cups-filters, the
// driver's.

#include "cli_fixture.h"

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using e2e::read_file;
using fixture::Length;

namespace {

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* PDF_DRIVER = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// What the largest report's run says: its directory lists more notes than
// the table holds, and slots that lie past the file's end.
const std::string LARGEST_SAYS =
    "jotprint: 1 note left out: the table holds 51\n"
    "jotprint: warning: largest.jot ends early: 203 reads past its end gave 0xFF\n";
constexpr const char* SYSTEM_SERVER_BIN = "/usr/lib/cups";

// Write a file, with permissions.
void write_file(const fs::path& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// A private CUPS server with a capturing backend.
class CupsServer {
  public:
    // Start the server; an empty string, or what went wrong.
    std::string start()
    {
        std::string pattern = (fs::temp_directory_path() / "jotprint-cups-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        chmod(root_.c_str(), 0755);
        for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "out", "bin",
                                "bin/backend", "ppd", "home"})
            fs::create_directories(root_ / sub);
        for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "out"}) {
            chmod((root_ / sub).c_str(), 0777);
        }
        write_file(root_ / "cupsd.conf", "Listen " + socket() +
                                             "\n"
                                             "LogLevel warn\n"
                                             "WebInterface No\n"
                                             "Browsing Off\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n"
                                             "</Location>\n"
                                             "<Policy default>\n  <Limit All>\n"
                                             "    Order deny,allow\n  </Limit>\n</Policy>\n");
        std::string r = root_.string();
        write_file(root_ / "cups-files.conf",
                   "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                       "/cache\nStateDir " + r + "/state\nTempDir " + r + "/spool/tmp\n" +
                       "AccessLog " + r + "/log/access_log\nErrorLog " + r +
                       "/log/error_log\nPageLog " + r + "/log/page_log\nServerBin " + r +
                       "/bin\nUser lp\nGroup lp\nSystemGroup lpadmin\nFileDevice Yes\n");

        // The system's server folder, with the capture backend added to it.
        for (const auto& entry : fs::directory_iterator(SYSTEM_SERVER_BIN))
            if (entry.path().filename() != "backend")
                fs::create_symlink(entry.path(), root_ / "bin" / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(fs::path(SYSTEM_SERVER_BIN) / "backend"))
            fs::create_symlink(entry.path(), root_ / "bin/backend" / entry.path().filename());
        write_file(
            root_ / "bin/backend/capture",
            "#!/bin/sh\n"
            "# Called with no arguments: describe the device. For a job: keep\n"
            "# its bytes and its title where the device URI says.\n"
            "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
            "out=${DEVICE_URI#capture:}\n"
            "printf '%s' \"$3\" > \"$out.title\"\n"
            "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out.part\"\n"
            "mv \"$out.part\" \"$out\"\n",
            0755);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        std::string conf = (root_ / "cupsd.conf").string();
        std::string files = (root_ / "cups-files.conf").string();
        std::vector<char*> argv = {const_cast<char*>(CUPSD),
                                   const_cast<char*>("-f"),
                                   const_cast<char*>("-c"),
                                   conf.data(),
                                   const_cast<char*>("-s"),
                                   files.data(),
                                   nullptr};
        if (posix_spawn(&pid_, CUPSD, nullptr, &attributes, argv.data(), environ) != 0)
            return "cannot start cupsd";
        posix_spawnattr_destroy(&attributes);

        for (int i = 0; i < 100 && !fs::exists(socket()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!fs::exists(socket()))
            return "cupsd did not start: " + read_file(root_ / "log/error_log");
        return "";
    }

    ~CupsServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!root_.empty())
            fs::remove_all(root_);
    }

    // Add a queue whose jobs land in out/NAME: raw, or with the driver of a PPD file.
    process::Result add_queue(const std::string& name, const std::string& driver = "")
    {
        std::vector<std::string> args = {"-p", name, "-E", "-v",
                                         "capture:" + output(name).string()};
        if (driver.empty())
            args.insert(args.end(), {"-m", "raw"});
        else
            args.insert(args.end(), {"-P", driver});
        return tool("/usr/sbin/lpadmin", args);
    }

    // Run one of the CUPS tools against this server.
    process::Result tool(const std::string& program, const std::vector<std::string>& args)
    {
        process::Options options;
        options.env = environment();
        return process::run_program(program, args, options);
    }

    // The environment that points the CUPS tools at this server, with a
    // home of its own (where lpoptions -d keeps a user's default queue).
    std::map<std::string, std::optional<std::string>> environment() const
    {
        return {{"CUPS_SERVER", socket()},
                {"PRINTER", std::nullopt},
                {"LPDEST", std::nullopt},
                {"HOME", (root_ / "home").string()}};
    }

    // Wait for a job's bytes to reach a queue's output; false on timing out.
    bool wait_for(const std::string& queue) const
    {
        for (int i = 0; i < 300; ++i) {
            if (fs::exists(output(queue)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Every job the server has had for a queue, finished or not, as lpstat lists them.
    std::string jobs(const std::string& queue)
    {
        process::Result listed = tool("/usr/bin/lpstat", {"-W", "all", "-o", queue});
        EXPECT_EQ(listed.status, 0) << listed.err;
        return listed.out;
    }

    fs::path output(const std::string& queue) const { return root_ / "out" / queue; }
    std::string socket() const { return (root_ / "cups.sock").string(); }
    fs::path root() const { return root_; }

  private:
    fs::path root_;
    pid_t pid_ = -1;
};

class Printing : public e2e::Cli {
  protected:
    static void SetUpTestSuite()
    {
        if (access(CUPSD, X_OK) != 0) {
            skip_reason_ = "cupsd is not installed (apt-get install cups cups-client cups-bsd)";
            return;
        }
        server_ = new CupsServer;
        std::string failure = server_->start();
        if (failure.empty()) {
            for (const char* queue : {"office", "refusing"}) {
                process::Result added = server_->add_queue(queue);
                if (added.status != 0)
                    failure = "lpadmin: " + added.err;
            }
        }
        if (failure.empty() && access(PDF_DRIVER, R_OK) == 0) {
            process::Result added = server_->add_queue("pdfq", PDF_DRIVER);
            if (added.status != 0)
                failure = "lpadmin: " + added.err;
        }
        if (failure.empty() && server_->tool("/usr/sbin/lpadmin", {"-d", "office"}).status != 0)
            failure = "cannot set the default queue";
        if (failure.empty() && server_->tool("/usr/sbin/cupsreject", {"refusing"}).status != 0)
            failure = "cannot make a queue refuse jobs";
        setup_failure_ = failure;
    }

    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        if (!skip_reason_.empty())
            GTEST_SKIP() << skip_reason_;
        ASSERT_EQ(setup_failure_, "");
        e2e::Cli::SetUp();
        options_.env = server_->environment();
        fs::remove_all(server_->output("office"));
    }

    // Why the queue with a driver cannot be used here, or "".
    static std::string driver_missing()
    {
        if (std::string missing = e2e::pdf_missing(); !missing.empty())
            return missing;
        if (access(PDF_DRIVER, R_OK) != 0)
            return std::string(PDF_DRIVER) + " is missing (apt-get install cups-filters)";
        return "";
    }

    // Print a note file and return what the queue received.
    std::string print(const std::vector<std::string>& args, const std::string& queue = "office",
                      const std::string& err = "")
    {
        fs::remove(server_->output(queue));
        process::Result result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "\n");
        EXPECT_EQ(result.err, err);
        if (!server_->wait_for(queue))
            return "(no job arrived)";
        return read_file(server_->output(queue));
    }

    // The PDF in what a queue with the PDF driver received, which wraps it
    // in printer commands (PJL); "" when it holds none.
    static std::string pdf_in(const std::string& received)
    {
        size_t from = received.find("%PDF-");
        size_t end = received.rfind("%%EOF");
        if (from == std::string::npos || end == std::string::npos || end < from)
            return "";
        return received.substr(from, end + 5 - from) + "\n";
    }

    static CupsServer* server_;
    static std::string skip_reason_;
    static std::string setup_failure_;
};

CupsServer* Printing::server_ = nullptr;
std::string Printing::skip_reason_;
std::string Printing::setup_failure_;

TEST_F(Printing, QueueReceivesTheReportByteForByte)
{
    for (const auto& [name, bytes, kind] : write_fixtures()) {
        ASSERT_EQ(run({"-o", "report.txt", name, kind}).status, 0);
        std::string expected = read("report.txt");
        std::string named = print({"-P", "office", name, kind});
        EXPECT_EQ(named, expected) << name << "\n" << fixture::first_difference(expected, named);
        std::string by_default = print({name, kind});
        EXPECT_EQ(by_default, expected) << name << " on the default queue";
    }
}

TEST_F(Printing, PdfJobHasAPageForEachSheet)
{
    if (std::string missing = e2e::pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    auto [name, bytes, kind] = e2e::fixtures()[1]; // pages of long notes
    write(name, bytes);
    std::string received = print({"-T", "pdf", name, kind});
    ASSERT_EQ(received.substr(0, 5), "%PDF-");
    write("received.pdf", received);
    process::Result info = process::run_program("pdfinfo", {"received.pdf"}, options_);
    size_t sheets = e2e::utf8_sheets(e2e::report_of(bytes, name, kind)).size();
    ASSERT_GT(sheets, 1u);
    EXPECT_NE(info.out.find("Pages:           " + std::to_string(sheets) + "\n"), std::string::npos)
        << info.out;
}

TEST_F(Printing, AQueueWithADriverGetsThePagesAsTheyAre)
{
    // A driver would lay the raw bytes out anew, at its own margins: the
    // queue gets the report's sheets as a PDF instead, a page for each.
    if (std::string missing = driver_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    auto cases = write_fixtures();
    cases.push_back({"largest.jot", fixture::largest_file(), "L"});
    write("largest.jot", cases.back().bytes);
    for (const auto& [name, bytes, kind] : cases) {
        bool largest = name == "largest.jot";
        std::string received =
            print({"-P", "pdfq", name, kind}, "pdfq", largest ? LARGEST_SAYS : "");
        write("received.pdf", pdf_in(received));
        ASSERT_FALSE(pdf_in(received).empty()) << name << ": no PDF arrived";
        std::vector<std::string> sheets = e2e::utf8_sheets(e2e::report_of(bytes, name, kind));
        process::Result info = process::run_program("pdfinfo", {"received.pdf"}, options_);
        EXPECT_NE(info.out.find("Pages:           " + std::to_string(sheets.size()) + "\n"),
                  std::string::npos)
            << name << "\n"
            << info.out;
        for (size_t page = 1; page <= sheets.size(); ++page) {
            std::string k = std::to_string(page);
            process::Result text = process::run_program(
                "pdftotext", {"-layout", "-f", k, "-l", k, "received.pdf", "-"}, options_);
            EXPECT_EQ(e2e::spacing_aside(text.out), e2e::spacing_aside(sheets[page - 1]))
                << name << " page " << page;
        }
        if (largest) {
            EXPECT_EQ(sheets.size(), 9u) << "the largest report";
        }
    }
}

TEST_F(Printing, RawIsPassedUntouchedToAQueueWithADriver)
{
    if (std::string missing = driver_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("largest.jot", fixture::largest_file());
    ASSERT_EQ(run({"-o", "report.txt", "largest.jot", "L"}).status, 0);
    std::string received =
        print({"-T", "raw", "-P", "pdfq", "largest.jot", "L"}, "pdfq", LARGEST_SAYS);
    EXPECT_EQ(received, read("report.txt"))
        << fixture::first_difference(read("report.txt"), received);
}

TEST_F(Printing, TheDefaultQueueIsAskedNotAssumed)
{
    // The server's default is office, a raw queue; the user's own default,
    // chosen with lpoptions -d, is the queue with a driver.
    if (std::string missing = driver_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    fs::create_directory(folder_ / "home");
    options_.env["HOME"] = (folder_ / "home").string();
    process::Options tool = options_;
    ASSERT_EQ(process::run_program("lpoptions", {"-d", "pdfq"}, tool).status, 0);
    fs::remove(server_->output("office"));
    write("received.pdf", pdf_in(print({"notes.jot"}, "pdfq")));
    process::Result info = process::run_program("pdfinfo", {"received.pdf"}, options_);
    EXPECT_NE(info.out.find("Creator:         jotprint "), std::string::npos)
        << "not jotprint's own PDF:\n"
        << info.out;
    EXPECT_FALSE(fs::exists(server_->output("office")));

    // And a raw queue chosen so gets the raw bytes.
    ASSERT_EQ(process::run_program("lpoptions", {"-d", "office"}, tool).status, 0);
    EXPECT_EQ(print({"notes.jot"}, "office"), e2e::report_of(e2e::sample(), "notes.jot"));
}

TEST_F(Printing, WithoutThePdfDeviceAQueueWithADriverGetsTheBytesAndAWarning)
{
    if (std::string missing = driver_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    fs::path alone = lone_binary(folder_);
    fs::remove(server_->output("pdfq"));
    process::Result result =
        process::run_program(alone.string(), {"-P", "pdfq", "notes.jot"}, options_);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "jotprint: warning: the printer lays out the report's bytes anew, so "
                          "its pages may not match the report's; install the PDF device, "
                          "jotprint-pdf.so, to print them as they are\n");
    EXPECT_TRUE(server_->wait_for("pdfq")) << "no job arrived";
}

TEST_F(Printing, JobTitleIsTheNoteFileName)
{
    const std::string odd = "-my notes; $(echo x) 'quoted' \"twice\".jot";
    write(odd, e2e::sample());
    std::string received = print({"--", odd});
    EXPECT_EQ(received, e2e::report_of(e2e::sample(), odd));
    EXPECT_EQ(read_file(server_->output("office").string() + ".title"), odd);
}

TEST_F(Printing, FailuresAreReportedAndLeaveNothingBehind)
{
    write("notes.jot", e2e::sample());
    struct Failure {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        std::string err_starts;
    };
    const std::string not_printed = "jotprint: cannot print the report: lp exited with status ";
    const std::string jobs_before = server_->jobs("office");
    const Failure cases[] = {
        {"unknown queue", {"-P", "nosuch", "notes.jot"}, {}, "lp: "},
        {"queue name with spaces", {"-P", "my office; rm -rf", "notes.jot"}, {}, "lp: "},
        {"server not running", {"notes.jot"}, {{"CUPS_SERVER", "/nonexistent/cups.sock"}}, "lp: "},
        {"queue rejects jobs", {"-P", "refusing", "notes.jot"}, {}, "lp: "},
    };
    for (const Failure& c : cases) {
        process::Options options = options_;
        for (const auto& [name, value] : c.env)
            options.env[name] = value;
        process::Result result = process::run(c.args, options);
        EXPECT_EQ(result.status, 2) << c.what;
        EXPECT_EQ(result.out, "\n") << c.what;
        EXPECT_EQ(result.err.rfind(c.err_starts, 0), 0u) << c.what << ": " << result.err;
        if (c.err_starts == "lp: ") {
            EXPECT_NE(result.err.find(not_printed), std::string::npos)
                << c.what << ": " << result.err;
        }
        EXPECT_EQ(listing(), "notes.jot ") << c.what;
    }
    // The server's own list of jobs, finished ones included, holds none
    // that these runs could have sent.
    EXPECT_EQ(server_->jobs("refusing"), "");
    EXPECT_EQ(server_->jobs("office"), jobs_before);
}

} // namespace
