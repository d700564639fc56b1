// Runs the jotprint module on one note file: the same run as the command
// line's, for the page's worker and for the tests under Node.js.
//
//   runJotprint(compiled, readAt, name, kind, codePage)
//
// compiled is the WebAssembly.Module; readAt(offset, n) gives up to
// n bytes of the note file from offset as a Uint8Array (fewer only at its
// end), or null when the file cannot be read; readAt itself is null for a
// file that cannot be opened. kind is the selection argument, or null for
// none; codePage the number of the code page the text and the notes as
// data show the bytes in (437 when it is none the module knows). The result: {status, console, warnings, report, text, notes,
// bytesRead}, status as the command line's exit status, console its
// standard output's lines, warnings its standard error's, report the raw
// bytes (as -o FILE writes them), text the utf8 device's, notes the bytes
// of the data devices by name ({json, csv, markdown}, as -T NAME writes
// them), bytesRead how much of the file was read (by both of the module's
// runs: the report's, and the one that builds the notes for data).

"use strict";

// The devices that show the notes as data, as the module numbers them.
const NOTES_DEVICES = ["json", "csv", "markdown"];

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
    put(run.jot_name_area(), 4096, name);
    if (kind !== null)
        put(run.jot_kind_area(), 256, kind);

    const status = run.jot_run(kind === null ? 0 : 1, readAt === null ? 0 : 1, codePage);
    const take = (at, size) => new Uint8Array(memory.buffer, at, size).slice();
    const notes = {};
    NOTES_DEVICES.forEach((device, k) => {
        notes[device] = take(run.jot_notes(k), run.jot_notes_size(k));
    });
    return {
        status,
        console: new TextDecoder().decode(take(run.jot_console(), run.jot_console_size())),
        report: take(run.jot_report(), run.jot_report_size()),
        text: new TextDecoder().decode(take(run.jot_text(), run.jot_text_size())),
        warnings: new TextDecoder().decode(take(run.jot_warnings(), run.jot_warnings_size())),
        notes,
        bytesRead,
    };
}

if (typeof module !== "undefined")
    module.exports = { runJotprint, NOTES_DEVICES };
