// jotprint: the note entry, the note table and the state of one run.
//
// A note entry is the one in-memory form of a note: 290 plain bytes that
// every stage addresses by fixed position.
//
//   0        kind letter, as read from the note file
//   1..47    header text: reference and title, with fill bytes
//   48       line feed, ending the header
//   49       spare, always 0x00
//   50..289  body: at most 240 bytes, ended by 0x00 when shorter
//
// The sort key is positions 0 to 46. The table has 51 slots, so at most 51
// notes are held.
//
// This header and everything in the core is freestanding: no heap, no
// exceptions, no library beyond the fixed-width integer types.

#pragma once

#include <stddef.h>
#include <stdint.h>

namespace jot {

class Platform;

inline constexpr int ENTRY_SIZE = 290;
inline constexpr int KEY_LENGTH = 47;
inline constexpr int HEADER_END = 48;
inline constexpr int BODY_START = 50;
inline constexpr int BODY_LIMIT = 240;
inline constexpr int MAX_NOTES = 51;

// Longest file name kept for the report heading (the name field).
inline constexpr int NAME_LENGTH = 64;

inline constexpr uint8_t FILL = 0x01;
inline constexpr uint8_t LINE_FEED = 0x0A;
inline constexpr uint8_t CARRIAGE_RETURN = 0x0D;
inline constexpr uint8_t SPACE = 0x20;

// The kind letters the program knows, and the selection mode that takes
// every kind.
inline constexpr char KINDS[] = "LMSTVY";
inline constexpr uint8_t ALL_KINDS = 'A';

static_assert(BODY_START + BODY_LIMIT == ENTRY_SIZE, "the body ends the entry");
static_assert(KEY_LENGTH < HEADER_END, "the key lies inside the header");

using Entry = uint8_t[ENTRY_SIZE];

// The notes, in the slots they were built in, and their sorted order.
//
// Each note is built in the first slot not yet in use, the work entry,
// which is all zero then; insertion sorts the slot numbers, not the
// entries, so that an entry never moves once built.
struct NoteTable {
    Entry slot[MAX_NOTES];
    uint8_t order[MAX_NOTES];   // order[i] is the slot of the i-th note in key order
    uint64_t prefix[MAX_NOTES]; // each slot's first 8 key bytes, folded, as one number
    int16_t count;              // slots 0 to count - 1 are in use
    uint16_t left_out;          // selected notes not taken because the table was full

    // The work entry, in which the next note is built; only while count < MAX_NOTES.
    Entry& work() { return slot[count]; }

    // The i-th note in key order.
    const Entry& entry(int i) const { return slot[order[i]]; }
};

// What a run builds its notes for. Zero, as a RunState of static storage
// starts, is the printed report.
enum class NotesFor : uint8_t {
    report = 0, // bodies broken into printed lines, and the report printed
    data = 1,   // bodies as the note's text has them, for the devices that show the
                // notes as data; the table is built and sorted alike, and nothing printed
};

// The message a run that prints no report writes on the console, each by
// a number of its own, so that a platform tells one from another by more
// than its words.
enum class Message : uint8_t {
    none,            // the report was printed (or the notes built for data)
    no_file_name,    // "File name missing from command line"
    cannot_open,     // "File does not exist"
    not_a_note_file, // "No Jotmarkers in file"
    no_note_taken,   // "No Jotmarkers found for mode specified"
};

// The words of a message; "" for none.
const char* message_text(Message message);

// Everything one run changes, made fresh by run(); all but notes_for,
// which the platform sets before run() and the run keeps as it is.
struct RunState {
    NoteTable table;
    uint8_t mode;               // L, M, S, T, V, Y, or ALL_KINDS
    char name[NAME_LENGTH + 1]; // the note file's name for the heading
    NotesFor notes_for;
    Message message;         // what the run said on the console
    uint32_t reads_past_end; // reads of the note file past its end, each of which gave 0xFF
};

static_assert(sizeof(Entry) == 290, "an entry is exactly 290 bytes");
static_assert(sizeof(NoteTable::slot) == MAX_NOTES * ENTRY_SIZE, "the table is packed");

// How a run ended; every platform's exit status.
enum class Status : uint8_t {
    printed = 0,  // a report was written to the printer (for data: the notes were built)
    no_notes = 1, // the file was accepted but no note was taken
    failure = 2,  // every other failure: no file name, unreadable file, not a note file,
                  // and on the host a bad option or a failed destination
};

// Bytes looked at eight at a time, as one word (line breaking, the utf8
// device): a word of spaces, and the low seven bits of each byte of a word.
inline constexpr uint64_t EIGHT_SPACES = 0x2020202020202020u;
inline constexpr uint64_t LOW_SEVEN_BITS = 0x7F7F7F7F7F7F7F7Fu;

// Bytes looked at sixteen at a time, in the compiler's vectors (SSE2 on
// x86-64, plain words where a target has no vectors), and sixteen
// yes-or-no answers of them (0 or all ones).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef int8_t Answers16 __attribute__((vector_size(16)));

// The length of a text ended by 0x00.
constexpr size_t text_length(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

// Fold a byte for sorting: a byte above 'Z' moves down by 0x20.
constexpr uint8_t fold(uint8_t byte)
{
    return byte > 0x5A ? uint8_t(byte - 0x20) : byte;
}

// Upper-case a byte a to z; leave every other byte as it is.
constexpr uint8_t upper(uint8_t byte)
{
    return byte >= 'a' && byte <= 'z' ? uint8_t(byte - 0x20) : byte;
}

// Tell whether a byte counts as a digit of a reference: 0x30 to 0x3B.
constexpr bool is_reference_digit(uint8_t byte)
{
    return byte >= 0x30 && byte <= 0x3B;
}

// The first byte from from on, before to, that is byte; to when none is.
// Searches for bytes go through memchr, which every platform supplies as
// it supplies memcpy, so that the runs found are copied whole rather than
// a byte at a time.
inline const uint8_t* find_byte(const uint8_t* from, const uint8_t* to, uint8_t byte)
{
    const void* found = __builtin_memchr(from, byte, size_t(to - from));
    return found != nullptr ? static_cast<const uint8_t*>(found) : to;
}

// Tell whether a byte is one of the kind letters the program knows.
constexpr bool is_kind(uint8_t byte)
{
    for (const char* k = KINDS; *k != '\0'; ++k)
        if (byte == uint8_t(*k))
            return true;
    return false;
}

// Write a number in decimal from to on (ten digits at most); where it ends.
inline char* put_number(char* to, uint32_t number)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (n > 0)
        *to++ = digits[--n];
    return to;
}

// Where an entry's body ends: its first 0x00, or ENTRY_SIZE when it has none.
int body_end(const Entry& entry);

// Work out the selection mode from the selection argument.
uint8_t selection_mode(const char* argument);

// Carry out one run for the command line argv[1..argc-1].
Status run(RunState& state, int argc, const char* const* argv, Platform& platform);

} // namespace jot
