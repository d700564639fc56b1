// A note file laid out from readable parts, for the tests.
//
//   NoteFileBuilder file;
//   file.add({'L', "B7 Budget", {"first text line", "second"}});
//   file.add({'T', "A title", {"text"}, Length::long_note});
//   std::string bytes = file.bytes();
//
// Each added note gets the next record and the next free text blocks and is
// listed in the directory, short notes first, as a note file lists them.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

enum class Length { short_note, long_note };

// Where the note records lie, 70 bytes each, and where record r starts.
inline constexpr size_t RECORDS_AT = 213;
inline constexpr size_t RECORD_SIZE = 70;
constexpr size_t record_offset(size_t record)
{
    return RECORDS_AT + RECORD_SIZE * record;
}

struct Note {
    uint8_t kind;
    std::string header;             // from +2 for kind T, from +3 (the reference) otherwise
    std::vector<std::string> lines; // text lines, padded with spaces to 23 bytes
    Length length = Length::short_note;
    uint8_t line_code = 0; // 2 for a note of one text line
};

class NoteFileBuilder {
  public:
    // Add a note in a record and text blocks of its own; returns its record.
    uint8_t add(const Note& note);

    // Add a short note of kind T whose title and text are 0x00 bytes, so
    // that its title reads on to the first byte after them that is not;
    // returns its record.
    uint8_t add_title_of_zeros(const std::vector<std::string>& lines = {});

    // List record r in the directory once more.
    NoteFileBuilder& list(uint8_t record, Length length);

    // Put raw bytes at an offset, growing the file as needed.
    NoteFileBuilder& put(size_t offset, const std::string& bytes);

    // Put bytes over the title of note record r, from +2, where a kind T
    // title starts (48 zeros make a title that reads on past its record).
    NoteFileBuilder& title(uint8_t record, const std::string& bytes);

    // Put bytes over text block b, from its start.
    NoteFileBuilder& text(int block, const std::string& bytes);

    // Give the next note's text blocks from this block on.
    NoteFileBuilder& first_block(int block);

    // Write count and short-note count bytes other than the directory's own.
    NoteFileBuilder& counts(uint8_t notes, uint8_t shorts);

    // The file's bytes: directory, records and text.
    std::string bytes() const;

  private:
    std::vector<uint8_t> data_ = std::vector<uint8_t>(216, 0);
    std::vector<uint8_t> shorts_;
    std::vector<uint8_t> longs_;
    int records_ = 0;
    int blocks_ = 0;
    bool counts_set_ = false;
    uint8_t notes_ = 0;
    uint8_t short_count_ = 0;
};

// A text line of exactly 23 bytes: text cut or padded with spaces.
std::string line(const std::string& text);

// A note file with the given notes, in that order.
std::string note_file(const std::vector<Note>& notes);

// The note files this project ships and measures: the sample in samples/;
// the largest report (51 notes of 240-byte bodies, 255 notes listed, for
// KIND L); a report of about 300 lines in code page 437.
std::string sample_file();
std::string largest_file();
std::string cp437_file();

// A note file that lists 52 notes, one more than the table holds: "B1
// held" 51 times, then "A1 left out", which would sort first.
std::string fifty_two_file();

// A note file whose reading runs far past its first 64 KiB: notes kind T
// notes whose titles of zeros (and text of zeros) read on to "Far away
// title" at offset 200000; the file ends at 300001.
std::string far_title_file(int notes = 1);

// Physical report lines joined by CR LF, as the printer receives them.
std::string report_lines(const std::vector<std::string>& lines);

// The console of a run that ends with a message: the opening line end, then it.
namespace console {
inline const std::string NO_FILE_NAME = "\nFile name missing from command line\n";
inline const std::string CANNOT_OPEN = "\nFile does not exist\n";
inline const std::string NOT_A_NOTE_FILE = "\nNo Jotmarkers in file\n";
inline const std::string NO_NOTE_TAKEN = "\nNo Jotmarkers found for mode specified\n";
} // namespace console

// The 10-space left margin.
extern const std::string M;

// Show where two byte strings first differ, readably.
std::string first_difference(const std::string& expected, const std::string& actual);

} // namespace fixture
