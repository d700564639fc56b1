// The page's worker: runs the module on the chosen file, reading it a
// window at a time by slices of the File, so that no file is read whole.
// A slice that cannot be read (the file was changed, moved or removed
// since it was chosen) marks the answer lost.

"use strict";

let compiled = null;

onmessage = (event) => {
    const { file, kind, codePage } = event.data;
    if (compiled === null) {
        const text = atob(event.data.module);
        const bytes = new Uint8Array(text.length);
        for (let k = 0; k < text.length; ++k)
            bytes[k] = text.charCodeAt(k);
        compiled = new WebAssembly.Module(bytes);
    }
    const reader = new FileReaderSync();
    let lost = false;
    const slice = (offset, n) => {
        try {
            return new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + n)));
        } catch {
            lost = true;
            return null;
        }
    };
    const readAt = (offset, n) => (offset >= file.size ? new Uint8Array(0) : slice(offset, n));
    const readable = slice(0, 1) !== null;
    const result = runJotprint(compiled, readable ? readAt : null, file.name, kind, codePage);
    result.run = event.data.run;
    result.lost = lost;
    postMessage(result, [result.report.buffer, ...Object.values(result.notes).map((b) => b.buffer)]);
};
