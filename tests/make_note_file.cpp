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

int main(int argc, char** argv)
{
    std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "sample" && kind != "largest" && kind != "cp437") {
        std::fputs("usage: make_note_file sample|largest|cp437 FILE\n", stderr);
        return 2;
    }
    std::string bytes = kind == "sample"    ? fixture::sample_file()
                        : kind == "largest" ? fixture::largest_file()
                                            : fixture::cp437_file();
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
