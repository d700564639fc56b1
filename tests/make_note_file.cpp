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

// The title that ends the files of zeros, 47 bytes: the header it fills.
const std::string END_TITLE = "Found at the end of the file" + std::string(19, ' ');

// The start of a file of zeros: 50 notes of kind T, all one record, whose
// title and text are zeros, so that each title reads on to the file's end.
std::string zeros_head()
{
    fixture::NoteFileBuilder file;
    uint8_t record = file.add_title_of_zeros();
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
        std::string bytes = kind == "sample"    ? fixture::sample_file()
                            : kind == "largest" ? fixture::largest_file()
                                                : fixture::cp437_file();
        written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    }
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
