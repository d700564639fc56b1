// Runs the browser version's module under Node.js on one note file, as the
// page would, and gives what it made as the command line gives it: the
// console and the raw report on standard output, the warnings on standard
// error, the run's status as the exit status.
//
//   node node_run.cjs MODULE.wasm NOTEFILE [KIND]

"use strict";

const fs = require("fs");
const path = require("path");
const { runJotprint } = require(path.join(__dirname, "../../src/platform/web/run_module.js"));

const [wasm, file, kind] = process.argv.slice(2);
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
const result = runJotprint(compiled, readAt, file, kind === undefined ? null : kind);
process.stderr.write(result.warnings);
process.stdout.write(Buffer.concat([Buffer.from(result.console), Buffer.from(result.report)]));
process.exitCode = result.status;
