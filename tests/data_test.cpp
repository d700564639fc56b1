// End-to-end: the notes as data. What -T json, csv and markdown write is
// read back by real readers (Python's json and csv modules and jq; for the
// Markdown cmark, the CommonMark reference parser, cmark-gfm with GitHub's
// extensions, pandoc's markdown and commonmark readers, markdown-it and
// python-markdown: tests/data/read_back.py), and the fields they give back
// are held to the table's entries as the core builds them for data: not to
// the printed lines, which cannot tell a note's own line feeds from the
// ones line breaking adds. Around them: the Markdown's own form, where the
// data and the console go, and what is refused. Without the readers these
// are skipped, with the reason.

#include "cli_fixture.h"

namespace fs = std::filesystem;
using e2e::base64;
using e2e::Cli;
using e2e::needs_program;
using fixture::first_difference;
using fixture::Length;
using fixture::Note;

namespace {

const fs::path READ_BACK = fs::path(JOTPRINT_TESTS_DIR) / "data" / "read_back.py";

// Why the readers of JSON and CSV cannot run here, or "".
std::string readers_missing()
{
    for (const auto& [program, package] : {std::pair{"python3", "python3"}, {"jq", "jq"}})
        if (std::string missing = needs_program(program, package); !missing.empty())
            return missing;
    return "";
}

// Why the Markdown readers cannot run here, or "".
std::string markdown_readers_missing()
{
    for (const auto& [program, package] : {std::pair{"python3", "python3"},
                                           {"cmark", "cmark"},
                                           {"cmark-gfm", "cmark-gfm"},
                                           {"pandoc", "pandoc"},
                                           {"markdown_py", "python3-markdown"},
                                           {"node", "nodejs"}})
        if (std::string missing = needs_program(program, package); !missing.empty())
            return missing;
    if (!fs::exists(fs::path(JOTPRINT_TESTS_DIR) / "web" / "node_modules" / "markdown-it"))
        return "markdown-it is not installed (npm ci in tests/web)";
    return "";
}

// A note's fields as the test takes them from its entry: cp437 bytes, fill
// bytes left out of the header.
struct Fields {
    std::string kind;
    std::string reference;
    std::string title;
    std::string body;
};

Fields fields_of(const jot::Entry& entry)
{
    Fields fields{std::string(1, char(entry[0])), "", "", ""};
    std::string header;
    size_t letters = 0;
    for (int p = 1; p < jot::HEADER_END; ++p) {
        if (entry[p] == jot::FILL)
            continue;
        header += char(entry[p]);
        letters += p <= 2 ? 1 : 0;
    }
    bool kind_t = entry[0] == 'T';
    size_t title_at = kind_t ? 0 : letters;
    while (!kind_t && title_at < header.size() && header[title_at] >= 0x30 &&
           header[title_at] <= 0x3B)
        ++title_at;
    fields.reference = header.substr(0, title_at);
    fields.title = header.substr(title_at);
    fields.title.erase(fields.title.find_last_not_of(' ') + 1);
    if (!kind_t && !fields.title.empty() && fields.title[0] == ' ')
        fields.title.erase(0, 1);
    fields.body.assign(reinterpret_cast<const char*>(entry) + jot::BODY_START,
                       size_t(jot::body_end(entry) - jot::BODY_START));
    if (!fields.body.empty() && fields.body.back() == ' ')
        fields.body.pop_back();
    return fields;
}

// The name as the heading has it: the last 64 bytes, a to z in capitals.
std::string heading_name(const std::string& name, int code_page)
{
    std::string out = name.size() > 64 ? name.substr(name.size() - 64) : name;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 0x20);
    return e2e::shown_in(out, code_page, false);
}

enum class Format { json, csv, markdown };

// What read_back.py must give back for a run built for data, in a format,
// its bytes shown in a code page.
std::string expected_lines(const jot::RunState& state, const std::string& name, Format format,
                           int code_page = 437)
{
    auto shown = [code_page](const std::string& bytes, bool line_feeds = true) {
        return e2e::shown_in(bytes, code_page, line_feeds);
    };
    std::string out;
    if (format != Format::csv)
        out += "name " + base64(heading_name(name, code_page)) + "\n";
    if (format == Format::json)
        out += "left_out " + std::to_string(state.table.left_out) + "\n";
    for (int i = 0; i < state.table.count; ++i) {
        Fields f = fields_of(state.table.entry(i));
        std::string kind = shown(f.kind, false), reference = shown(f.reference),
                    title = shown(f.title), body = shown(f.body);
        if (format != Format::markdown) {
            out += "note " + base64(kind) + " " + base64(reference) + " " + base64(title) + " " +
                   base64(body) + "\n";
            continue;
        }
        std::string heading = kind;
        for (const std::string* part : {&reference, &title})
            if (!part->empty())
                heading += " " + *part;
        std::replace(heading.begin(), heading.end(), '\n', ' ');
        body.erase(body.find_last_not_of('\n') + 1);
        out += "note " + base64(heading) + " " + base64(body) + "\n";
    }
    return out;
}

// Text laid out in text lines of 23 bytes as a user types it: a word that
// does not fit on a line begins the next, and one longer than a line is
// cut where the line ends.
std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines{""};
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > 23)
            lines.push_back("");
        else if (!lines.back().empty())
            lines.back() += ' ';
        while (lines.back().size() + word.size() > 23) {
            size_t room = 23 - lines.back().size();
            lines.back() += word.substr(0, room);
            word.erase(0, room);
            lines.push_back("");
        }
        lines.back() += word;
    }
    return lines;
}

// A note of a kind and header whose text is laid out as a user types it.
Note typed(uint8_t kind, const std::string& header, const std::string& text)
{
    std::vector<std::string> lines = text_lines(text);
    return {kind, header, lines, lines.size() > 5 ? Length::long_note : Length::short_note};
}

// Note files whose notes hold what every format must carry through as
// text and never as markup: quotes, commas, CR and LF, backslashes, HTML,
// entities, emphasis, headings, code, links, list markers, spaces at the
// ends of lines and headings, and kinds that are no letters; then what the
// Markdown's escaping hinges on: what could start a block at the start of
// a line or underline the line before, a mark with a partner or alone, _
// inside a word, < and & before what could make them markup or not, the
// autolinks of e-mail addresses and URLs, pandoc's citations, math and
// lists, runs of spaces. Each text is a kind T title (the whole header)
// and a body in one, and a title after a reference and a body in the
// other (a file has room for 49 notes); the texts come in two sets.
std::string markup_file(int set, bool after_reference)
{
    const std::vector<std::string> texts[] = {
        {
            "say \"hi\", \"bye\"", "a,b,,c",        "cr\rhere\r\n",    "back\\slash\\",
            "<script>x</script>",  "&amp; &#32; &", "*em* **strong**", "_u_ __uu__",
            "# not a heading",     "`code` ``x``",  "[x](y) ![i](j)",  "<http://a.b>",
            "1. not a list",       "- nor this",    "+ nor * this",    "> no quote",
            "--- === ***",         "|a|b|",         "~~gone~~ ^up^",   "{{x}} $y$ %z",
            "@at =sum(1) -1 +2",   "line\n end",    "end \nline",      "\n\nstarts with feeds",
            "ends with feeds\n\n", "\\\nbreak",     "tab\there",       "x\n",
        },
        {
            "a\n1. b\n2) c\n10. d",
            "a\n- b\n+ c\n* d",
            "a\n# b\n#1\n## c ##",
            "a\n> b\n>c",
            "a\n    four spaces",
            "5 * 3 and a*b alone",
            "snake_case_name, _x",
            "a<b a < b <i> </b> <!-- -->",
            "&amp;amp; &copy; AT&T; &#x41;",
            "[x] a]b [^1] [x]: y",
            "a`b alone",
            "~~x~~ H~2~O ~5 km",
            "a|b\n-|-\n|c|d|",
            "a\n===\nb\n=",
            "a\n---\nb\n-",
            "me@example.com (a.b@c.d)",
            "xmpp:a@b.c mailto:x@y.z",
            "http://a.b/c www.d.e",
            "(www.x.y) ftp://f.g hTTps://h.i",
            "T    spaced   title   end",
            "@cite (@a) -@b [@c] x@y",
            "$x$ $5 and $10 $$y$$ 5$",
            "2^3^ x^[n] ^",
            "a) b\nii. c\n(1) d\n#. e\n(@) f\n@. g",
            "a\n: def\n~ def\n| line",
            "```\nx\n~~~ y\n:::",
            "* * *\n_ _ _\n- - -\n+--+",
            "\\alpha C:\\DOS\\X \\ x",
            "x {.c}",
            "\xff nbsp\xff \xff",
            "ii. a roman first",
            "(1) in brackets first",
            "@\x82 (@\x81) k@m@n",
            "<\xa4> a tag of a glyph",
            "$x\nand\n$ closes",
            "a <\nb@c.de> an address",
            "n__z x_",
        },
    };
    fixture::NoteFileBuilder file;
    for (size_t k = 0; k < texts[set].size(); ++k) {
        const std::string& text = texts[set][k];
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size(); at += 23)
            lines.push_back(text.substr(at, 23));
        if (after_reference)
            file.add({'L', "A" + std::to_string(k + 1) + " " + text, lines});
        else
            file.add({'T', text, lines});
    }
    if (after_reference || set > 0)
        return file.bytes();
    // Spaces at the ends, of a title and of a heading; kinds of no letter.
    file.add({'T', "  two spaces first", {"x"}});
    file.add({'M', "B1   three spaces, then a line feed\n", {"a \n b"}});
    for (char kind : std::string("\0\n ,\"#", 6))
        file.add({uint8_t(kind), "C1 kind", {"text"}});
    file.add({'S', "D1 empty body", {""}});
    return file.bytes();
}

// The Markdown of a note, as -T markdown writes it after the heading of
// the name: each case a rule of what is escaped where it stands, beside
// text the rule leaves as it is.
struct MarkdownForm {
    Note note;
    std::string markdown;
};

const std::vector<MarkdownForm>& markdown_forms()
{
    static const std::vector<MarkdownForm> forms = {
        {typed('L', "A1 Plain sentences",
               "Rent, heating; the rest: 50% (or so)! Is it \"ok\"? 'Yes' - fine/done. {x} = y+1."),
         "## L A1 Plain sentences\n\n"
         "Rent, heating; the rest: 50% (or so)! Is it \"ok\"? 'Yes' - fine/done. {x} = y+1.\n"},
        {typed('L', "A2 Marks alone", "5*3 is 15, a ~ b, 2^8, $5 to $10, a`b and x_1_y"),
         "## L A2 Marks alone\n\n5*3 is 15, a ~ b, 2^8, $5 to $10, a`b and x_1_y\n"},
        {typed('L', "A3 Marks in pairs", "*em* _u_ ~~x~~ 2^3^ `c` and $x$ 5$ $6"),
         R"(## L A3 Marks in pairs

\*em\* \_u\_ \~\~x\~\~ 2\^3\^ \`c\` and $x\$ 5\$ $6
)"},
        {typed('L', "A4 *A pair* apart", "from a*b in the body"),
         "## L A4 \\*A pair\\* apart\n\nfrom a*b in the body\n"},
        {typed('L', "A5 Inside a word", "snake_case_name and _this_"),
         "## L A5 Inside a word\n\nsnake_case_name and \\_this\\_\n"},
        {typed('L', "A6 HTML and references", "a<b, a < b, <i>, AT&T, &amp; and &#32;"),
         "## L A6 HTML and references\n\n"
         "a&lt;b, a < b, &lt;i>, AT&T, &amp;amp; and &amp;#32;\n"},
        {typed('L', "A7 Links and backslashes", "[x](y), a]b, ![i], C:\\DOS\\X"),
         R"(## L A7 Links and backslashes

\[x](y), a]b, !\[i], C:\\DOS\\X
)"},
        {typed('L', "A8 Addresses", "www.a.org, http://b.org/c, ftp:x, awww.b, me@c.org"),
         R"(## L A8 Addresses

www\.a.org, http\://b.org/c, ftp:x, awww.b, me@c.org
)"},
        {typed('L', "A9 Citations", "@home and me@x.y (@a)"),
         "## L A9 Citations\n\n\\@home and me@x.y (\\@a)\n"},
        {typed('L', "B1 Blocks", "a\n1. b\n2) c\n- d\n+ e\n* f\n# g\n> h"),
         R"(## L B1 Blocks

a\
1\. b\
2\) c\
\- d\
\+ e\
\* f\
\# g\
\> h
)"},
        {typed('L', "B2 No blocks", "x\n-5 degrees\n10 a.m.\nMr. Smith\n1.5 kg\n+1\n>"),
         R"(## L B2 No blocks

x\
-5 degrees\
10 a.m.\
Mr. Smith\
1.5 kg\
+1\
\>
)"},
        {typed('L', "B3 Pandoc's blocks", "a) b\n(ii) c\n#. d\n: e\n~ f\n| g"),
         R"(## L B3 Pandoc's blocks

a\) b\
(ii\) c\
\#. d\
\: e\
\~ f\
\| g
)"},
        {typed('L', "B4 Lines of marks", "a\n===\nb\n---\n* * *\n-|-\n```\n~~~ x"),
         R"(## L B4 Lines of marks

a\
\===\
b\
\---\
\* \* \*\
\-|-\
\```\
\~~~ x
)"},
        {typed('L', "B5 Spaces at the ends", "end \n start\n\nlast"),
         R"(## L B5 Spaces at the ends

end&#32;\
&#32;start\
\
last
)"},
        {typed('T', "  lead, then   three", "x"),
         "## T &#32;&#32;lead, then &#32;&#32;three\n\nx\n"},
        {typed('L', "B6 Item #", "x"), "## L B6 Item \\#\n\nx\n"},
        {typed('L', "B7 Set {.c}", "x"), "## L B7 Set \\{.c}\n\nx\n"},
        {typed('L', "B8 {y} stays", "x"), "## L B8 {y} stays\n\nx\n"},
        {typed('L', "B9 No-break spaces", "\xff x\xffy \xff"),
         "## L B9 No-break spaces\n\n&nbsp;&#32;x\u00A0y&#32;&nbsp;\n"},
        {typed('L', "C1 Beyond ASCII", "k@m@n, @\x82, <\x82>, n__z and x_"),
         "## L C1 Beyond ASCII\n\nk@m\\@n, \\@\u00E9, &lt;\u00E9>, n\\_\\_z and x\\_\n"},
    };
    return forms;
}

// The note files the data devices are held to, with the KIND each is run for.
std::vector<e2e::Fixture> data_fixtures()
{
    std::vector<e2e::Fixture> all = e2e::fixtures();
    all.push_back({"sample.jot", fixture::sample_file(), ""});
    all.push_back({"three.jot", e2e::sample(), "l"});
    all.push_back({"fifty-two.jot", fixture::fifty_two_file(), ""});
    all.push_back({"cp437.jot", fixture::cp437_file(), ""});
    all.push_back({"largest.jot", fixture::largest_file(), "L"});
    all.push_back({"largest-all.jot", fixture::largest_file(), ""}); // 204 left out
    for (int set : {0, 1}) {
        all.push_back({"markup" + std::to_string(set) + "-t.jot", markup_file(set, false), ""});
        all.push_back({"markup" + std::to_string(set) + "-l.jot", markup_file(set, true), ""});
    }
    std::vector<Note> forms;
    for (const MarkdownForm& form : markdown_forms())
        forms.push_back(form.note);
    all.push_back({"forms.jot", fixture::note_file(forms), ""});
    return all;
}

// The command line's tests, and one run helper: every fixture's data read
// back in each format given, its fields held to the table's (for JSON,
// with jq too).
class Data : public Cli {
  protected:
    void read_back_every_fixture(const std::vector<std::pair<Format, std::string>>& formats);
};

void Data::read_back_every_fixture(const std::vector<std::pair<Format, std::string>>& formats)
{
    // The code pages beyond 437 that the files of bytes beyond ASCII are
    // read in too: with letters, with box drawing, with undefined bytes.
    const std::map<std::string, std::vector<int>> code_pages = {{"fixture3.jot", {850, 866, 869}},
                                                                {"cp437.jot", {852, 857}}};
    for (const auto& [name, bytes, kind] : data_fixtures()) {
        write(name, bytes);
        std::unique_ptr<jot::RunState> state =
            e2e::core_run(bytes, name, kind, jot::NotesFor::data).state;
        ASSERT_GT(state->table.count, 0) << name;
        std::vector<int> pages = {437};
        if (code_pages.count(name) > 0)
            pages.insert(pages.end(), code_pages.at(name).begin(), code_pages.at(name).end());
        for (const auto& [format, device] : formats)
            for (int page : pages) {
                std::string what = name + " " + device + " " + std::to_string(page);
                std::string out = name + "-" + std::to_string(page) + "." + device;
                process::Result made = run(
                    {"-T", device, "--code-page=" + std::to_string(page), "-o", out, name, kind});
                ASSERT_EQ(made.status, 0) << what << ": " << made.err;
                std::string expected = expected_lines(*state, name, format, page);
                process::Result back =
                    process::run_program("python3", {READ_BACK.string(), device, out}, options_);
                EXPECT_EQ(back.status, 0) << what << ": " << back.err;
                EXPECT_EQ(back.out, expected) << what << "\n"
                                              << first_difference(expected, back.out);
                if (format != Format::json)
                    continue;
                process::Result jq = process::run_program(
                    "jq",
                    {"-r",
                     "\"name \\(.name | @base64)\", \"left_out \\(.left_out // 0)\", (.notes[] | "
                     "\"note \\(.kind | @base64) \\(.reference | @base64) \\(.title | @base64) "
                     "\\(.body | @base64)\")",
                     out},
                    options_);
                EXPECT_EQ(jq.status, 0) << what << ": " << jq.err;
                EXPECT_EQ(jq.out, expected) << what << " jq\n"
                                            << first_difference(expected, jq.out);
            }
    }
}

TEST_F(Data, EveryFixtureReadsBackAsItsNotes)
{
    if (std::string missing = readers_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    read_back_every_fixture({{Format::json, "json"}, {Format::csv, "csv"}});
}

TEST_F(Data, EveryMarkdownReaderReadsBackTheNotes)
{
    if (std::string missing = markdown_readers_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    read_back_every_fixture({{Format::markdown, "markdown"}});
}

TEST_F(Cli, TheMarkdownEscapesOnlyWhatWouldBeMarkup)
{
    for (const MarkdownForm& form : markdown_forms()) {
        write("one.jot", fixture::note_file({form.note}));
        process::Result made = run({"-T", "markdown", "one.jot"});
        std::string expected = "# ONE.JOT\n\n" + form.markdown;
        EXPECT_EQ(made.out, expected) << form.note.header << "\n"
                                      << first_difference(expected, made.out);
    }
    // The sample: its sentences need no escape.
    write("notes.jot", fixture::sample_file());
    process::Result sample = run({"-T", "markdown", "notes.jot"});
    const std::string expected = R"(# NOTES.JOT

## L A9 Library books

Return by the 14th.

## L B7 Budget for the year

Rent, heating and the car come first; the rest is split between savings and holidays.

## M A12 Meeting notes

Agreed to move the weekly meeting to Thursday mornings.

## S C3 Soup

Onions, carrots, two potatoes; an hour on a low heat.

## T Things to take camping

Tent, two sleeping bags, the small stove, matches, a torch with spare batteries, rope, the first aid kit and a map of the valley. Check the weather the night before we leave and tell the neighbours when we will be back.

## V A2 Vet

Booster due in May.
)";
    EXPECT_EQ(sample.out, expected) << first_difference(expected, sample.out);
}

TEST_F(Cli, TheFieldsOfANote)
{
    if (std::string missing = readers_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    struct Case {
        Note note;
        Fields fields; // in UTF-8
    };
    const std::vector<std::string> full(10, std::string(23, 'Q'));
    const Case cases[] = {
        {{'L', "A9 Library books", {"Return by the", "14th."}},
         {"L", "A9", "Library books", "Return by the 14th."}},
        {{'L', "b12 folded", {"x"}}, {"L", "B12", "folded", "x"}},
        {{'M', "AB1234 two letters", {"x"}}, {"M", "AB1234", "two letters", "x"}},
        {{'S', "A1:c3 after a colon", {"x"}}, {"S", "A1:", "c3 after a colon", "x"}},
        {{'V', "C3;:4  semicolons", {"x"}}, {"V", "C3;:4", " semicolons", "x"}},
        {{'Y', "Q no digits", {"x"}}, {"Y", "Q", "no digits", "x"}},
        {{'T', " A title, whole", {"x"}}, {"T", "", " A title, whole", "x"}},
        {{'T', "A1 is no reference", {"x"}}, {"T", "", "A1 is no reference", "x"}},
        {{'L', "A1 two\nlines", {"x"}}, {"L", "A1", "two\nlines", "x"}},
        {{'L', "A1 own feeds", {"one\ntwo", "three\n\nfour"}},
         {"L", "A1", "own feeds", "one\ntwo three\n\nfour"}},
        {{'L', "A1 full", full, Length::long_note},
         {"L", "A1", "full",
          std::string(23, 'Q') +
              [] {
                  std::string rest;
                  for (int k = 1; k < 10; ++k)
                      rest += " " + std::string(23, 'Q');
                  return rest;
              }()}},
        {{'L', "A1 spaced", {"  many   spaces  ", "  between  "}},
         {"L", "A1", "spaced", "many spaces between"}},
        {{'L', "A1 glyphs \x01\x7F\xE1", {"\x01\x03\xFE\x0D"}}, // 0x01 in a header is fill
         {"L", "A1", "glyphs \u2302\u00DF", "\u263A\u2665\u25A0\u266A"}},
        {{'L', "A1 empty", {""}}, {"L", "A1", "empty", ""}},
        {{'L', "A1 ends in a feed", {"end\n"}}, {"L", "A1", "ends in a feed", "end\n"}},
    };
    for (const Case& c : cases) {
        write("one.jot", fixture::note_file({c.note}));
        ASSERT_EQ(run({"-T", "json", "-o", "one.json", "one.jot"}).status, 0);
        process::Result back =
            process::run_program("python3", {READ_BACK.string(), "json", "one.json"}, options_);
        const Fields& f = c.fields;
        std::string expected = "name " + base64("ONE.JOT") + "\nleft_out 0\nnote " +
                               base64(f.kind) + " " + base64(f.reference) + " " + base64(f.title) +
                               " " + base64(f.body) + "\n";
        EXPECT_EQ(back.out, expected) << c.note.header << "\n" << back.err;
    }
}

TEST_F(Cli, DataGoesToStandardOutputAlone)
{
    if (std::string missing = readers_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    write("fifty-two.jot", fixture::fifty_two_file());
    write("cut.jot", e2e::sample().substr(0, 3712 + 115 * 2 + 30));
    // What each device writes to a file, for standard output to be held to.
    for (const char* name : {"notes", "fifty-two", "cut"})
        for (const char* device : {"json", "csv", "markdown"})
            ASSERT_EQ(run({"-T", device, "-o", std::string(name) + "." + device,
                           std::string(name) + ".jot"})
                          .status,
                      0);
    const std::string bad_printer =
        "jotprint: bad command line: -T json is a file for other programs, not for a printer "
        "(use -o FILE, or leave -P out for standard output)\n" +
        e2e::USAGE;
    struct Case {
        std::vector<std::string> args;
        std::string out; // or, after "=", the file that holds it
        std::string err; // the start of it, when it does not end with a line end
        int status;
    };
    const Case cases[] = {
        {{"-T", "json", "notes.jot"}, "=notes.json", "\n", 0},
        {{"-T", "csv", "-o", "-", "notes.jot"}, "=notes.csv", "\n", 0},
        {{"-T", "markdown", "-o", "/dev/stdout", "notes.jot"}, "=notes.markdown", "\n", 0},
        {{"-T", "json", "-o", "new.json", "notes.jot"}, "\n", "", 0},
        {{"-T", "json", "missing.jot"}, "", fixture::console::CANNOT_OPEN, 2},
        {{"-T", "csv", "notes.jot", "y"}, "", fixture::console::NO_NOTE_TAKEN, 1},
        {{"-T", "json", "fifty-two.jot"},
         "=fifty-two.json",
         "\njotprint: warning: 1 note left out: the table holds 51\n",
         0},
        {{"-T", "markdown", "cut.jot"},
         "=cut.markdown",
         "\njotprint: warning: cut.jot ends early: ",
         0},
        {{"-T", "json", "-P", "office", "notes.jot"}, "", bad_printer, 2},
        {{"-T", "csv", "-o", "notes.jot", "notes.jot"},
         "\n",
         "jotprint: cannot write the report to notes.jot: it is the note file\n",
         2},
    };
    for (const Case& c : cases) {
        process::Result result = run(c.args);
        std::string what;
        for (const std::string& arg : c.args)
            what += arg + " ";
        EXPECT_EQ(result.status, c.status) << what << ": " << result.err;
        EXPECT_EQ(result.out, c.out.rfind("=", 0) == 0 ? read(c.out.substr(1)) : c.out) << what;
        bool whole = c.err.empty() || c.err.back() == '\n';
        EXPECT_EQ(whole ? result.err : result.err.substr(0, c.err.size()), c.err) << what;
    }
    EXPECT_EQ(read("new.json"), read("notes.json"));
    EXPECT_NE(read("notes.jot").find("B7 Budget"), std::string::npos); // never written over

    // What the left-out note leaves in the JSON, and a pipe into jq.
    process::Result full = run({"-T", "json", "fifty-two.jot"});
    EXPECT_EQ(full.out.rfind("{\"name\": \"FIFTY-TWO.JOT\", \"left_out\": 1, \"notes\": [\n", 0),
              0u)
        << full.out.substr(0, 80);
    process::Result piped = process::run_program(
        "sh",
        {"-c", "\"$1\" -T json notes.jot | jq . >pretty.json; echo $?", "sh", process::binary()},
        options_);
    EXPECT_EQ(piped.out, "0\n") << piped.err;
    EXPECT_NE(read("pretty.json").find("\"reference\": \"A12\""), std::string::npos);
}

TEST_F(Cli, DataOutlivesAStandardErrorThatTakesNothing)
{
    // The console's lines on standard error are messages beside the data:
    // a standard error that cannot take them loses them, not the data.
    write("notes.jot", e2e::sample());
    ASSERT_EQ(run({"-T", "json", "-o", "notes.json", "notes.jot"}).status, 0);
    for (const char* redirection : {"2>&-", "2>/dev/full", "2>>notes.jot"}) {
        process::Result result = process::run_program(
            "sh", {"-c", std::string("\"$0\" -T json notes.jot ") + redirection, process::binary()},
            options_);
        EXPECT_EQ(result.status, 0) << redirection;
        EXPECT_EQ(result.out, read("notes.json")) << redirection;
    }
    EXPECT_EQ(read("notes.jot"), e2e::sample());
}

TEST_F(Cli, DataMayGoToATerminal)
{
    // Under a pseudo-terminal (script): the notes are shown, as text that
    // holds no control character but line ends.
    write("notes.jot", e2e::sample());
    ASSERT_EQ(run({"-T", "markdown", "-o", "notes.md", "notes.jot"}).status, 0);
    for (const char* options : {"-T markdown", "-T markdown -o /dev/tty"}) {
        process::Result shown = on_terminal(process::binary() + " " + options + " notes.jot");
        EXPECT_EQ(shown.status, 0) << options;
        EXPECT_NE(shown.out.find(read("notes.md")), std::string::npos) << options << "\n"
                                                                       << shown.out;
    }
}

} // namespace
