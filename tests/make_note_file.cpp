// Writes the note files this project ships or measures, made with the
// fixture builder so that every byte of them comes from this project.
//
//   make_note_file sample FILE    the sample in samples/
//   make_note_file largest FILE   the largest report: 51 notes of 240-byte
//                                 bodies, 255 notes listed (for KIND L)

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 ||
        (std::strcmp(argv[1], "sample") != 0 && std::strcmp(argv[1], "largest") != 0)) {
        std::fputs("usage: make_note_file sample|largest FILE\n", stderr);
        return 2;
    }
    std::string bytes = std::strcmp(argv[1], "sample") == 0 ? sample() : largest();
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
