// Writes the note files this project ships or measures, made with the
// fixture builder so that every byte of them comes from this project.
//
//   make_note_file sample FILE    the sample in samples/
//   make_note_file largest FILE   the largest report: 51 notes of 240-byte
//                                 bodies, 255 notes listed (for KIND L)
//   make_note_file cp437 FILE     a report of about 300 lines in code page
//                                 437: box drawing, Greek, mathematics

#include "fixture.h"

#include <cstdio>
#include <cstring>

using fixture::Length;

namespace {

// A small file with notes of every kind, one long note and one of kind T.
std::string sample()
{
    return fixture::note_file({
        {'L',
         "B7 Budget for the year",
         {"Rent, heating and the", "car come first; the", "rest is split between",
          "savings and holidays."}},
        {'M',
         "A12 Meeting notes",
         {"Agreed to move the", "weekly meeting to", "Thursday mornings."}},
        {'T',
         "Things to take camping",
         {"Tent, two sleeping", "bags, the small stove,", "matches, a torch with",
          "spare batteries, rope,", "the first aid kit and", "a map of the valley.",
          "Check the weather the", "night before we leave", "and tell the neighbours",
          "when we will be back."},
         Length::long_note},
        {'S', "C3 Soup", {"Onions, carrots, two", "potatoes; an hour on", "a low heat."}},
        {'V', "A2 Vet", {"Booster due in May."}, Length::short_note, 2},
        {'L', "A9 Library books", {"Return by the 14th."}},
    });
}

// The largest report: every note's body is 240 bytes, the table is full,
// and the directory lists 255 notes. Note count 255 with no short notes
// puts the slots at 206, 202 ... 2; offset 6 is the short-note count, 0, so
// record 0 is listed three times in all, and the 52nd note is left out.
// The slots past those fall below offset 0, wrap, and read past the end.
std::string largest()
{
    fixture::NoteFileBuilder file;
    file.first_block(130); // text blocks after the last record
    for (int i = 0; i < 50; ++i) {
        int number = (i * 37) % 50 + 1; // out of order, so insertion has work to do
        std::vector<std::string> lines;
        for (int k = 0; k < 10; ++k)
            lines.push_back(std::string(23, char('a' + (i + k) % 26)));
        char header[40];
        std::snprintf(header, sizeof header, "A%d Note number %d", number, number);
        file.add({'L', header, lines, Length::long_note});
    }
    file.list(0, Length::long_note).list(0, Length::long_note).counts(255, 0);
    return file.bytes();
}

// About 300 report lines over five pages, whose notes hold frames of box
// drawing, Greek letters, mathematical signs and accented letters.
std::string cp437()
{
    const std::string frame_top = "\xC9" + std::string(14, '\xCD') + "\xBB";
    const std::string frame_side =
        "\xBA\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xBA";
    const std::string frame_bottom = "\xC8" + std::string(14, '\xCD') + "\xBC";
    const std::string sums = "\xF4\xF5 \xE4x\xFD \xF7 \xFB"
                             "2 \xF8"
                             "C \xF6 \xF2 \xF3 \xEC";
    const std::string letters = "\x80\x81\x82\x83\x84\x85\x86\x87 \x8E\x8F\x90 \x99\x9A \xA4\xA5";
    const std::string table =
        "\xDA\xC4\xC2\xC4\xBF \xC3\xC4\xC5\xC4\xB4 \xC0\xC4\xC1\xC4\xD9 \xB0\xB1\xB2\xDB";
    fixture::NoteFileBuilder file;
    for (int i = 0; i < 25; ++i) {
        char header[40];
        std::snprintf(header, sizeof header, "B%d Table %d", i + 1, i + 1);
        file.add({'L',
                  header,
                  {"\n" + frame_top, "\n" + frame_side, "\n" + frame_bottom, "\n" + sums, letters,
                   table, "and so on, to the end.", "\xAE more \xAF \x9B\x9C\x9D"},
                  Length::long_note});
    }
    return file.bytes();
}

} // namespace

int main(int argc, char** argv)
{
    std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "sample" && kind != "largest" && kind != "cp437") {
        std::fputs("usage: make_note_file sample|largest|cp437 FILE\n", stderr);
        return 2;
    }
    std::string bytes = kind == "sample" ? sample() : kind == "largest" ? largest() : cp437();
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
