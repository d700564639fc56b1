// The run: command line, file check, extraction and report, in that order.
//
// Every run writes one empty line to the console first. A run that cannot
// print a report then writes one message saying why and ends; a run that
// can writes nothing more to the console and sends the report to the
// printer. The selection argument is looked at only once the file has been
// accepted, so a bad file is reported as such whatever it says. Two
// things are said as warnings, on the console's warning channel: selected
// notes that the full table could not take, and a note file that ended
// before the report's last read of it (each such read gave 0xFF, which the
// report holds as data).
//
// A run for data (state.notes_for, which the platform sets and reset()
// leaves alone) builds the same table with each body whole, and prints
// nothing: the devices that show notes as data read the table itself. Its
// messages, warnings and status are the report's.

#include "notefile/notefile.h"
#include "report/report.h"
#include "run/jotprint.h"

namespace jot {

namespace {

// The words of the messages, by their numbers.
constexpr const char* MESSAGES[] = {
    "",
    "File name missing from command line",
    "File does not exist",
    "No Jotmarkers in file",
    "No Jotmarkers found for mode specified",
};
static_assert(sizeof MESSAGES / sizeof MESSAGES[0] == size_t(Message::no_note_taken) + 1,
              "every message has its words");

// Make the state of a fresh run: an empty table, every kind selected. The
// table's slots are cleared only as they are taken into use, so that a
// small file does not pay for clearing the whole table; what the notes are
// for is the platform's to say, and stays.
void reset(RunState& state)
{
    state.table.count = 0;
    state.table.left_out = 0;
    state.mode = ALL_KINDS;
    state.name[0] = '\0';
    state.message = Message::none;
    state.reads_past_end = 0;
}

// Say a message on the console, as the state keeps it; status.
Status say(RunState& state, Console& console, Message message, Status status)
{
    state.message = message;
    console.write_line(MESSAGES[int(message)]);
    return status;
}

// Keep the note file's name for the heading: its last 64 bytes at most.
void set_name(RunState& state, const char* name)
{
    size_t length = text_length(name);
    const char* from = length > NAME_LENGTH ? name + (length - NAME_LENGTH) : name;
    size_t k = 0;
    for (; from[k] != '\0'; ++k)
        state.name[k] = from[k];
    state.name[k] = '\0';
}

// Write text from to on; where it ends.
char* put_text(char* to, const char* text)
{
    while (*text != '\0')
        *to++ = *text++;
    return to;
}

// Say that count selected notes were left out, the table being full.
void say_left_out(Console& console, unsigned count)
{
    char text[64];
    char* end = put_number(text, count);
    end = put_text(end, count == 1 ? " note" : " notes");
    end = put_text(end, " left out: the table holds ");
    end = put_number(end, MAX_NOTES);
    *end = '\0';
    console.warn(text);
}

// Say that the note file ended early: reads of it past its end gave 0xFF.
// A name too long for the line is shown by its end.
void say_cut_short(Console& console, const char* name, uint32_t reads)
{
    constexpr size_t NAME_ROOM = 400;
    size_t length = text_length(name);
    char text[NAME_ROOM + 96];
    char* end = text;
    if (length > NAME_ROOM) {
        end = put_text(end, "...");
        name += length - NAME_ROOM;
    }
    end = put_text(end, name);
    end = put_text(end, " ends early: ");
    end = put_number(end, reads);
    end = put_text(end,
                   reads == 1 ? " read past its end gave 0xFF" : " reads past its end gave 0xFF");
    *end = '\0';
    console.warn(text);
}

} // namespace

Status run(RunState& state, int argc, const char* const* argv, Platform& platform)
{
    reset(state);
    Console& console = platform.console();
    console.write_line("");

    if (argc < 2)
        return say(state, console, Message::no_file_name, Status::failure);
    NoteStream* file = platform.open_note_file(argv[1]);
    if (file == nullptr)
        return say(state, console, Message::cannot_open, Status::failure);
    if (!is_note_file(*file))
        return say(state, console, Message::not_a_note_file, Status::failure);
    if (argc > 2)
        state.mode = selection_mode(argv[2]);

    read_notes(*file, state.mode, state.table, state.notes_for);
    if (state.table.left_out > 0)
        say_left_out(console, state.table.left_out);
    if (state.table.count <= 0)
        return say(state, console, Message::no_note_taken, Status::no_notes);

    set_name(state, argv[1]);
    if (state.notes_for == NotesFor::report)
        print_report(state.table, state.name, platform.printer());
    state.reads_past_end = file->reads_past_end();
    if (state.reads_past_end > 0)
        say_cut_short(console, argv[1], state.reads_past_end);
    return Status::printed;
}

const char* message_text(Message message)
{
    return MESSAGES[int(message)];
}

} // namespace jot
