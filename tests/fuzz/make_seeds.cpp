// Writes the fuzzer's seed corpus, made with the fixture builder.
//
//   make_seeds FOLDER

#include "fixture.h"

#include <cstdio>
#include <string>
#include <vector>

using fixture::Length;
using fixture::Note;

namespace {

// Write one seed: a selection argument (or none) and a note file.
bool seed(const std::string& folder, int number, const std::string& kind, const std::string& file)
{
    // The fuzz target takes a first byte from 0x80 up as no selection argument, and a lower one,
    // such as 'k', as a sign that bytes 1 and 2 hold it. The explicit length 3 keeps the two
    // zeros, at the first of which a plain C string would end.
    std::string prefix = kind == "none" ? std::string("\x80\0\0", 3) : std::string(1, 'k') + kind;
    // Pads a one-letter kind, so "L" becomes 'k', 'L', 0x00 and the note file still starts at byte
    // 3.
    prefix.resize(3, '\0');
    std::string bytes = prefix + file;
    std::string name = folder + "/seed-" + std::to_string(number);
    std::FILE* out = std::fopen(name.c_str(), "wb");
    bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first so that a short write still closes the file; its result counts because
    // buffered bytes may fail only then.
    return (out != nullptr && std::fclose(out) == 0) && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_seeds FOLDER\n", stderr);
        return 2;
    }
    std::string folder = argv[1];
    std::vector<std::string> lines(10, "twenty-three characters");
    std::vector<std::string> files = {
        fixture::note_file({{'L', "B7 Budget", {"Plan the  budget", "for next year"}}}),
        fixture::note_file({
            {'L', "a1:c3 Range", {"one"}},
            {'T', "Title of a T note", lines, Length::long_note},
            {'M', "AB1:C2 Sum", {"two", "", "  three"}, Length::short_note, 2},
            {'S', "AB1234 long", lines, Length::long_note},
            {'V', "Z9", {"x"}},
            {'Y', "Q\n1 newline", {"line\nfeed"}},
        }),
        fixture::NoteFileBuilder().put(214, "Y").bytes(),
    };
    fixture::NoteFileBuilder full;
    uint8_t record = full.add({'L', "A1 many", lines, Length::long_note});
    // With the listing that add made, 61 slots name one record, more than the 51 notes a table
    // holds.
    for (int i = 0; i < 60; ++i)
        full.list(record, Length::short_note);
    files.push_back(full.bytes());

    // Runs on across both loops: four files by four kinds give seed-0 to seed-15.
    int number = 0;
    for (const std::string& file : files)
        for (const char* kind : {"none", "/t", "L", "a"})
            if (!seed(folder, number++, kind, file))
                return 2;
    return 0;
}
