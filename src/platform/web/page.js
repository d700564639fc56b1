// The page: choose or drop a note file, pick a kind, and see the report as
// the command line makes it, its pages as sheets of real text; print them,
// or save the raw report or its text.

"use strict";

const SHEET_LINES = 66;
const $ = (id) => document.getElementById(id);
const worker = new Worker(URL.createObjectURL(new Blob([$("worker").textContent],
                                                       { type: "text/javascript" })));
const moduleText = $("module").textContent.trim();
let sent = false;
let chosen = null;
let last = null;
let runs = 0; // the runs asked for: only the last one's answer is shown

// Run the module on the chosen file with the chosen kind.
function show() {
    if (chosen === null)
        return;
    const kind = $("kind").value;
    window.jotprintStarted = performance.now();
    window.jotprintAsked = ++runs;
    worker.postMessage({ file: chosen, kind: kind === "" ? null : kind, run: runs,
                         module: sent ? null : moduleText });
    sent = true;
    $("result").textContent = "Reading " + chosen.name + "…";
}

// Show what the run made: its message, or the report's sheets.
worker.onmessage = (event) => {
    if (event.data.run !== runs)
        return; // another choice came since
    last = event.data;
    const sheets = $("sheets");
    sheets.replaceChildren();
    const lines = last.console.split("\n").filter((line) => line !== "");
    let said = lines.join(" ");
    const warnings = last.warnings.split("\n").filter((line) => line !== "");
    if (warnings.length > 0)
        said = warnings.map((line) => line.replace(/^jotprint: /, "")).join(" ");
    if (last.status === 0) {
        const text = last.text.split("\n");
        text.pop(); // the text ends with a line end
        const count = Math.ceil(text.length / SHEET_LINES);
        for (let k = 0; k < count; ++k) {
            const sheet = document.createElement("pre");
            sheet.className = "sheet";
            sheet.setAttribute("aria-label", "Page " + (k + 1) + " of " + count);
            sheet.textContent = text.slice(k * SHEET_LINES, (k + 1) * SHEET_LINES).join("\n");
            sheets.append(sheet);
        }
        said = (said === "" ? "" : said + ". ") + chosen.name + ": " + count +
               (count === 1 ? " page." : " pages.");
    }
    $("result").textContent = said;
    for (const id of ["print", "save-report", "save-text"])
        $(id).disabled = last.status !== 0;
    window.jotprintShown = performance.now();
    window.jotprintAnswered = last.run;
};

// Offer bytes as a file to save.
function save(bytes, name, type) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

$("file").addEventListener("change", () => {
    chosen = $("file").files[0] || null;
    show();
});
$("kind").addEventListener("change", show);
$("print").addEventListener("click", () => window.print());
$("save-report").addEventListener("click",
    () => save(last.report, chosen.name + ".report", "application/octet-stream"));
$("save-text").addEventListener("click",
    () => save(last.text, chosen.name + ".txt", "text/plain;charset=utf-8"));

const drop = $("drop");
drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    if (event.dataTransfer.files.length > 0) {
        chosen = event.dataTransfer.files[0];
        show();
    }
});
