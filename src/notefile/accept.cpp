// The acceptance test.
//
// A file is taken for a note file when the kind letter of record 0, at
// offset 214, is one the program knows. Y needs a second look: offset 215
// must then be 0x00. Anything else, end of file included, is refused.

#include "notefile/notefile.h"

namespace jot {

bool is_note_file(NoteStream& file)
{
    uint8_t kind = byte_at(file, RECORDS_AT, KIND_AT);
    if (kind == 'Y')
        return byte_at(file, RECORDS_AT, TITLE_AT) == 0x00;
    return is_kind(kind);
}

} // namespace jot
