// The browser version against the host program: its module under Node.js
// for every fixture and each selection form, with the report and with the
// notes as data, and the page itself in headless Chromium and in Firefox
// ESR. Without node, the module, a browser, or puppeteer-core and axe-core
// (npm ci in tests/web) these are skipped, with the reason.

#include "cli_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using e2e::base64;
using e2e::Cli;

namespace {

const fs::path WEB = JOTPRINT_WEB_DIR;
const fs::path TESTS = JOTPRINT_TESTS_DIR;

// Why the module cannot be run here, or "".
std::string module_missing()
{
    if (!fs::exists(WEB / "jotprint.wasm"))
        return "the browser version was not built (it needs clang, lld, libharfbuzz-bin and woff2)";
    if (process::run_program("node", {"--version"}).status != 0)
        return "node is not installed";
    return "";
}

// A JSON string.
std::string json(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else
            out += char(c);
    }
    return out + "\"";
}

// The note files the browser version is held to: the fixtures, and files
// that are no note files, empty, cut short, read on through zeros, or
// missing.
std::vector<std::string>
write_cases(const std::function<void(const std::string&, const std::string&)>& write)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes, kind] : e2e::fixtures()) {
        write(name, bytes);
        names.push_back(name);
    }
    write("fifty-two.jot", fixture::fifty_two_file());
    std::vector<fixture::Note> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({'L', "A" + std::to_string(i + 1) + " note",
                       std::vector<std::string>(10, std::string(23, 'W')),
                       fixture::Length::long_note});
    write("two-pages.jot", fixture::note_file(ten));
    write("sample.jot", e2e::sample());
    write("empty.jot", "");
    write("plain.txt", std::string(400, 'x'));
    write("cut.jot", e2e::sample().substr(0, 300));
    write("no-kind.jot", fixture::NoteFileBuilder().put(214, "L").bytes());
    write("zeros.jot", e2e::bytes_among_zeros());
    std::string russian = e2e::written_in("Привет, мир", 866);
    write("cyrillic.jot", fixture::note_file({{'L', "A1 " + russian, {russian, russian}},
                                              {'T', russian, {russian}}}));
    for (const char* name :
         {"fifty-two.jot", "two-pages.jot", "sample.jot", "empty.jot", "plain.txt", "cut.jot",
          "no-kind.jot", "zeros.jot", "missing.jot", "cyrillic.jot"})
        names.push_back(name);
    return names;
}

TEST_F(Cli, ThePageMeansEveryMessageTheProgramSays)
{
    // The meanings go by the messages' keys and the warnings' counts, never
    // by their words: a message the page does not know fails here.
    if (std::string missing = module_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    process::Result checked = process::run_program(
        "node", {(TESTS / "web/meanings_check.cjs").string(), (WEB / "messages.txt").string()},
        options_);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

TEST_F(Cli, TheModuleRunsAsTheHostProgram)
{
    if (std::string missing = module_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    auto names = write_cases([&](const std::string& n, const std::string& b) { write(n, b); });
    const std::vector<std::string> kinds = {"", "l", "/t", "\\t", "tx", "-t", "A"};
    // The report with -o -, and the notes as data with each data device:
    // those every selection form, these every kind of answer.
    struct Device {
        std::string name; // "" for the report
        std::vector<std::string> kinds;
    };
    const Device devices[] = {
        {"", kinds}, {"json", {"", "t", "x"}}, {"csv", {"", "l"}}, {"markdown", {"", "m"}}};
    for (const auto& [device, device_kinds] : devices)
        for (const std::string& name : names) {
            for (const std::string& kind : device_kinds) {
                std::vector<std::string> host_args = {"-o", "-", name};
                std::vector<std::string> node_args = {(TESTS / "web/node_run.cjs").string(),
                                                      (WEB / "jotprint.wasm").string(), name};
                if (!device.empty()) {
                    host_args.insert(host_args.begin(), {"-T", device});
                    node_args.insert(node_args.begin() + 1, "--device=" + device);
                }
                if (!kind.empty()) {
                    host_args.push_back(kind);
                    node_args.push_back(kind);
                }
                process::Result host = run(host_args);
                process::Result web = process::run_program("node", node_args, options_);
                std::string what = name + " kind '" + kind + "' device '" + device + "'";
                EXPECT_EQ(web.status, host.status) << what << "\n" << web.err;
                EXPECT_EQ(web.out, host.out) << what << "\n"
                                             << fixture::first_difference(host.out, web.out);
                EXPECT_EQ(web.err, host.err) << what;
            }
        }
    // The text and the notes as data in other code pages, for the files
    // whose bytes go beyond ASCII.
    for (const char* name : {"fixture3.jot", "cyrillic.jot"})
        for (const char* device : {"utf8", "json", "csv", "markdown"})
            for (const char* code_page : {"850", "866", "869"}) {
                std::string option = std::string("--code-page=") + code_page;
                process::Result host = run({"-T", device, option, "-o", "-", name});
                process::Result web = process::run_program(
                    "node",
                    {(TESTS / "web/node_run.cjs").string(), std::string("--device=") + device,
                     option, (WEB / "jotprint.wasm").string(), name},
                    options_);
                std::string what = std::string(name) + " " + device + " " + option;
                EXPECT_EQ(web.status, host.status) << what << "\n" << web.err;
                EXPECT_EQ(web.out, host.out) << what << "\n"
                                             << fixture::first_difference(host.out, web.out);
            }
}

// The page's font, cut down from DejaVu Sans Mono: every glyph the paper
// shows, the font's copyright and licence, no hinting, no layout tables.
TEST_F(Cli, ThePagesFontHasEveryGlyphAndTheLicence)
{
    if (std::string missing = module_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    process::Result checked = process::run_program(
        "node",
        {(TESTS / "web/font_check.cjs").string(), (WEB / "jotprint.html").string(),
         (WEB / "glyphs.txt").string(), "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
        options_);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// The page's tests in a browser, and one run helper: the plan of every
// case as the command line makes it, checked by tests/web/browser_check.cjs
// in the browser named.
class Page : public Cli {
  protected:
    void check_in(const std::string& browser, const std::string& program,
                  const std::string& package);
};

void Page::check_in(const std::string& browser, const std::string& program,
                    const std::string& package)
{
    if (std::string missing = module_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    if (!fs::exists(TESTS / "web/node_modules/puppeteer-core") ||
        !fs::exists(TESTS / "web/node_modules/axe-core"))
        GTEST_SKIP() << "puppeteer-core and axe-core are not installed (npm ci in tests/web)";
    if (std::string missing = e2e::needs_program(program, package); !missing.empty())
        GTEST_SKIP() << missing;
    if (std::string missing = e2e::pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing; // the sheets are printed as -T pdf puts them

    auto names = write_cases([&](const std::string& n, const std::string& b) { write(n, b); });
    chmod(folder_.c_str(), 0755);
    // What each data device writes of a file, kind and code page, by
    // device, in base64.
    auto notes_of = [&](const std::string& name, const std::string& kind,
                        const std::string& code_page) {
        std::string notes = "{";
        for (const char* device : {"json", "csv", "markdown"}) {
            std::vector<std::string> args = {"-T", device, "--code-page=" + code_page, name};
            if (!kind.empty())
                args.push_back(kind);
            process::Result made = run(args);
            notes += std::string(notes.size() > 1 ? "," : "") + "\"" + device + "\":\"" +
                     base64(made.status == 0 ? made.out : "") + "\"";
        }
        return notes + "}";
    };
    // What -T pdf makes of a file and kind on each paper the page prints
    // on, by paper: the files' paths.
    auto pdfs_of = [&](const std::string& name, const std::string& kind) {
        std::string pdfs = "{";
        for (const char* paper : {"letter", "a4", "legal"}) {
            std::string pdf = name + "-" + paper + ".pdf";
            process::Result made =
                run({"-T", "pdf", std::string("--paper=") + paper, "-o", pdf, name, kind});
            EXPECT_EQ(made.status, 0) << name << " on " << paper << ": " << made.err;
            pdfs += std::string(pdfs.size() > 1 ? "," : "") + "\"" + paper +
                    "\":" + json((folder_ / pdf).string());
        }
        return pdfs + "}";
    };
    // The code page menu's choices, as the page must offer them.
    std::string code_pages;
    for (const jot::CodePage& page : jot::code_pages())
        code_pages += std::string(code_pages.empty() ? "" : ",") + "[\"" +
                      std::to_string(page.number) + "\"," + json(page.name) + "]";
    std::string plan =
        "{\"browser\":" + json(browser) + ",\"page\":" + json((WEB / "jotprint.html").string()) +
        ",\"folder\":" + json(folder_.string()) + ",\"codePages\":[" + code_pages + "],\"cases\":[";
    bool first = true;
    // Each file in each kind in code page 437, and those beyond ASCII in
    // other code pages too.
    std::vector<std::tuple<std::string, std::string, std::string>> runs;
    for (const std::string& name : names)
        for (const char* kind : {"", "L", "T"})
            runs.emplace_back(name, kind, "437");
    for (const char* name : {"fixture3.jot", "cyrillic.jot"})
        for (const char* code_page : {"866", "869"})
            runs.emplace_back(name, "", code_page);
    for (const auto& [name, kind, code_page] : runs) {
        if (name == "missing.jot")
            continue; // a browser can only be given files that exist
        {
            std::vector<std::string> args = {"-o", "-", name};
            if (!kind.empty())
                args.push_back(kind);
            process::Result raw = run(args);
            args.insert(args.begin(), {"-T", "utf8", "--code-page=" + code_page});
            process::Result text = run(args);
            std::string message = raw.out.size() > 1 ? raw.out.substr(1) : "";
            if (!message.empty() && message.back() == '\n')
                message.pop_back();
            bool printed = raw.status == 0;
            bool pages = name == "fixture1.jot" && kind == "L";
            bool pictured = name == "two-pages.jot" && kind.empty();
            plan += std::string(first ? "" : ",") + "{\"file\":" + json((folder_ / name).string()) +
                    ",\"kind\":" + json(kind) + ",\"codePage\":" + json(code_page) +
                    ",\"status\":" + std::to_string(raw.status) +
                    ",\"message\":" + json(printed ? "" : message) +
                    ",\"text\":" + json(printed ? text.out.substr(1) : "") + ",\"report\":\"" +
                    base64(printed ? raw.out.substr(1) : "") + "\"" +
                    ",\"warnings\":" + json(raw.err) +
                    ",\"notes\":" + notes_of(name, kind, code_page) +
                    ",\"save\":" + (printed && kind.empty() ? "true" : "false") +
                    ",\"print\":" + (pages ? "true" : "false") +
                    (pages ? ",\"pdfs\":" + pdfs_of(name, kind) : "") +
                    ",\"timed\":" + (pages ? "true" : "false") +
                    ",\"pictured\":" + (pictured ? "true" : "false") + "}";
            first = false;
        }
    }
    // A note file past 64 MiB: its note, then zeros.
    write("large.jot", e2e::sample());
    ASSERT_EQ(truncate((folder_ / "large.jot").c_str(), off_t(65) << 20), 0);
    plan += "],\"large\":" + json((folder_ / "large.jot").string()) +
            ",\"pictures\":{\"phone\":" + json((WEB / "phone.png").string()) +
            ",\"desktop\":" + json((WEB / "desktop.png").string()) + "}}";
    write("plan.json", plan);

    process::Result checked = process::run_program(
        "node", {(TESTS / "web/browser_check.cjs").string(), (folder_ / "plan.json").string()},
        options_);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    std::cout << checked.out;
}

TEST_F(Page, InChromium)
{
    check_in("chromium", "chromium", "chromium");
}

TEST_F(Page, InFirefox)
{
    check_in("firefox", "firefox-esr", "firefox-esr");
}

} // namespace
