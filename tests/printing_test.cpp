// End-to-end printing through a real CUPS server of the test's own.
//
// The server runs from a fresh temporary folder on a socket of its own, so
// it never meets the system's spooler or another test's, and every run
// has a CUPS client configuration of its own (CUPS_SERVERROOT and a HOME
// with ~/.cups/lpoptions in the test's folder), so that nothing a test
// sets, a user's default queue among it, reaches the system's or another
// test's. The queues sit on a small backend of the test's own, which
// writes each job's bytes and title to files: raw queues, as a line
// printer has, whose bytes are compared with the report that -o writes
// for the same note file; queues with a driver as CUPS sets one up for a
// printer of today (Debian's generic PDF printer driver, which turns every
// job into a PDF; as installed, and made to default to Letter, and to A4
// by lpadmin -o PageSize=A4), whose pages, text and scale are compared
// with the report's sheets; and classes of either and of both. Without
// cupsd every test here is skipped, with the reason; without cups-filters,
// those that need the driver.

#include "cli_fixture.h"

#include <chrono>
#include <csignal>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using e2e::read_file;
using Env = std::map<std::string, std::optional<std::string>>;

namespace {

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* PDF_DRIVER = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// What the largest report's run says: its directory lists more notes than
// the table holds, and slots that lie past the file's end.
const std::string LARGEST_SAYS =
    "jotprint: warning: 1 note left out: the table holds 51\n"
    "jotprint: warning: largest.jot ends early: 203 reads past its end gave 0xFF\n";
constexpr const char* SYSTEM_SERVER_BIN = "/usr/lib/cups";

// A paper, and the scale of the sheet on it (as tests/pdf_test.cpp has it).
struct Paper {
    const char* name;
    double width, height; // points
    double scale;
};
const double REACH = (12 * (1901.0 + 483.0) / 2048 - 12) / 2; // the glyphs' box past the lines
const Paper LETTER{"Letter", 612, 792, 756.0 / (792 + 2 * REACH)};
const Paper A4{"A4", 595.276, 841.89, 559.276 / 576};
const Paper LEGAL{"Legal", 612, 1008, 1};
const Paper A5{"A5", 419.528, 595.276, 383.528 / 576};
const Paper PPD_B5{"B5 as the PDF driver has it", 518, 727, 482.0 / 576}; // its JIS B5

// Write a file, with permissions.
void write_file(const fs::path& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// The PDF driver's PPD with Letter as its default paper.
std::string letter_ppd()
{
    std::string out;
    std::istringstream in(read_file(PDF_DRIVER));
    for (std::string line; std::getline(in, line);) {
        for (const char* key : {"*DefaultPageSize:", "*DefaultPageRegion:",
                                "*DefaultImageableArea:", "*DefaultPaperDimension:"})
            if (line.rfind(key, 0) == 0)
                line = std::string(key) + " Letter";
        out += line + "\n";
    }
    return out;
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
                                "bin/backend", "ppd", "home", "client", "drivers"})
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

        // In a process group of its own, so that a signal to the test's
        // group leaves the server to the test to stop; and ended with the
        // test all the same, however the test ends (killed mid-run, too).
        std::string conf = (root_ / "cupsd.conf").string();
        std::string files = (root_ / "cups-files.conf").string();
        std::vector<char*> argv = {const_cast<char*>(CUPSD),
                                   const_cast<char*>("-f"),
                                   const_cast<char*>("-c"),
                                   conf.data(),
                                   const_cast<char*>("-s"),
                                   files.data(),
                                   nullptr};
        pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0)
            return "cannot start cupsd";
        if (pid_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127); // the test is gone already
            execve(CUPSD, argv.data(), environ);
            _exit(127);
        }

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

    // Add a queue whose jobs land in out/OUTPUT (out/NAME without it): raw,
    // or with the driver of a PPD file; "" or what went wrong.
    std::string add_queue(const std::string& name, const std::string& driver = "",
                          const std::string& output = "")
    {
        std::vector<std::string> args = {"-p", name, "-E", "-v",
                                         "capture:" +
                                             this->output(output.empty() ? name : output).string()};
        if (driver.empty())
            args.insert(args.end(), {"-m", "raw"});
        else
            args.insert(args.end(), {"-P", driver});
        return admin("/usr/sbin/lpadmin", args);
    }

    // Make a class of the queues, ready for jobs; "" or what went wrong.
    std::string add_class(const std::string& name, const std::vector<std::string>& members)
    {
        for (const std::string& member : members)
            if (std::string failed = admin("/usr/sbin/lpadmin", {"-p", member, "-c", name});
                !failed.empty())
                return failed;
        std::string failed = admin("/usr/sbin/cupsenable", {name});
        return failed.empty() ? admin("/usr/sbin/cupsaccept", {name}) : failed;
    }

    // Run one of the CUPS administration tools; "" or what went wrong.
    std::string admin(const std::string& program, const std::vector<std::string>& args)
    {
        process::Result done = tool(program, args);
        return done.status == 0 ? "" : program + ": " + done.err;
    }

    // Run one of the CUPS tools against this server.
    process::Result tool(const std::string& program, const std::vector<std::string>& args)
    {
        process::Options options;
        options.env = environment();
        return process::run_program(program, args, options);
    }

    // The environment that points the CUPS tools at this server, with a
    // client configuration and a home of its own (where lpoptions keeps a
    // user's default queue and options).
    Env environment() const
    {
        return {{"CUPS_SERVER", socket()},
                {"CUPS_SERVERROOT", (root_ / "client").string()},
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
    // The server and its queues: office (the server's default) and refusing,
    // raw, refusing with a default paper of its own (lpadmin -o
    // media-default=), which has CUPS give every queue's default paper to
    // its clients as an option, media, beside the user's; with the driver,
    // pdfq (as installed), letterq (Letter) and a4q (Letter made A4 by
    // lpadmin -o PageSize=A4); and the classes rawclass (two raw queues),
    // driverclass (two Letter queues) and mixedclass (one of each, the one
    // with a driver stopped), whose jobs land in one output each, and
    // emptyclass, whose one queue was deleted.
    static void SetUpTestSuite()
    {
        if (access(CUPSD, X_OK) != 0) {
            skip_reason_ = "cupsd is not installed (apt-get install cups cups-client cups-bsd)";
            return;
        }
        server_ = new CupsServer;
        std::string failure = server_->start();
        for (const char* queue : {"office", "refusing"})
            if (failure.empty())
                failure = server_->add_queue(queue);
        if (failure.empty())
            failure = server_->admin("/usr/sbin/lpadmin", {"-d", "office"});
        if (failure.empty())
            failure = server_->admin("/usr/sbin/cupsreject", {"refusing"});
        if (failure.empty())
            failure = server_->admin("/usr/sbin/lpadmin",
                                     {"-p", "refusing", "-o", "media-default=iso_a5_148x210mm"});
        if (failure.empty())
            failure = server_->add_queue("gone");
        if (failure.empty())
            failure = server_->add_class("emptyclass", {"gone"});
        if (failure.empty())
            failure = server_->admin("/usr/sbin/lpadmin", {"-x", "gone"});
        for (const char* member : {"line1", "line2"})
            if (failure.empty())
                failure = server_->add_queue(member, "", "rawclass");
        if (failure.empty())
            failure = server_->add_class("rawclass", {"line1", "line2"});
        if (failure.empty() && access(PDF_DRIVER, R_OK) == 0) {
            std::string letter = (server_->root() / "drivers/letter.ppd").string();
            write_file(letter, letter_ppd());
            const std::vector<std::vector<std::string>> queues = {
                {"pdfq", PDF_DRIVER, ""},
                {"letterq", letter, ""},
                {"a4q", letter, ""},
                {"letter1", letter, "driverclass"},
                {"letter2", letter, "driverclass"},
                {"line3", "", "mixedclass"},
                {"letter3", letter, "mixedclass"}};
            for (const auto& queue : queues)
                if (failure.empty())
                    failure = server_->add_queue(queue[0], queue[1], queue[2]);
            if (failure.empty())
                failure = server_->admin("/usr/sbin/lpadmin", {"-p", "a4q", "-o", "PageSize=A4"});
            if (failure.empty())
                failure = server_->add_class("driverclass", {"letter1", "letter2"});
            if (failure.empty())
                failure = server_->add_class("mixedclass", {"line3", "letter3"});
            if (failure.empty()) // its jobs all go to the raw queue, as they arrive
                failure = server_->admin("/usr/sbin/cupsdisable", {"letter3"});
        }
        setup_failure_ = failure;
    }

    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    // Each test has a CUPS client configuration and a home of its own, on
    // a machine whose paper is A4.
    void SetUp() override
    {
        if (!skip_reason_.empty())
            GTEST_SKIP() << skip_reason_;
        ASSERT_EQ(setup_failure_, "");
        e2e::Cli::SetUp();
        options_.env = server_->environment();
        for (const char* sub : {"cups", "home/.cups"})
            fs::create_directories(folder_ / sub);
        options_.env["CUPS_SERVERROOT"] = (folder_ / "cups").string();
        options_.env["HOME"] = (folder_ / "home").string();
        options_.env["PAPERSIZE"] = "a4";
        fs::remove_all(server_->output("office"));
    }

    // Why the queues with a driver cannot be used here, or "".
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

    // The PDF in what a queue received, which a queue with the PDF driver
    // wraps in printer commands (PJL); "" when it holds none.
    static std::string pdf_in(const std::string& received)
    {
        size_t from = received.find("%PDF-");
        size_t end = received.rfind("%%EOF");
        if (from == std::string::npos || end == std::string::npos || end < from)
            return "";
        return received.substr(from, end + 5 - from) + "\n";
    }

    // Check that what a queue received is the sample's sheets as a PDF on
    // the paper, at its scale: the pages' size, and the width of the
    // heading, the note file's name, against its cells.
    void expect_sheets_on(const std::string& received, const Paper& paper)
    {
        SCOPED_TRACE(paper.name);
        write("received.pdf", pdf_in(received));
        ASSERT_FALSE(pdf_in(received).empty()) << "no PDF arrived: " << received.substr(0, 64);
        process::Result bbox =
            process::run_program("pdftotext", {"-bbox", "received.pdf", "-"}, options_);
        std::vector<e2e::Page> pages = e2e::pdf_pages(bbox.out);
        ASSERT_EQ(pages.size(), 1u) << bbox.out;
        EXPECT_NEAR(pages[0].width, paper.width, 1);
        EXPECT_NEAR(pages[0].height, paper.height, 1);
        const std::string heading = "NOTES.JOT";
        auto word = std::find_if(pages[0].words.begin(), pages[0].words.end(),
                                 [&](const e2e::Word& w) { return w.text == heading; });
        ASSERT_NE(word, pages[0].words.end()) << bbox.out;
        EXPECT_NEAR((word->x_max - word->x_min) / (7.2 * heading.size()), paper.scale, 0.004);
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
    // Every byte, in the code page the option names, and the environment.
    struct InCodePage {
        uint32_t number;
        std::vector<std::string> args;
        std::string environment; // JOTPRINT_CODE_PAGE
    };
    const e2e::Fixture& every_byte = cases[3];
    for (const InCodePage& c : {InCodePage{866, {"--code-page=866"}, "437"}, {869, {}, "869"}}) {
        SCOPED_TRACE(c.number);
        options_.env["JOTPRINT_CODE_PAGE"] = c.environment;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-P", "pdfq", every_byte.name});
        write("received.pdf", pdf_in(print(args, "pdfq", "")));
        process::Result text =
            process::run_program("pdftotext", {"-layout", "received.pdf", "-"}, options_);
        std::string expected = e2e::joined(e2e::utf8_sheets(
            e2e::report_of(every_byte.bytes, every_byte.name), *jot::code_page_numbered(c.number)));
        EXPECT_EQ(e2e::spacing_aside(text.out), e2e::spacing_aside(expected));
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

TEST_F(Printing, EachQueueGetsWhatItTakesOnItsOwnPaper)
{
    // What CUPS says of the queue lp prints on decides what it gets, and a
    // PDF's paper: the one CUPS prints the queue's jobs on (the user's
    // PageSize, else media, over the queue's; else its driver's, lpadmin's),
    // else the system's; --paper's, which lp is then told. A class goes by
    // its queues as the server has them. The default queue is lp's, and lp
    // is told it, so that the job lands where the question was asked.
    if (std::string missing = driver_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    const std::string bytes = e2e::report_of(e2e::sample(), "notes.jot");
    const std::string mixed_warning =
        "jotprint: warning: the class mixedclass holds raw queues and queues with a driver, so it "
        "gets the report's bytes, which a queue with a driver lays out anew: use -P to choose one "
        "of its queues\n";
    struct Case {
        const char* what;
        std::vector<std::string> args; // before the note file
        Env env;                       // beyond PAPERSIZE=a4
        std::string user;              // the user's lpoptions
        std::string system;            // the system's lpoptions (CUPS_SERVERROOT's)
        std::string queue;             // where the job lands
        std::optional<Paper> pdf;      // the paper of the PDF it gets, or the raw bytes
        std::string err = "";
    };
    const Case cases[] = {
        {"a raw queue", {"-P", "office"}, {}, "", "", "office", {}},
        {"the server's default, a raw queue", {}, {}, "", "", "office", {}},
        {"a driver's Letter on an A4 machine", {"-P", "letterq"}, {}, "", "", "letterq", LETTER},
        {"lpadmin -o PageSize=A4 on a Letter machine",
         {"-P", "a4q"},
         {{"PAPERSIZE", "letter"}},
         "",
         "",
         "a4q",
         A4},
        {"the queue's paper in the user's options",
         {"-P", "letterq"},
         {},
         "Dest letterq media=legal\n",
         "",
         "letterq",
         LEGAL},
        {"an instance of the queue, with its own paper, as LPDEST names it",
         {},
         {{"LPDEST", "letterq/long"}},
         "Dest letterq/long PageSize=Legal\n",
         "",
         "letterq",
         LEGAL},
        {"a class of raw queues", {"-P", "rawclass"}, {}, "", "", "rawclass", {}},
        {"a class of queues with a driver, on their paper",
         {"-P", "driverclass"},
         {},
         "",
         "",
         "driverclass",
         LETTER},
        {"a class of both", {"-P", "mixedclass"}, {}, "", "", "mixedclass", {}, mixed_warning},
        {"PRINTER=lp, which lp passes over for the user's default",
         {},
         {{"PRINTER", "lp"}},
         "Default letterq\n",
         "",
         "letterq",
         LETTER},
        {"LPDEST before PRINTER",
         {},
         {{"LPDEST", "letterq"}, {"PRINTER", "office"}},
         "",
         "",
         "letterq",
         LETTER},
        {"PRINTER", {}, {{"PRINTER", "letterq"}}, "", "", "letterq", LETTER},
        {"the user's default", {}, {}, "Default letterq\n", "", "letterq", LETTER},
        {"the system's default", {}, {}, "", "Default letterq\n", "letterq", LETTER},
        {"the user's default before the system's",
         {},
         {},
         "Default letterq\n",
         "Default office\n",
         "letterq",
         LETTER},
        {"raw asked for", {"-T", "raw", "-P", "letterq"}, {}, "", "", "letterq", {}},
        {"pdf asked for, on the system's paper",
         {"-T", "pdf"},
         {{"PAPERSIZE", "a5"}},
         "",
         "",
         "office",
         A5},
        {"pdf on paper of its own", {"-T", "pdf", "--paper=legal"}, {}, "", "", "office", LEGAL},
        {"pdf on the paper of a raw queue",
         {"-T", "pdf"},
         {},
         "Dest office media=iso_a5_148x210mm\n",
         "",
         "office",
         A5},
        {"a queue's paper by its PPD name in any case",
         {"-T", "pdf"},
         {},
         "Dest office PageSize=legal\n",
         "",
         "office",
         LEGAL},
        {"a queue's media that names a tray before its paper",
         {"-T", "pdf"},
         {},
         "Dest office media=tray-1,na_legal_8.5x14in\n",
         "",
         "office",
         LEGAL},
        {"a queue's paper too small to print on, passed over for the system's",
         {"-T", "pdf"},
         {},
         "Dest office media=na_tiny_0.5x0.5in\n",
         "",
         "office",
         A4},
        {"the user's PageSize before the queue's own media",
         {"-P", "letterq"},
         {},
         "Dest letterq PageSize=A4\n",
         "",
         "letterq",
         A4},
        {"the user's PageSize before their media",
         {"-P", "letterq"},
         {},
         "Dest letterq media=iso_a4_210x297mm PageSize=Legal\n",
         "",
         "letterq",
         LEGAL},
        {"a paper by the name the queue's driver gives it",
         {"-P", "letterq"},
         {},
         "Dest letterq PageSize=A4.Fullbleed\n",
         "",
         "letterq",
         A4},
        {"a paper by the name CUPS gives one of the driver's own",
         {"-P", "letterq"},
         {},
         "Dest letterq media=oe_legal-fullbleed_8.5x14in\n",
         "",
         "letterq",
         LEGAL},
        {"a paper at the size the queue's driver gives it",
         {"-P", "letterq"},
         {},
         "Dest letterq PageSize=B5\n",
         "",
         "letterq",
         PPD_B5},
        {"a paper the queue does not have, for its own",
         {"-P", "letterq"},
         {},
         "Dest letterq media=iso_a3_297x420mm\n",
         "",
         "letterq",
         LETTER},
        {"a PageSize the queue does not have, for its own paper, not the media",
         {"-P", "letterq"},
         {},
         "Dest letterq media=iso_a5_148x210mm PageSize=A3\n",
         "",
         "letterq",
         LETTER},
        {"a class on its queues' paper, whatever the user's options for them",
         {"-P", "driverclass"},
         {},
         "Dest letter1 media=iso_a5_148x210mm\nDest letter2 media=iso_a5_148x210mm\n",
         "",
         "driverclass",
         LETTER},
        {"a class on its own paper, as the user's options for it give it",
         {"-P", "driverclass"},
         {},
         "Dest driverclass media=na_legal_8.5x14in\n",
         "",
         "driverclass",
         LEGAL},
        {"a class of raw queues, whatever the user's options say they are",
         {"-P", "rawclass"},
         {},
         "Dest line1 printer-make-and-model=Generic\n",
         "",
         "rawclass",
         {}},
        {"--paper for a queue with a driver",
         {"--paper=legal", "-P", "letterq"},
         {},
         "",
         "",
         "letterq",
         LEGAL},
        {"-T pdf --paper for a queue with a driver",
         {"-T", "pdf", "--paper=a5", "-P", "letterq"},
         {},
         "",
         "",
         "letterq",
         A5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("home/.cups/lpoptions", c.user);
        write("cups/lpoptions", c.system);
        process::Options options = options_;
        for (const auto& [name, value] : c.env)
            options.env[name] = value;
        for (const char* queue : {"office", "letterq", "a4q"})
            fs::remove(server_->output(queue));
        fs::remove(server_->output(c.queue));
        std::vector<std::string> args = c.args;
        args.push_back("notes.jot");
        process::Result result = process::run(args, options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.err);
        ASSERT_TRUE(server_->wait_for(c.queue)) << "no job arrived at " << c.queue;
        std::string received = read_file(server_->output(c.queue));
        if (c.pdf)
            expect_sheets_on(received, *c.pdf);
        else
            EXPECT_EQ(received, bytes) << fixture::first_difference(bytes, received);
        for (const char* queue : {"office", "letterq", "a4q"})
            EXPECT_TRUE(queue == c.queue || !fs::exists(server_->output(queue)))
                << "a job went to " << queue;
    }
}

TEST_F(Printing, LpIsToldTheQueueThatWasAsked)
{
    // The queue CUPS was asked about, by the name CUPS gives it, is the one
    // lp is told to print on, split into name and instance as lp splits it;
    // one that cannot be told is left to lp, and jotprint says what it is
    // and why it cannot tell: what names it, for the default queue. lp is
    // told the paper of a PDF made on --paper's.
    write("notes.jot", e2e::sample());
    stand_in("lp", "printf '%s\\n' \"$@\" > \"$LP_ARGS\"\ncat > /dev/null\n");
    options_.env["CUPS_SERVER"] = server_->socket();
    options_.env["LP_ARGS"] = (folder_ / "lp.args").string();
    e2e::HangingUpServer hanging_up(folder_ / "hangs-up.sock");
    ASSERT_TRUE(hanging_up.listening());
    const std::string nowhere = (folder_ / "nowhere.sock").string();
    const std::string no_such = "nosuch, but CUPS has no queue of that name";
    struct Case {
        std::vector<std::string> args;
        Env env;
        std::string lp_args;
        std::string err = "";
        std::string user = "";   // the user's lpoptions
        std::string system = ""; // the system's
        bool pdf = false;        // the case needs the PDF device
    };
    const Case cases[] = {
        {{"notes.jot"}, {}, "-s\n-d\noffice\n-t\nnotes.jot\n"},
        {{"-P", "OFFICE", "notes.jot"}, {}, "-s\n-d\noffice\n-t\nnotes.jot\n"},
        {{"notes.jot"}, {{"LPDEST", "rawclass/draft"}}, "-s\n-d\nrawclass/draft\n-t\nnotes.jot\n"},
        {{"-P", "office/a/b", "notes.jot"},
         {},
         "-s\n-d\noffice/a/b\n-t\nnotes.jot\n",
         unknown_queue_warning("office/a/b", "CUPS has no queue of that name")},
        // The default's instance is taken at its first '/', as lp -d would
        // not take it: lp finds it again itself.
        {{"notes.jot"}, {{"LPDEST", "office/a/b"}}, "-s\n-t\nnotes.jot\n"},
        {{"notes.jot"},
         {{"CUPS_SERVER", nowhere}},
         "-s\n-t\nnotes.jot\n",
         unknown_queue_warning("", "no CUPS server answers at " + nowhere)},
        {{"notes.jot"},
         {{"CUPS_SERVER", "localhost:1"}},
         "-s\n-t\nnotes.jot\n",
         unknown_queue_warning("", "no CUPS server answers at localhost:1")},
        {{"notes.jot"},
         {{"CUPS_SERVER", (folder_ / "hangs-up.sock").string()}},
         "-s\n-t\nnotes.jot\n",
         unknown_queue_warning("", "the CUPS server at " + (folder_ / "hangs-up.sock").string() +
                                       " hangs up without answering")},
        {{"notes.jot"},
         {{"LPDEST", "nosuch"}},
         "-s\n-t\nnotes.jot\n",
         unknown_queue_warning("", "LPDEST names " + no_such)},
        {{"notes.jot"},
         {{"LPDEST", ""}},
         "-s\n-t\nnotes.jot\n",
         unknown_queue_warning("", "LPDEST names \"\", but CUPS has no queue of that name")},
        {{"notes.jot"},
         {{"PRINTER", "nosuch"}},
         "-s\n-t\nnotes.jot\n",
         unknown_queue_warning("", "PRINTER names " + no_such)},
        {{"notes.jot"},
         {},
         "-s\n-t\nnotes.jot\n",
         unknown_queue_warning("",
                               (folder_ / "home/.cups/lpoptions").string() + " names " + no_such),
         "Default nosuch\n",
         "Default office\n"},
        {{"notes.jot"},
         {},
         "-s\n-t\nnotes.jot\n",
         unknown_queue_warning("", (folder_ / "cups/lpoptions").string() + " names " + no_such),
         "",
         "Default nosuch\n"},
        {{"-P", "emptyclass", "notes.jot"},
         {},
         "-s\n-d\nemptyclass\n-t\nnotes.jot\n",
         unknown_queue_warning("emptyclass", "the class holds no queue")},
        {{"-T", "pdf", "-P", "office", "notes.jot"},
         {},
         "-s\n-d\noffice\n-t\nnotes.jot\n",
         "",
         "Dest office media=iso_a5_148x210mm\n",
         "",
         true},
        {{"-T", "pdf", "--paper=legal", "-P", "office", "notes.jot"},
         {},
         "-s\n-d\noffice\n-o\nmedia=om_legal_215.9x355.6mm\n-t\nnotes.jot\n",
         "",
         "",
         "",
         true},
        {{"-T", "pdf", "--paper=iso_a5_148x210mm", "notes.jot"},
         {},
         "-s\n-o\nmedia=iso_a5_148x210mm\n-t\nnotes.jot\n",
         "",
         "",
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.env.empty() ? "" : " " + c.env.begin()->first));
        if (c.pdf && !e2e::pdf_missing().empty())
            GTEST_SKIP() << e2e::pdf_missing();
        write("home/.cups/lpoptions", c.user);
        write("cups/lpoptions", c.system);
        process::Options options = options_;
        for (const auto& [name, value] : c.env)
            options.env[name] = value;
        process::Result result = process::run(c.args, options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(read("lp.args"), c.lp_args);
    }
}

TEST_F(Printing, WhatAQueueSaysOfItselfChangesNothing)
{
    // Quotes, backslashes and options in what a queue or the user says of
    // it are text of CUPS's own, not options: the queue's kind and paper stay.
    if (std::string missing = driver_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    const std::string bytes = e2e::report_of(e2e::sample(), "notes.jot");
    for (const std::string& text : {std::string("Bob's"), std::string("C:\\"), std::string("a\"b"),
                                    std::string("x' media=na_legal_8.5x14in '"),
                                    std::string("x\" media=na_legal_8.5x14in")}) {
        SCOPED_TRACE(text);
        // The label is given to lpoptions as CUPS reads a value: every sign
        // but a letter or a digit after a backslash, so that it is one value.
        std::string escaped;
        for (char c : text)
            escaped += std::string(isalnum(uint8_t(c)) ? "" : "\\") + c;
        for (const char* queue : {"letterq", "office"}) {
            ASSERT_EQ(server_->admin("/usr/sbin/lpadmin", {"-p", queue, "-L", text, "-D", text}),
                      "");
            process::Result set = process::run_program(
                "lpoptions", {"-p", queue, "-o", "page-label=" + escaped}, options_);
            ASSERT_EQ(set.status, 0) << set.err;
            process::Result shown = process::run_program("lpoptions", {"-p", queue}, options_);
            ASSERT_NE(shown.out.find("page-label="), std::string::npos) << shown.out;
        }
        expect_sheets_on(print({"-P", "letterq", "notes.jot"}, "letterq"), LETTER);
        EXPECT_EQ(print({"-P", "office", "notes.jot"}, "office"), bytes);
    }
    for (const char* queue : {"letterq", "office"})
        ASSERT_EQ(server_->admin("/usr/sbin/lpadmin", {"-p", queue, "-L", "", "-D", queue}), "");
}

TEST_F(Printing, OptionsAfterTheNoteFileAreNoKind)
{
    // jotprint notes.jot -o out.txt writes out.txt and prints nothing.
    write("notes.jot", e2e::sample());
    const std::string jobs_before = server_->jobs("office");
    process::Result result = run({"notes.jot", "-o", "out.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("out.txt"), e2e::report_of(e2e::sample(), "notes.jot"));
    EXPECT_EQ(server_->jobs("office"), jobs_before);
}

// What the dynamic loader said it loaded (LD_DEBUG=files) into the files
// LD_DEBUG_OUTPUT named in folder: each process's lines, by its pid.
std::map<std::string, std::string> loaded_by_process(const fs::path& folder)
{
    std::map<std::string, std::string> loaded;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("loaded.", 0) != 0)
            continue;
        std::istringstream lines(read_file(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            size_t from = line.find_first_not_of(' ');
            size_t to = line.find(':', from);
            if (from != std::string::npos && to != std::string::npos)
                loaded[line.substr(from, to - from)] += line.substr(to + 1) + "\n";
        }
        fs::remove(entry.path());
    }
    return loaded;
}

TEST_F(Printing, LibcupsIsLoadedToAskAQueueAndOnlyThere)
{
    // A run with -o loads no part of CUPS; a printing run loads it in the
    // child that asks, never in jotprint itself.
    write("notes.jot", e2e::sample());
    fs::create_directory(folder_ / "ld");
    options_.env["LD_DEBUG"] = "files";
    options_.env["LD_DEBUG_OUTPUT"] = (folder_ / "ld/loaded").string();
    process::Result to_file = run({"-o", "out.txt", "notes.jot"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    std::map<std::string, std::string> loaded = loaded_by_process(folder_ / "ld");
    ASSERT_EQ(loaded.size(), 1u) << "one process, which LD_DEBUG tells of";
    EXPECT_EQ(loaded.begin()->second.find("libcups"), std::string::npos) << loaded.begin()->second;
    EXPECT_EQ(loaded.begin()->second.find("jotprint-cups"), std::string::npos);

    fs::remove(server_->output("office"));
    auto printing = process::start(process::binary(), {"notes.jot"}, options_);
    std::string jotprint = std::to_string(printing->pid());
    process::Result printed = printing->finish();
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(server_->wait_for("office"));
    loaded = loaded_by_process(folder_ / "ld");
    ASSERT_NE(loaded[jotprint].find("libc.so.6"), std::string::npos) << "LD_DEBUG said nothing";
    EXPECT_EQ(loaded[jotprint].find("libcups"), std::string::npos) << loaded[jotprint];
    bool asked = false; // by a child of jotprint's: lp loads libcups, but not the module
    for (const auto& [pid, lines] : loaded)
        asked |= pid != jotprint && lines.find("jotprint-cups.so") != std::string::npos &&
                 lines.find("libcups.so.2") != std::string::npos;
    EXPECT_TRUE(asked) << "no child loaded the module and libcups";
}

TEST_F(Printing, WithoutTheCupsModuleAQueueGetsTheBytesAndAWarning)
{
    // A program without the module, or beside one that does not load,
    // cannot tell what a queue is: the queue gets the raw bytes, and the
    // user is told why and what to do.
    write("notes.jot", e2e::sample());
    const std::string bytes = e2e::report_of(e2e::sample(), "notes.jot");
    fs::create_directory(folder_ / "alone");
    fs::path alone = lone_binary(folder_ / "alone");
    const std::string shown = (folder_ / "alone/jotprint-cups.so").string();
    struct Case {
        const char* what;
        std::string module; // the bytes of a jotprint-cups.so beside the program, if any
        std::string why;
    };
    const Case cases[] = {
        {"no module", "", "the CUPS module jotprint-cups.so is not installed"},
        {"a module that is no library", std::string(4096, 'x'), shown + ": invalid ELF header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder_ / "alone/jotprint-cups.so");
        if (!c.module.empty())
            write("alone/jotprint-cups.so", c.module);
        fs::remove(server_->output("office"));
        process::Result result =
            process::run_program(alone.string(), {"-P", "office", "notes.jot"}, options_);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, unknown_queue_warning("office", c.why));
        ASSERT_TRUE(server_->wait_for("office")) << "no job arrived";
        EXPECT_EQ(read_file(server_->output("office")), bytes);
    }
}

TEST_F(Printing, WithoutThePdfDeviceAQueueWithADriverGetsTheBytesAndAWarning)
{
    if (std::string missing = driver_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    fs::path alone = lone_binary(folder_, {"jotprint-cups.so"});
    fs::remove(server_->output("pdfq"));
    process::Result result =
        process::run_program(alone.string(), {"-P", "pdfq", "notes.jot"}, options_);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "jotprint: warning: the printer lays out the report's bytes anew, so "
                          "its pages may not match the report's; install the PDF device, "
                          "jotprint-pdf.so, to print them as they are\n");
    EXPECT_TRUE(server_->wait_for("pdfq")) << "no job arrived";

    // One that is there but does not load says why.
    write("jotprint-pdf.so", "");
    result = process::run_program(alone.string(), {"-P", "pdfq", "notes.jot"}, options_);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err.rfind("jotprint: warning: the printer lays out the report's bytes anew, "
                               "so its pages may not match the report's; the PDF device would "
                               "print them as they are, but cannot make a PDF: ",
                               0),
              0u)
        << result.err;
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
        Env env;
        std::string warning; // what jotprint says of the queue first
    };
    const std::string not_printed = "jotprint: cannot print the report: lp exited with status ";
    const std::string jobs_before = server_->jobs("office");
    const std::string nowhere = (folder_ / "nowhere/cups.sock").string();
    const Failure cases[] = {
        {"unknown queue",
         {"-P", "nosuch", "notes.jot"},
         {},
         unknown_queue_warning("nosuch", "CUPS has no queue of that name")},
        {"queue name with spaces",
         {"-P", "my office; rm -rf", "notes.jot"},
         {},
         unknown_queue_warning("my office; rm -rf", "CUPS has no queue of that name")},
        {"server not running",
         {"notes.jot"},
         {{"CUPS_SERVER", nowhere}},
         unknown_queue_warning("", "no CUPS server answers at " + nowhere)},
        {"LPDEST names a queue that does not exist",
         {"notes.jot"},
         {{"LPDEST", "nosuch"}},
         unknown_queue_warning("", "LPDEST names nosuch, but CUPS has no queue of that name")},
        {"queue rejects jobs", {"-P", "refusing", "notes.jot"}, {}, ""},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.what);
        process::Options options = options_;
        for (const auto& [name, value] : c.env)
            options.env[name] = value;
        process::Result result = process::run(c.args, options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "\n");
        EXPECT_EQ(result.err.rfind(c.warning + "lp: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(not_printed), std::string::npos) << result.err;
        EXPECT_EQ(listing(), "cups home notes.jot ");
    }
    // The server's own list of jobs, finished ones included, holds none
    // that these runs could have sent.
    EXPECT_EQ(server_->jobs("refusing"), "");
    EXPECT_EQ(server_->jobs("office"), jobs_before);
}

} // namespace
