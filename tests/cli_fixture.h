// What the end-to-end tests share: a folder per test, the binary run in it,
// and the core's own report to hold its output against.

#pragma once

#include "core_harness.h"
#include "devices/utf8_text.h"
#include "fixture.h"
#include "jotprint_version.h"
#include "paper/paper.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;

// The synopsis, as standard error has it after a bad command line.
inline const std::string USAGE =
    "usage: jotprint [-hV] [-T DEVICE] [--code-page=N] [--paper=NAME]\n"
    "                [-o FILE | -P NAME] NOTEFILE [KIND]\n";

// A note file of three notes over two kinds.
inline std::string sample()
{
    return fixture::note_file({
        {'L', "B7 Budget", {"Plan the  budget", "for next year"}},
        {'T',
         "A title note",
         {"Kind T notes have", "titles, no reference"},
         fixture::Length::long_note},
        {'L', "A12 Early", {"Sorted first"}},
    });
}

// A note file the devices and the printer are held to: its name, its
// bytes and the KIND it is printed for.
struct Fixture {
    std::string name;
    std::string bytes;
    std::string kind;
};

// The fixtures: one note; pages of long notes; line feeds from the file;
// every byte value from 0x01 to 0xFF in headers and bodies.
inline std::vector<Fixture> fixtures()
{
    std::vector<std::string> full(10, std::string(23, 'Q'));
    std::vector<fixture::Note> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(
            {'L', "A" + std::to_string(30 - i) + " note", full, fixture::Length::long_note});
    std::string every_byte;
    for (int b = 1; b < 256; ++b)
        if (b != ' ')
            every_byte += char(b);
    fixture::NoteFileBuilder bytes; // kind T titles and bodies of every byte value
    for (size_t from = 0; from < every_byte.size(); from += 47) {
        std::string title = every_byte.substr(from, 47);
        std::vector<std::string> text;
        for (size_t k = 0; k < title.size(); k += 23)
            text.push_back(title.substr(k, 23));
        uint8_t record = bytes.add({'T', "", text});
        title.resize(48, ' ');
        bytes.title(record, title);
    }
    return {
        {"fixture0.jot", fixture::note_file({{'L', "B7 Budget", {"Plan the  budget"}}}), ""},
        {"fixture1.jot", fixture::note_file(many), "L"},
        {"fixture2.jot", fixture::note_file({{'M', "A1 feeds", {"one\ntwo", "three\n\nfour"}}}),
         "m"},
        {"fixture3.jot", bytes.bytes(), ""},
    };
}

// A note file whose one note's title of zeros reads on through windows of
// every platform's size (16 and 64 KiB), taking bytes put around their
// boundaries at every place in a word, and in a scan step of 32, then
// reads past the end.
inline std::string bytes_among_zeros()
{
    fixture::NoteFileBuilder file;
    file.add_title_of_zeros();
    char letter = 'A';
    for (size_t boundary : {16384, 32768, 65536, 131072})
        for (int from : {-33, -32, -31, -9, -8, -1, 0, 1, 8, 9, 31})
            file.put(size_t(int(boundary) + from), std::string(1, letter++));
    return file.bytes();
}

// What the paper makes of a report: its utf8 text, sheet by sheet, in a
// code page.
inline std::vector<std::string> utf8_sheets(const std::string& report,
                                            const jot::CodePage& page = jot::default_code_page())
{
    struct Text final : jot::SheetDevice, jot::ByteSink {
        explicit Text(const jot::CodePage& page) : text(*this, page) {}
        std::vector<std::string> sheets;
        jot::Utf8Text text;
        void begin_sheet() override { sheets.emplace_back(); }
        void line(const uint8_t* cells, int n) override { text.line(cells, n); }
        void end_sheet() override { text.end_sheet(); }
        void overflow(uint8_t byte) override { sheets.back() += char(byte); }
    } device(page);
    jot::Paper paper(device);
    paper.feed(reinterpret_cast<const uint8_t*>(report.data()), report.size());
    paper.finish();
    return device.sheets;
}

// The glyph of every byte in a code page, in UTF-8, as the tests know them
// apart from the program: 0x00 a blank, the PC's symbols for 0x01 to 0x1F
// and 0x7F, ASCII, and 0x80 to 0xFF as the C library's iconv reads them
// (U+FFFD where the code page leaves a byte undefined).
inline std::vector<std::string> glyphs_in(int code_page)
{
    static const std::string SYMBOLS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    std::vector<std::string> glyphs;
    for (size_t at = 0; at < SYMBOLS.size();) {
        size_t n = at == 0 ? 1 : uint8_t(SYMBOLS[at]) < 0xE0 ? 2 : 3;
        glyphs.push_back(SYMBOLS.substr(at, n));
        at += n;
    }
    for (int b = 0x20; b < 0x7F; ++b)
        glyphs.push_back(std::string(1, char(b)));
    glyphs.push_back("⌂");
    iconv_t convert = iconv_open("UTF-8", ("CP" + std::to_string(code_page)).c_str());
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = char(b), out[8] = {};
        char *from = &in, *to = out;
        size_t in_left = 1, out_left = sizeof out;
        iconv(convert, nullptr, nullptr, nullptr, nullptr);
        bool read =
            convert != iconv_t(-1) && iconv(convert, &from, &in_left, &to, &out_left) != size_t(-1);
        glyphs.push_back(read ? std::string(out, sizeof out - out_left) : "\uFFFD");
    }
    if (convert != iconv_t(-1))
        iconv_close(convert);
    return glyphs;
}

// Bytes in UTF-8, each by its glyph in a code page; a line feed stays one
// where line_feeds says so.
inline std::string shown_in(const std::string& bytes, int code_page, bool line_feeds = true)
{
    std::vector<std::string> glyphs = glyphs_in(code_page);
    std::string out;
    for (char c : bytes)
        out += c == '\n' && line_feeds ? "\n" : glyphs[uint8_t(c)];
    return out;
}

// Text in UTF-8 as a DOS PC of a code page wrote it, by iconv.
inline std::string written_in(const std::string& utf8, int code_page)
{
    iconv_t convert = iconv_open(("CP" + std::to_string(code_page)).c_str(), "UTF-8");
    std::string in = utf8, out(utf8.size(), '\0');
    char *from = in.data(), *to = out.data();
    size_t in_left = in.size(), out_left = out.size();
    bool written =
        convert != iconv_t(-1) && iconv(convert, &from, &in_left, &to, &out_left) != size_t(-1);
    if (convert != iconv_t(-1))
        iconv_close(convert);
    EXPECT_TRUE(written) << "code page " << code_page << " cannot write " << utf8;
    return out.substr(0, out.size() - out_left);
}

// The utf8 device's text of a report in a code page, as the tests model it
// apart from the program: the report's lines (CR LF ends one), each cut at
// 80 cells, each cell by its glyph, the blanks (0x00 and 0x20) at a line's
// end dropped; sheets of 66 lines, less a last sheet of blank lines.
inline std::string text_of_report(const std::string& report, int code_page)
{
    std::vector<std::string> glyphs = glyphs_in(code_page);
    std::vector<std::string> lines;
    for (size_t at = 0; at <= report.size();) {
        size_t end = std::min(report.find("\r\n", at), report.size());
        std::string cells = report.substr(at, std::min<size_t>(end - at, 80));
        cells.erase(cells.find_last_not_of(std::string(" \0", 2)) + 1);
        std::string line;
        for (char c : cells)
            line += glyphs[uint8_t(c)];
        lines.push_back(line);
        at = end + 2;
    }
    if (report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0)
        lines.pop_back(); // the empty line after the last line end is no line
    while (lines.size() % 66 != 0)
        lines.push_back("");
    size_t last = lines.size() >= 66 ? lines.size() - 66 : 0;
    if (std::all_of(lines.begin() + long(last), lines.end(), [](auto& l) { return l.empty(); }))
        lines.resize(last);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The sheets joined: the whole of the utf8 device's output.
inline std::string joined(const std::vector<std::string>& sheets)
{
    std::string out;
    for (const std::string& sheet : sheets)
        out += sheet;
    return out;
}

// Text with every run of white space made one space, and none at the ends.
inline std::string spacing_aside(const std::string& text)
{
    std::string out;
    for (char c : text) {
        bool white = c == ' ' || c == '\n' || c == '\f' || c == '\r' || c == '\t';
        if (c == '\xA0' && !out.empty() && out.back() == '\xC2') {
            out.pop_back(); // U+00A0, the no-break space of 0xFF, is a space too
            white = true;
        }
        if (white) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Why the pdf cases cannot run here, or "".
inline std::string pdf_missing()
{
    for (const char* tool : {"/usr/bin/pdfinfo", "/usr/bin/pdffonts", "/usr/bin/pdftotext",
                             "/usr/bin/pdftoppm", "/usr/bin/qpdf"})
        if (access(tool, X_OK) != 0)
            return std::string(tool) + " is missing (apt-get install poppler-utils qpdf)";
    if (!fs::exists(fs::path(process::binary()).parent_path() / "jotprint-pdf.so"))
        return "the PDF module was not built (apt-get install libcairo2-dev libpaper-dev)";
    return "";
}

// A word on a page and its box, in points from the page's top left corner.
struct Word {
    double x_min, y_min, x_max, y_max;
    std::string text;
};

// A page's size and its words.
struct Page {
    double width = 0, height = 0;
    std::vector<Word> words;
};

// The pages of pdftotext -bbox's output.
inline std::vector<Page> pdf_pages(const std::string& bbox)
{
    std::vector<Page> pages;
    for (size_t at = bbox.find('<'); at != std::string::npos; at = bbox.find('<', at + 1)) {
        Page page;
        Word word;
        int text_at = 0;
        if (sscanf(bbox.c_str() + at, "<page width=\"%lf\" height=\"%lf\"", &page.width,
                   &page.height) == 2) {
            pages.push_back(page);
        } else if (sscanf(bbox.c_str() + at,
                          "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n",
                          &word.x_min, &word.y_min, &word.x_max, &word.y_max, &text_at) == 4 &&
                   text_at > 0 && !pages.empty()) {
            size_t from = at + size_t(text_at);
            word.text = bbox.substr(from, bbox.find('<', from) - from);
            pages.back().words.push_back(word);
        }
    }
    return pages;
}

// The user id that tests run jotprint as when they run as root.
inline constexpr unsigned NOBODY = 65534;

// Why a case that needs root cannot run here, or "".
inline std::string needs_root()
{
    return geteuid() == 0 ? "" : "it needs root, to make files of other users and file systems";
}

// Why a program the case needs is missing, or "".
inline std::string needs_program(const std::string& program, const std::string& package)
{
    if (process::run_program("sh", {"-c", "command -v " + program}).status == 0)
        return "";
    return program + " is not installed (apt-get install " + package + ")";
}

// Why a case that needs one of Linux's own calls cannot run on this
// build, the portable one, which makes none of them ("what" names it), or "".
inline std::string needs_linux_calls(const std::string& what)
{
#if defined(JOTPRINT_PORTABLE_BUILD) && JOTPRINT_PORTABLE_BUILD
    return "the portable build makes no " + what;
#else
    (void)what;
    return "";
#endif
}

// The words that run a program under a time limit (seconds) and a memory
// limit, which options then hold to: a run that would wait or read for
// ever (a FIFO, an endless file) is ended, so that the test goes on to undo
// what it made, and never takes the machine's memory. A sanitized build
// maps more than any limit on its address space allows, and is held by its
// own limit on what it takes.
inline std::vector<std::string> bounded(process::Options& options, int seconds = 20)
{
    std::vector<std::string> words = {"timeout", "-s", "KILL", std::to_string(seconds)};
#if defined(__SANITIZE_ADDRESS__)
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] =
        std::string(asan != nullptr ? asan : "") + ":hard_rss_limit_mb=1024";
#else
    (void)options;
    words.insert(words.begin(), {"prlimit", "--as=2000000000"});
#endif
    return words;
}

// A file's status, not following a link.
inline struct stat status_of(const fs::path& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

// A file's extended attributes, ACLs among them: each name with its value.
inline std::map<std::string, std::string> attributes_of(const fs::path& path)
{
    std::map<std::string, std::string> out;
    std::string names(65536, '\0');
    ssize_t n = listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names.c_str() + at)) + 1) {
        std::string value(65536, '\0');
        ssize_t got = getxattr(path.c_str(), names.c_str() + at, value.data(), value.size());
        out[names.c_str() + at] = value.substr(0, size_t(got < 0 ? 0 : got));
    }
    return out;
}

// Bytes in base64.
inline std::string base64(const std::string& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t k = 0; k < bytes.size(); k += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[k])) << 16;
        if (k + 1 < bytes.size())
            n |= uint32_t(uint8_t(bytes[k + 1])) << 8;
        if (k + 2 < bytes.size())
            n |= uint8_t(bytes[k + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += k + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += k + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A whole file's bytes; empty when there is none.
inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run of the core on a note file under a given name: what it makes of
// it, and the state it leaves (its table).
struct CoreRun {
    harness::Outcome outcome;
    std::unique_ptr<jot::RunState> state;
};
inline CoreRun core_run(const std::string& bytes, const std::string& name,
                        const std::string& kind = "",
                        jot::NotesFor notes_for = jot::NotesFor::report)
{
    std::vector<std::string> args = {name};
    if (!kind.empty())
        args.push_back(kind);
    auto state = std::make_unique<jot::RunState>();
    harness::Outcome outcome = harness::run(args, bytes, state.get(), notes_for, name);
    return {outcome, std::move(state)};
}

// What the core makes of a note file under a given name.
inline harness::Outcome core_outcome(const std::string& bytes, const std::string& name,
                                     const std::string& kind = "")
{
    return core_run(bytes, name, kind).outcome;
}

// The report the core makes of a note file under a given name.
inline std::string report_of(const std::string& bytes, const std::string& name,
                             const std::string& kind = "")
{
    return core_outcome(bytes, name, kind).report;
}

// A CUPS server that never answers: a socket that takes connections (into
// its backlog) and reads nothing, for as long as it lives.
class SilentServer {
  public:
    explicit SilentServer(const fs::path& path) : path_(path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        listening_ = fd_ >= 0 && path.string().size() < sizeof address.sun_path &&
                     bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 16) == 0;
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            close(fd_);
        fs::remove(path_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool listening() const { return listening_; }

    // The listening socket.
    int fd() const { return fd_; }

  private:
    fs::path path_;
    int fd_ = -1;
    bool listening_ = false;
};

// A CUPS server that hangs up: a socket that takes every connection and
// closes it at once, unanswered, for as long as it lives.
class HangingUpServer {
  public:
    explicit HangingUpServer(const fs::path& path) : silent_(path)
    {
        if (silent_.listening())
            thread_ = std::thread([this] {
                for (int connection; (connection = accept(silent_.fd(), nullptr, nullptr)) >= 0;)
                    close(connection);
            });
    }
    ~HangingUpServer()
    {
        shutdown(silent_.fd(), SHUT_RDWR); // accept() fails from now on
        if (thread_.joinable())
            thread_.join();
    }
    HangingUpServer(const HangingUpServer&) = delete;
    HangingUpServer& operator=(const HangingUpServer&) = delete;

    bool listening() const { return silent_.listening(); }

  private:
    SilentServer silent_;
    std::thread thread_;
};

class Cli : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "jotprint-test-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        options_.folder = folder_;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Write a file in the test's folder.
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    // Put a stand-in for a program (lp) in the test's own bin folder, first
    // on PATH: a shell script of the given lines. With a stand-in for lp,
    // CUPS is asked at a socket where no server is, so that the queue
    // cannot be told (no_server_warning()) whatever the machine has.
    void stand_in(const std::string& program, const std::string& script)
    {
        fs::create_directories(folder_ / "bin");
        write("bin/" + program, "#!/bin/sh\n" + script);
        chmod((folder_ / "bin" / program).c_str(), 0755);
        options_.env["PATH"] = (folder_ / "bin").string() + ":/usr/bin:/bin";
        if (program == "lp")
            options_.env["CUPS_SERVER"] = (folder_ / "no-cups.sock").string();
    }

    // What jotprint says of a queue (the default one for "") that cannot be
    // told, why in parentheses.
    static std::string unknown_queue_warning(const std::string& queue, const std::string& why)
    {
        return "jotprint: warning: cannot tell what " +
               (queue.empty() ? "the default print queue" : "print queue " + queue) + " is (" +
               why +
               "), so it gets the report's bytes: use -T pdf if it has a driver, or -T raw if it "
               "is a line printer\n";
    }

    // What jotprint says of a queue that cannot be told with a stand-in for lp.
    std::string no_server_warning(const std::string& queue = "")
    {
        return unknown_queue_warning(queue, "no CUPS server answers at " +
                                                (folder_ / "no-cups.sock").string());
    }

    // Write every fixture in the test's folder, by its name; them.
    std::vector<Fixture> write_fixtures()
    {
        std::vector<Fixture> all = fixtures();
        for (const Fixture& one : all)
            write(one.name, one.bytes);
        return all;
    }

    // Read a file in the test's folder.
    std::string read(const std::string& name) { return read_file(folder_ / name); }

    // The names in the test's folder (or in its folder sub), sorted, each
    // followed by a space.
    std::string listing(const fs::path& sub = "")
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / sub))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names)
            out += name + " ";
        return out;
    }

    // Copy the program alone into folder, where its modules are looked for
    // from now on, with the modules named (none by default, so that it
    // finds neither the PDF module nor the CUPS one); its path.
    fs::path lone_binary(const fs::path& folder, const std::vector<std::string>& modules = {})
    {
        fs::copy_file(process::binary(), folder / "jotprint");
        for (const std::string& module : modules)
            fs::copy_file(fs::path(process::binary()).parent_path() / module, folder / module);
        options_.env["JOTPRINT_MODULE_DIR"] = folder.string();
        return folder / "jotprint";
    }

    // What a command shows on a terminal (run under script, a
    // pseudo-terminal), without the CRs its line discipline may add.
    process::Result on_terminal(const std::string& command)
    {
        process::Result shown =
            process::run_program("script", {"-qec", command, "/dev/null"}, options_);
        shown.out.erase(std::remove(shown.out.begin(), shown.out.end(), '\r'), shown.out.end());
        return shown;
    }

    process::Result run(const std::vector<std::string>& args)
    {
        return process::run(args, options_);
    }

    fs::path folder_;
    process::Options options_;
};

} // namespace e2e
