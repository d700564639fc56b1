// Writes the note files this project ships or measures, made with the
// fixture builder so that every byte of them comes from this project.
//
//   make_note_file sample FILE    the sample in samples/
//   make_note_file largest FILE   the largest report: 51 notes of 240-byte
//                                 bodies, 255 notes listed (for KIND L)
//   make_note_file cp437 FILE     a report of about 300 lines in code page
//                                 437: box drawing, Greek, mathematics
//   make_note_file zeros FILE SIZE
//                                 50 notes whose titles of zeros read on to
//                                 the title that ends a file of SIZE bytes
//                                 (8 KiB or more: a number, or with K, M, G,
//                                 T or P for powers of 1024), the zeros
//                                 written
//   make_note_file sparse FILE SIZE
//                                 the same file, its zeros a hole from the
//                                 first 4 KiB to the last

#include "fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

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

// The title that ends the files of zeros, 47 bytes: the header it fills.
const std::string END_TITLE = "Found at the end of the file" + std::string(19, ' ');

// The start of a file of zeros: 50 notes of kind T, all one record, whose
// title and text are zeros, so that each title reads on to the file's end.
std::string zeros_head()
{
    fixture::NoteFileBuilder file;
    uint8_t record = file.add({'T', "", {}});
    file.put(213 + 70 * size_t(record) + 2, std::string(48, '\0'));
    file.put(3712, std::string(115, '\0'));
    for (int i = 1; i < 50; ++i)
        file.list(record, Length::short_note);
    std::string head = file.bytes();
    head.resize(4096, '\0');
    return head;
}

// The smallest file of zeros: its head, and the 4 KiB that end it.
constexpr uint64_t ZEROS_AT_LEAST = 8192;

// A size in bytes: digits, then K, M, G, T or P for a power of 1024; 0 when bad.
uint64_t size_of(const char* text)
{
    char* end = nullptr;
    uint64_t size = std::strtoull(text, &end, 10);
    const char* units = "KMGTP";
    if (*end != '\0' && end[1] == '\0' && std::strchr(units, *end) != nullptr)
        size <<= 10 * (std::strchr(units, *end) - units + 1);
    else if (*end != '\0')
        return 0;
    return size;
}

// Write a file of zeros of size bytes to out: the head, zeros (written, or a
// hole), and the title that ends it.
bool write_zeros(std::FILE* out, uint64_t size, bool sparse)
{
    std::string head = zeros_head();
    if (std::fwrite(head.data(), 1, head.size(), out) != head.size())
        return false;
    uint64_t tail_at = size - END_TITLE.size();
    if (sparse) {
        // The last 4 KiB are written, as data after the hole.
        tail_at = size - 4096;
        std::string tail(4096 - END_TITLE.size(), '\0');
        tail += END_TITLE;
        return fseeko(out, off_t(tail_at), SEEK_SET) == 0 &&
               std::fwrite(tail.data(), 1, tail.size(), out) == tail.size();
    }
    static const std::string chunk(1 << 20, '\0');
    for (uint64_t at = head.size(); at < tail_at;) {
        size_t n = size_t(std::min<uint64_t>(chunk.size(), tail_at - at));
        if (std::fwrite(chunk.data(), 1, n, out) != n)
            return false;
        at += n;
    }
    return std::fwrite(END_TITLE.data(), 1, END_TITLE.size(), out) == END_TITLE.size();
}

} // namespace

int main(int argc, char** argv)
{
    std::string kind = argc >= 3 ? argv[1] : "";
    bool of_zeros = kind == "zeros" || kind == "sparse";
    uint64_t size = of_zeros && argc == 4 ? size_of(argv[3]) : 0;
    if (of_zeros ? argc != 4 || size < ZEROS_AT_LEAST
                 : argc != 3 || (kind != "sample" && kind != "largest" && kind != "cp437")) {
        std::fputs("usage: make_note_file sample|largest|cp437 FILE\n"
                   "       make_note_file zeros|sparse FILE SIZE\n",
                   stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    bool written = out != nullptr;
    if (written && of_zeros) {
        written = write_zeros(out, size, kind == "sparse");
    } else if (written) {
        std::string bytes = kind == "sample" ? sample() : kind == "largest" ? largest() : cp437();
        written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    }
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
