// The page's worker: runs the module on the chosen file, reading it a
// window at a time by slices of the File, so that no file is read whole.

"use strict";

let compiled = null;

onmessage = (event) => {
    const { file, kind } = event.data;
    if (compiled === null) {
        const text = atob(event.data.module);
        const bytes = new Uint8Array(text.length);
        for (let k = 0; k < text.length; ++k)
            bytes[k] = text.charCodeAt(k);
        compiled = new WebAssembly.Module(bytes);
    }
    const reader = new FileReaderSync();
    const readAt = (offset, n) => {
        if (offset >= file.size)
            return new Uint8Array(0);
        try {
            return new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + n)));
        } catch {
            return null; // the file can no longer be read
        }
    };
    let readable = true;
    try {
        reader.readAsArrayBuffer(file.slice(0, 1));
    } catch {
        readable = false;
    }
    const result = runJotprint(compiled, readable ? readAt : null, file.name, kind);
    result.run = event.data.run;
    postMessage(result, [result.report.buffer]);
};
