// The page: choose or drop a note file, pick a kind, and see the report as
// the command line makes it, its pages as sheets of real text; print them,
// or save the raw report, its text, or its notes as JSON, CSV or Markdown
// (as -T json, csv and markdown write them, named after the note file).
//
// The code page is the one the PC that wrote the notes used: the sheets,
// the text and the notes as data show each byte as it has it, while the
// raw report keeps the bytes as they are. Each choice asks the worker for
// a run; a choice made while a run is
// under way ends it (the worker is made anew), so that only the last one
// asked for is shown. Until it is, Print and the Saves wait, and the
// browser's own printing prints a line that says so, so that they always
// give the report on screen. The status line names the file, the kind and
// the pages, or gives the program's own message with a sentence on what it
// means and what to try (meanings.js). Names are set apart from the words
// around them, so that a name written right to left reads as a name. What
// the page knows of the program (its messages by number, the devices it
// saves) comes from the program when the page is made (bundle.py), and the
// rest from the module's answers.

"use strict";

// The module's messages by their numbers, as keys of MESSAGE_MEANINGS; the
// devices the page saves, each as [name, what it shows, the file's ending,
// its type, the button's words].
const MESSAGE_KEYS = @MESSAGE_KEYS@;
const SAVES = @SAVES@;
const SVG = "http://www.w3.org/2000/svg";
const $ = (id) => document.getElementById(id);
const workerCode = URL.createObjectURL(new Blob([$("worker").textContent],
                                               { type: "text/javascript" }));
const moduleText = $("module").textContent.trim();
let worker = null;
let sent = false;  // the module, to the worker there is
let pending = false; // a run asked for and not yet answered
let chosen = null;
let asked = null; // the file and kind of the last run asked for
let last = null;  // the answer shown
let runs = 0;

// A name set apart from the words around it (Unicode's first-strong isolate).
function isolated(name) {
    return "\u2068" + name + "\u2069";
}

// The words for a kind, as the status says them.
function kindWords(kind) {
    return kind === "" ? "every kind" : "kind " + kind;
}

// The words for a code page, as the status says them: none for the first,
// the default.
function codePageWords(codePage) {
    return codePage === $("code-page").options[0].value ? "" : ", code page " + codePage;
}

// Run the module on the chosen file with the chosen kind and code page.
function show() {
    if (chosen === null)
        return;
    asked = { file: chosen, kind: $("kind").value, codePage: $("code-page").value };
    window.jotprintStarted = performance.now();
    window.jotprintAsked = ++runs;
    if (worker === null || pending) {
        if (worker !== null)
            worker.terminate(); // the run under way is no longer wanted
        worker = new Worker(workerCode);
        worker.onmessage = answered;
        sent = false;
    }
    worker.postMessage({ file: chosen, kind: asked.kind === "" ? null : asked.kind,
                         codePage: Number(asked.codePage), run: runs,
                         module: sent ? null : moduleText });
    sent = true;
    pending = true;
    setButtons(false);
    $("result").textContent = "Reading " + isolated(chosen.name) + ", " + kindWords(asked.kind) +
                              codePageWords(asked.codePage) + "…";
    $("hint").textContent = "";
}

// Show what the run made: the report's sheets, or its message.
function answered(event) {
    if (event.data.run !== runs)
        return; // another choice came since
    pending = false;
    last = event.data;
    const pages = last.status === 0 && !last.lost ? sheetsOf(last.text, last.sheetLines) : [];
    present(asked.file, pages, ...words(last, asked, pages.length));
    if (last.lost)
        $("file").value = ""; // so that choosing the same file again is a new choice
    window.jotprintShown = performance.now();
    window.jotprintAnswered = last.run;
}

// Show the sheets of a file (or none), the status line and the sentence beneath it.
function present(file, pages, said, meant) {
    $("sheets").replaceChildren(...pages);
    $("result").textContent = said;
    $("hint").textContent = meant;
    $("shown").textContent = pages.length > 0 ? "Showing " + isolated(file.name) : "";
    $("nothing").hidden = pages.length > 0;
    $("nothing").textContent = "There is no report to print: " + said;
    setButtons(pages.length > 0);
}

// The report's text as sheets of the module's lines, each a region named by its
// page; beside each, for printing alone, a copy of it at its full size in
// an SVG picture, which scales it to the paper. A soft hyphen (0xF0 in
// code page 850 and others), which a browser draws as nothing unless a
// line breaks at it, is shown as the hyphen the PC showed, so that every
// cell keeps its column.
function sheetsOf(text, sheetLines) {
    const lines = text.split("\n");
    lines.pop(); // the text ends with a line end
    const count = Math.ceil(lines.length / sheetLines);
    const pages = [];
    for (let k = 0; k < count; ++k) {
        const page = document.createElement("section");
        page.className = "page";
        page.tabIndex = 0; // a sheet wider than the window is scrolled from the keyboard
        page.setAttribute("aria-label", "Page " + (k + 1) + " of " + count);
        const sheet = document.createElement("pre");
        sheet.className = "sheet";
        sheet.textContent = lines.slice(k * sheetLines, (k + 1) * sheetLines).join("\n")
            .replace(/\u00AD/g, "-");
        page.append(sheet, printedCopy(sheet));
        pages.push(page);
    }
    return pages;
}

// A sheet's copy for printing: an SVG picture of the sheet's size (in CSS
// pixels, 96 an inch) that holds it, hidden from screen readers, which read
// the sheet itself.
function printedCopy(sheet) {
    const root = getComputedStyle(document.documentElement);
    const width = String(96 * Number(root.getPropertyValue("--sheet-width")));
    const height = String(96 * Number(root.getPropertyValue("--sheet-height")));
    const svg = document.createElementNS(SVG, "svg");
    svg.setAttribute("class", "printed");
    svg.setAttribute("viewBox", "0 0 " + width + " " + height);
    svg.setAttribute("aria-hidden", "true");
    const inside = document.createElementNS(SVG, "foreignObject");
    inside.setAttribute("width", width);
    inside.setAttribute("height", height);
    inside.append(sheet.cloneNode(true));
    svg.append(inside);
    return svg;
}

// The status line for an answer to a run of a file and kind, and the sentence beneath it.
function words(answer, run, count) {
    const name = isolated(run.file.name);
    if (answer.lost)
        return [name + " cannot be read",
                "It was changed, moved or removed since it was chosen, or is one this browser " +
                    "may not read (the browser cannot tell which): choose it again."];
    const said = answer.console.split("\n").filter((line) => line !== "").join(" ");
    const warnings = answer.warnings.split("\n").filter((line) => line !== "")
        .map((line) => line.replace(/^jotprint: /, ""));
    if (answer.status !== 0) {
        const meaning = MESSAGE_MEANINGS[MESSAGE_KEYS[answer.message]];
        if (said === "")
            return [warnings.join(". "), ""]; // the page's own failure
        return [said, meaning ? meaning(name, run.kind) : ""];
    }
    const summary = name + ", " + kindWords(run.kind) + codePageWords(run.codePage) + ": " + count +
                    (count === 1 ? " page" : " pages");
    if (warnings.length === 0)
        return [summary, ""];
    return [summary + ". " + warnings.join(". "), warningMeanings(answer).join(" ")];
}

// Let Print and the Saves be used, or make them wait; while they wait, the
// browser's own printing prints a line that says so.
function setButtons(usable) {
    for (const id of ["print", ...SAVES.map(([device]) => "save-" + device)])
        $(id).disabled = !usable;
    document.body.classList.toggle("pending", pending);
}

// A note file's name without its ending (notes.jot: notes), for the saves named after it.
function stem(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(0, dot) : name;
}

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
$("code-page").addEventListener("change", show);
$("print").addEventListener("click", () => window.print());
// Each save: the report's bytes and the sheets' text under the note file's
// whole name, the notes as data under its stem (notes.json for notes.jot).
for (const [device, shows, ending, type] of SAVES)
    $("save-" + device).addEventListener("click", () => {
        const bytes = shows === "report" ? last.report : shows === "sheets" ? last.text
                                                                            : last.notes[device];
        save(bytes, (shows === "data" ? stem(asked.file.name) : asked.file.name) + ending, type);
    });

// A file dropped anywhere on the page is taken, and named in the file box
// too; nothing dropped is ever opened in the page's place.
const drop = $("drop");
for (const type of ["dragenter", "dragover"])
    document.addEventListener(type, (event) => {
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
        drop.classList.add("over");
    });
document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null)
        drop.classList.remove("over"); // the drag left the window
});
document.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    if (event.dataTransfer.files.length === 0)
        return;
    // The first file dropped that is not a folder; folders are passed over.
    const items = [...event.dataTransfer.items].filter((item) => item.kind === "file");
    const entries = items.map((item) => item.webkitGetAsEntry());
    const first = entries.findIndex((entry) => entry === null || !entry.isDirectory);
    if (first < 0) {
        if (worker !== null && pending) {
            worker.terminate(); // the run under way is no longer wanted
            worker = null;
            pending = false;
        }
        window.jotprintAsked = ++runs; // no run: one asked for before is not shown
        chosen = null;
        $("file").value = "";
        present(null, [], isolated(entries[0].name) + " is a folder",
                "Drop a note file, or choose one.");
        window.jotprintAnswered = runs;
        return;
    }
    chosen = items[first].getAsFile();
    const one = new DataTransfer();
    one.items.add(chosen);
    $("file").files = one.files;
    show();
    if (items.length > 1)
        $("hint").textContent = "Only one file is shown at a time: " + isolated(chosen.name) +
                                ", the first of those dropped.";
});
