// Runs the browser version's module under Node.js on one note file, as the
// page would, and gives what it made as the command line gives it: the
// console and the raw report on standard output, the warnings on standard
// error, the run's status as the exit status. With --device=utf8, the
// report's text in place of the raw report; with --device=NAME, NAME one of
// the devices that show the notes as data, as -T NAME gives it instead: the
// notes alone on standard output, the console and then the warnings on
// standard error. --code-page=N is the code page the text and the notes
// show the bytes in, as the command line's.
//
//   node node_run.cjs [--device=NAME] [--code-page=N] MODULE.wasm NOTEFILE [KIND]

"use strict";

const fs = require("fs");
const path = require("path");
const { runJotprint } = require(path.join(__dirname, "../../src/platform/web/run_module.js"));

const args = process.argv.slice(2);
const option = (name) => (args[0].startsWith(name) ? args.shift().slice(name.length) : null);
const device = option("--device=");
const codePage = Number(option("--code-page=") || "437");
const [wasm, file, kind] = args;
const compiled = new WebAssembly.Module(fs.readFileSync(wasm));
let readAt = null;
try {
    const fd = fs.openSync(file, "r");
    if (fs.fstatSync(fd).isDirectory())
        throw new Error("a folder");
    readAt = (offset, n) => {
        const bytes = Buffer.alloc(n);
        try {
            return bytes.subarray(0, fs.readSync(fd, bytes, 0, n, offset));
        } catch {
            return null;
        }
    };
} catch {
    readAt = null;
}
const result = runJotprint(compiled, readAt, file, kind === undefined ? null : kind, codePage);
if (device === null || device === "utf8") {
    process.stderr.write(result.warnings);
    const shown = device === null ? Buffer.from(result.report) : Buffer.from(result.text);
    process.stdout.write(Buffer.concat([Buffer.from(result.console), shown]));
} else {
    process.stderr.write(result.console + result.warnings);
    process.stdout.write(result.notes[device]);
}
process.exitCode = result.status;
