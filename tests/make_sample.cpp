// Writes the sample note file shipped in samples/, made with the fixture
// builder so that every byte of it comes from this project.
//
//   make_sample FILE

#include "fixture.h"

#include <cstdio>

using fixture::Length;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_sample FILE\n", stderr);
        return 2;
    }
    // The notes are listed out of key order (B7 before A9 in kind L), which is allowed because the
    // table sorts them. The T note has ten lines and so must be a long note, as a short one is
    // read for five only. The V note's code 2 limits its body to one line.
    std::string bytes = fixture::note_file({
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
    // Binary mode, so that no byte of the file is translated as a line end.
    std::FILE* out = std::fopen(argv[1], "wb");
    // Closing is part of the test, since buffered bytes may fail to be written only then.
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    return 0;
}
