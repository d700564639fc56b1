// Runs the jotprint module on one note file: the same run as the command
// line's, for the page's worker and for the tests under Node.js.
//
//   runJotprint(compiled, readAt, name, kind, codePage)
//
// compiled is the WebAssembly.Module; readAt(offset, n) gives up to n
// bytes of the note file from offset as a Uint8Array (fewer only at its
// end), or null when the file cannot be read; readAt itself is null for a
// file that cannot be opened. kind is the selection argument, or null for
// none; codePage the number of the code page the devices show the bytes in
// (437 when it is none the module knows). The result:
//
//   status       as the command line's exit status
//   console      its standard output's lines
//   message      the number of the message among them (the module's
//                jot::Message; 0 for none)
//   warnings     its standard error's lines
//   leftOut      the notes the full table left out
//   readsPastEnd the reads past the note file's end
//   report       the raw bytes, as -o FILE writes them
//   text         the text the page's sheets show (of the device a screen
//                gets, utf8), as -T utf8 writes it
//   notes        the bytes of the devices that show the notes as data, by
//                name ({json, csv, markdown}), as -T NAME writes them
//   sheetLines   the lines of a sheet, and tableNotes the notes a report
//                holds at most, as the module has them
//   bytesRead    how much of the file was read (by both of the module's
//                runs: the report's, and the one that builds the notes
//                for data)

"use strict";

function runJotprint(compiled, readAt, name, kind, codePage) {
    let memory = null;
    let bytesRead = 0;
    const instance = new WebAssembly.Instance(compiled, {
        env: {
            read_at(offset, to, n) {
                const bytes = readAt(offset, n);
                if (bytes === null)
                    return -1;
                new Uint8Array(memory.buffer, to, bytes.length).set(bytes);
                bytesRead += bytes.length;
                return bytes.length;
            },
        },
    });
    const run = instance.exports;
    memory = run.memory;

    // An argument as UTF-8 ended by 0x00, as a POSIX command line has it.
    const put = (area, room, text) => {
        const bytes = new TextEncoder().encode(text).subarray(0, room - 1);
        const into = new Uint8Array(memory.buffer, area, bytes.length + 1);
        into.set(bytes);
        into[bytes.length] = 0;
    };
    put(run.jot_name_area(), run.jot_name_room(), name);
    if (kind !== null)
        put(run.jot_kind_area(), run.jot_kind_room(), kind);

    const status = run.jot_run(kind === null ? 0 : 1, readAt === null ? 0 : 1, codePage);
    const take = (at, size) => new Uint8Array(memory.buffer, at, size).slice();
    const named = (at) => {
        const bytes = new Uint8Array(memory.buffer, at);
        return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
    };
    const sheets = named(run.jot_sheets_device());
    let text = "";
    const notes = {};
    for (let k = 0; k < run.jot_device_count(); ++k) {
        const bytes = take(run.jot_device(k), run.jot_device_size(k));
        if (named(run.jot_device_name(k)) === sheets)
            text = new TextDecoder().decode(bytes);
        else
            notes[named(run.jot_device_name(k))] = bytes;
    }
    return {
        status,
        console: new TextDecoder().decode(take(run.jot_console(), run.jot_console_size())),
        message: run.jot_message(),
        warnings: new TextDecoder().decode(take(run.jot_warnings(), run.jot_warnings_size())),
        leftOut: run.jot_left_out(),
        readsPastEnd: run.jot_reads_past_end(),
        report: take(run.jot_report(), run.jot_report_size()),
        text,
        notes,
        sheetLines: run.jot_sheet_lines(),
        tableNotes: run.jot_table_notes(),
        bytesRead,
    };
}

if (typeof module !== "undefined")
    module.exports = { runJotprint };
