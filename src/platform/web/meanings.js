// What the program's messages and warnings mean for the file and kind they
// came from, and what to try: each message by its key (as page_tables
// names the module's messages), each warning by what the run says of it
// (the notes it left out, its reads past the file's end), never by the
// words of either. The page shows them beneath its status line; the tests
// hold every message the module has to a meaning here.

"use strict";

// What a message means, by its key, for a file's name and the kind asked for.
const MESSAGE_MEANINGS = {
    no_file_name: () => "No note file was named: choose one.",
    cannot_open: (name) => name + " cannot be read: choose it again, or another file.",
    not_a_note_file: (name) =>
        name + " is not a note file, or is cut short before its first note: choose another file.",
    no_note_taken: (name, kind) =>
        name + " holds no note of " + (kind === "" ? "any kind" : "kind " + kind) +
        (kind === "" ? ": choose another file." : ": choose another kind, or every kind."),
};

// What a printed run's warnings mean, in the order the run says them.
function warningMeanings(answer) {
    const meant = [];
    if (answer.leftOut > 0)
        meant.push("A report holds " + answer.tableNotes + " notes at most, so the rest are not " +
                   "in it; a report of one kind at a time may hold them.");
    if (answer.readsPastEnd > 0)
        meant.push("The file is shorter than its notes say, as when a copy was cut short: the " +
                   "report shows what it holds, and what is missing as blanks. A whole copy of " +
                   "the file prints whole.");
    return meant;
}

if (typeof module !== "undefined")
    module.exports = { MESSAGE_MEANINGS, warningMeanings };
