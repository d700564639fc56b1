// The browser version in a real browser: headless Chromium (the system's,
// found on PATH or in CHROMIUM) or Firefox ESR (FIREFOX, or firefox-esr on
// PATH), as the plan says, driven by puppeteer-core (over the DevTools
// protocol, or WebDriver BiDi), with axe-core's accessibility rules. The
// cases come from the test that runs this script, with what the command
// line made of each: the page must show the same text, say the same
// messages, save the same bytes (the report, its text, and the notes as
// JSON, CSV and Markdown), print a page for each page of the report on
// each paper as -T pdf puts it there (the page's own Print with the
// browser's default settings, measured from the PDF as -T pdf's is), and
// fetch nothing. Around them: the menus, the page on a phone, from the
// keyboard and with a reader's own text spacing, a file changed after it
// was chosen, scripts injected into the page; and in Chromium, which its
// DevTools protocol lets the script ask for, the accessibility tree, the
// dark scheme, a dropped file, and Print and the Saves while a run is
// pending.
//
//   node browser_check.cjs PLAN.json
//
// It prints one line for each failure, the time the page took to show the
// largest report, and where each paper's first page puts its sheet; its
// status is 0 when nothing failed. Each check runs
// on a page loaded anew, and one that throws is a failure of its own: the
// checks after it still run.

"use strict";

const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const plan = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const BROWSER = plan.browser || "chromium";
const pageUrl = "file://" + plan.page;
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 375, height: 700, isMobile: true, hasTouch: true };
const NOTES_SAVES = [["json", ".json"], ["csv", ".csv"], ["markdown", ".md"]];
// The Save buttons by the device each saves: raw the report, utf8 its text.
const BUTTONS = ["print", "save-raw", "save-utf8", ...NOTES_SAVES.map(([device]) => "save-" + device)];

// The page's menus: each by its id, the words of its label, the plan's
// field that gives a case's choice in it, and the options it offers (their
// values and words, the first the one chosen when a case gives none).
const MENUS = [
    { id: "kind", label: "Show", field: "kind",
      options: [["", "every kind"], ...["L", "M", "S", "T", "V", "Y"].map((k) => [k, "kind " + k + " only"])] },
    { id: "code-page", label: "Code page", field: "codePage",
      options: plan.codePages.map(([number, name]) => [number, number + " " + name]) },
];

// The papers a report is printed on, by -T pdf's names, in millimetres,
// with Firefox's name for each.
const PAPERS = [
    { name: "letter", width: 215.9, height: 279.4, firefox: "na_letter" },
    { name: "a4", width: 210, height: 297, firefox: "iso_a4" },
    { name: "legal", width: 215.9, height: 355.6, firefox: "na_legal" },
];

// The WCAG 1.4.12 text spacing a reader may set: nothing may be lost with it.
const TEXT_SPACING = "* { line-height: 1.5 !important; letter-spacing: 0.12em !important; " +
                     "word-spacing: 0.16em !important; } p { margin-bottom: 2em !important; }";

const failures = [];
const fail = (what) => failures.push(what);

// A program: the variable that names it, or the first of names on PATH.
function program(variable, names, installed) {
    if (process.env[variable])
        return process.env[variable];
    for (const dir of (process.env.PATH || "").split(":"))
        for (const name of names)
            if (fs.existsSync(path.join(dir, name)))
                return path.join(dir, name);
    throw new Error("no " + names[0] + " on PATH (apt-get install " + installed + ")");
}

// What a browser writes beside its profile (its caches, its temporary
// files, its crash reports, its sound server's runtime files) goes into
// the test's folder too.
const browserEnv = { ...process.env, HOME: plan.folder, TMPDIR: plan.folder,
                     XDG_CACHE_HOME: path.join(plan.folder, "cache"),
                     XDG_CONFIG_HOME: path.join(plan.folder, "config"),
                     XDG_RUNTIME_DIR: path.join(plan.folder, "runtime") };
fs.mkdirSync(browserEnv.XDG_RUNTIME_DIR, { mode: 0o700, recursive: true });

// Each browser: how it is launched, downloads into a folder given and, for
// Firefox, printing silently to a PDF file on a paper; whether the
// DevTools protocol can be asked for what both cannot do.
const BROWSERS = {
    chromium: {
        devtools: true,
        launch: async (profile) => {
            const args = ["--headless=new", "--disable-gpu", "--no-first-run",
                          "--disable-background-networking", "--disable-component-update",
                          "--disable-sync", "--disable-smooth-scrolling", "--user-data-dir=" + profile];
            if (process.getuid && process.getuid() === 0)
                args.push("--no-sandbox"); // Chromium will not start as root without it
            return puppeteer.launch({ executablePath: program("CHROMIUM", ["chromium", "chromium-browser"],
                                                              "chromium"),
                                      args, headless: true, env: browserEnv });
        },
    },
    firefox: {
        devtools: false,
        launch: async (profile, downloads, paper, printed) => puppeteer.launch({
            browser: "firefox", executablePath: program("FIREFOX", ["firefox-esr", "firefox"], "firefox-esr"),
            headless: true, userDataDir: profile, env: browserEnv,
            extraPrefsFirefox: {
                "browser.download.folderList": 2,
                "browser.download.dir": downloads,
                "browser.download.useDownloadDir": true,
                "browser.download.start_downloads_in_tmp_dir": true, // moved in whole

                "browser.download.always_ask_before_handling_new_types": false,
                "browser.download.alwaysOpenPanel": false,
                // Printing as a user's Print does, its dialog passed over
                // and its printer Firefox's own PDF file, on the paper.
                "print.always_print_silent": true,
                "print.show_print_progress": false,
                "print_printer": "Mozilla Save to PDF",
                "print.printer_Mozilla_Save_to_PDF.print_to_file": true,
                "print.printer_Mozilla_Save_to_PDF.print_to_filename": printed,
                "print.printer_Mozilla_Save_to_PDF.print_paper_id": paper.firefox,
                "print.printer_Mozilla_Save_to_PDF.print_paper_size_unit": 1,
                "print.printer_Mozilla_Save_to_PDF.print_paper_width": String(paper.width),
                "print.printer_Mozilla_Save_to_PDF.print_paper_height": String(paper.height),
            },
        }),
    },
};

// Run one check: what it throws is a failure, and the checks after it still run.
async function check(what, body) {
    try {
        await body();
    } catch (error) {
        fail(what + ": " + (error.message || error));
    }
}

// The case of the plan for a file (by its name) and kind, in code page 437.
function caseOf(name, kind) {
    const found = plan.cases.find((c) => path.basename(c.file) === name && c.kind === kind &&
                                         c.codePage === "437");
    if (!found)
        throw new Error("the plan has no case " + name + " kind '" + kind + "'");
    return found;
}

// What the status line must say of a report of a file in a kind and a
// code page (named only when it is not the first, 437), with its sheets.
function summary(file, kind, sheets, codePage = "437") {
    return path.basename(file) + ", " + (kind === "" ? "every kind" : "kind " + kind) +
           (codePage === "437" ? "" : ", code page " + codePage) + ": " + sheets +
           (sheets === 1 ? " page" : " pages");
}

// A case's report as lines, sheet by sheet.
function sheetLines(text) {
    const lines = text.split("\n");
    lines.pop();
    const sheets = [];
    for (let k = 0; k < lines.length; k += 66)
        sheets.push(lines.slice(k, k + 66));
    return sheets;
}

// Load the page anew in a window of the size and the colour scheme given
// (another scheme than the light one only where the DevTools protocol
// lets it be emulated).
async function open(page, viewport = DESKTOP, scheme = "light") {
    await page.setViewport(viewport);
    if (BROWSERS[BROWSER].devtools)
        await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    await page.goto(pageUrl);
}

// Wait until the page has shown the answer to the last run it asked for
// (and, given the count of runs it had asked for before, to a later one).
async function answered(page, before = 0) {
    await page.waitForFunction((before) => (window.jotprintAsked || 0) > before &&
                                           window.jotprintAnswered === window.jotprintAsked,
                               { timeout: 20000 }, before);
}

// Drop files on the page at a point, as the mouse does, and wait for the answer.
async function dropOn(page, session, x, y, files) {
    const before = await page.evaluate(() => window.jotprintAsked || 0);
    const data = { items: [], files, dragOperationsMask: 1 };
    for (const type of ["dragEnter", "dragOver", "drop"])
        await session.send("Input.dispatchDragEvent", { type, x, y, data });
    await answered(page, before);
}

// The page's sheets as the utf8 device's text, and what it says (without
// the marks that set names apart, which no one sees or hears).
async function shown(page) {
    return page.evaluate(() => {
        const said = (id) => (document.getElementById(id) || { textContent: "" }).textContent
            .replace(/[\u2068\u2069]/g, "");
        return {
            text: [...document.querySelectorAll(".page > .sheet")].map((s) => s.textContent + "\n").join(""),
            sheets: document.querySelectorAll(".page > .sheet").length,
            result: said("result"),
            hint: said("hint"),
            time: window.jotprintShown - window.jotprintStarted,
        };
    });
}

// Choose a file, and in each menu what choices give for it (its first
// option where they give nothing), and wait for the page to show the run
// of them all (a choice of what is already chosen starts no run).
async function choose(page, file, choices) {
    const input = await page.$("#file");
    await input.uploadFile(file);
    for (const menu of MENUS)
        await page.select("#" + menu.id, choices[menu.field] ?? menu.options[0][0]);
    await answered(page);
    return shown(page);
}

// Chromium lets a page start at most 10 downloads a second and drops the
// rest without a word, so a download is asked for only once a second has
// passed since the tenth before it; a user saves far more slowly.
const downloadTimes = [];
async function paceDownloads() {
    if (downloadTimes.length >= 10) {
        const wait = downloadTimes[downloadTimes.length - 10] + 1100 - Date.now();
        if (wait > 0)
            await new Promise((resolve) => setTimeout(resolve, wait));
    }
    downloadTimes.push(Date.now());
}

// Press a button from the keyboard, as a keyboard user does.
async function press(page, selector) {
    await page.focus(selector);
    await page.keyboard.press("Enter");
}

// Where the browser's downloads go, and the next one to complete, as its
// bytes and the name the page gave it, or null when none completes within
// 20 seconds: as Chromium's DevTools session reports it, or, for Firefox,
// which keeps the name with an empty file, makes the download in its
// temporary folder and moves it over that file whole, as it appears in
// the folder with something in it (no save of the page is empty).
async function downloadsOf(page, folder) {
    if (!BROWSERS[BROWSER].devtools)
        return { folder, next: () => nextFile(folder) };
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior",
                       { behavior: "allow", downloadPath: folder, eventsEnabled: true });
    return { folder, session, next: () => nextDownload(session, folder) };
}

// The next download the session reports complete.
function nextDownload(session, folder) {
    return new Promise((resolve) => {
        let guid = null;
        let name = null;
        const done = (bytes) => {
            session.off("Browser.downloadWillBegin", begin);
            session.off("Browser.downloadProgress", progress);
            clearTimeout(timer);
            resolve(bytes);
        };
        const begin = (event) => {
            guid = event.guid;
            name = event.suggestedFilename;
        };
        const progress = (event) => {
            if (event.guid !== guid)
                return;
            if (event.state === "completed")
                done({ bytes: fs.readFileSync(path.join(folder, name)), name });
            else if (event.state === "canceled")
                done(null);
        };
        const timer = setTimeout(() => done(null), 20000);
        session.on("Browser.downloadWillBegin", begin);
        session.on("Browser.downloadProgress", progress);
    });
}

// The next file to appear in a folder with something in it; the folder is
// then emptied, so that the next save of the same name keeps its name.
async function nextFile(folder) {
    const end = Date.now() + 20000;
    for (;;) {
        const names = fs.readdirSync(folder);
        const whole = names.filter((name) => fs.statSync(path.join(folder, name)).size > 0);
        if (whole.length > 0) {
            const file = { bytes: fs.readFileSync(path.join(folder, whole[0])), name: whole[0] };
            for (const name of names)
                fs.unlinkSync(path.join(folder, name));
            return file;
        }
        if (Date.now() > end)
            return null;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Save by a button, paced, and give what was saved, its bytes and its
// name (null when none came).
async function savedFile(page, downloads, button) {
    await paceDownloads();
    const file = downloads.next();
    await press(page, button);
    return file;
}

// Save by a button, paced, and give the bytes saved (null when none came).
async function saved(page, downloads, button) {
    const file = await savedFile(page, downloads, button);
    return file === null ? null : file.bytes;
}

// axe-core's findings on the page as it is, each as its rule and where:
// what it finds wrong, and what it cannot tell and leaves for review.
async function axeFindings(page) {
    if (!(await page.evaluate(() => typeof window.axe !== "undefined")))
        await page.evaluate(axeSource);
    return page.evaluate(async (tags) => {
        const result = await window.axe.run(document, { runOnly: { type: "tag", values: tags } });
        const found = (rules, what) => rules.map((r) => r.id + " " + what + " at " +
                                                        r.nodes.map((n) => n.target.join(" ")).join(", "));
        return [...found(result.violations, "fails"), ...found(result.incomplete, "needs review")];
    }, AXE_TAGS);
}

// Fail for each of axe-core's findings on the page as it is.
async function accessible(page, when) {
    for (const finding of await axeFindings(page))
        fail("axe, " + when + ": " + finding);
}

// The pages of a PDF as poppler's pdftotext -bbox gives them: each page's
// size, and its words with their boxes, in points from the top left.
function pdfPages(pdf) {
    const out = execFileSync("pdftotext", ["-bbox", pdf, "-"]).toString();
    const pages = [];
    for (const part of out.split("<page ").slice(1)) {
        const size = /width="([\d.]+)" height="([\d.]+)"/.exec(part);
        const words = [...part.matchAll(/<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</g)]
            .map((m) => ({ xMin: +m[1], yMin: +m[2], xMax: +m[3], yMax: +m[4], text: m[5] }));
        pages.push({ width: +size[1], height: +size[2], words });
    }
    return pages;
}

// The line and the least-squares fit of y on x, over points [x, y]: its
// slope, where it crosses x = 0, and the farthest a point lies from it.
function fit(points) {
    const n = points.length;
    const mx = points.reduce((t, [x]) => t + x, 0) / n;
    const my = points.reduce((t, [, y]) => t + y, 0) / n;
    const sxy = points.reduce((t, [x, y]) => t + (x - mx) * (y - my), 0);
    const sxx = points.reduce((t, [x]) => t + (x - mx) * (x - mx), 0);
    const slope = sxy / sxx;
    const at = my - slope * mx;
    return { slope, at, off: Math.max(...points.map(([x, y]) => Math.abs(at + slope * x - y))) };
}

// Where a PDF's pages put the sheets they print, measured as the test of
// -T pdf measures its PDF: each word (a run of the sheet's text without
// spaces) is matched to its cells, and the sheet's scale and place are
// fitted to where the words lie, a cell being 7.2 by 12 points at full
// size. For each page: the paper's size, the scale across and down, the
// margins around the sheet, the farthest a word lies from its cells, and
// the nearest a glyph's box comes to the paper's edge (a little above and
// below its line); or what is wrong, as a string.
function placedSheets(pdf, sheets) {
    const pages = pdfPages(pdf);
    if (pages.length !== sheets.length)
        return pages.length + " pages for " + sheets.length + " sheets";
    const placed = [];
    for (const [k, page] of pages.entries()) {
        const cells = [];
        sheets[k].forEach((line, row) => {
            for (const m of line.matchAll(/\S+/g))
                cells.push({ row, column: m.index, length: m[0].length, text: m[0] });
        });
        const words = page.words.slice().sort((a, b) =>
            Math.abs(a.yMin - b.yMin) > 2 ? a.yMin - b.yMin : a.xMin - b.xMin);
        if (words.length !== cells.length || words.some((w, n) => w.text !== cells[n].text))
            return "page " + (k + 1) + " holds " + words.length + " words, not the sheet's " + cells.length;
        const across = fit(cells.flatMap((c, n) => [[c.column, words[n].xMin],
                                                    [c.column + c.length, words[n].xMax]]));
        const down = fit(cells.map((c, n) => [c.row + 0.5, (words[n].yMin + words[n].yMax) / 2]));
        const scale = { across: across.slope / 7.2, down: down.slope / 12 };
        const s = (scale.across + scale.down) / 2;
        placed.push({
            width: page.width, height: page.height, scale: s, evenness: scale.across - scale.down,
            left: across.at, right: page.width - across.at - 576 * s,
            top: down.at, bottom: page.height - down.at - 792 * s,
            off: Math.max(across.off, down.off),
            edge: Math.min(...words.map((w) => Math.min(w.xMin, w.yMin, page.width - w.xMax,
                                                        page.height - w.yMax))),
        });
    }
    return placed;
}

// Check a PDF the page printed of a case's sheets on a paper against the
// one -T pdf made of them there: a page for each sheet, on the paper, at
// the same scale (to half a percent), the same across as down, centred,
// at least a quarter inch inside the paper, every glyph at least 14
// points inside it, and every word where its cells are.
function printedAsPdf(name, pdf, paper, sheets, byPdf) {
    const where = name + " on " + paper.name;
    const got = placedSheets(pdf, sheets);
    const want = placedSheets(byPdf, sheets);
    if (typeof want === "string")
        throw new Error(where + ": -T pdf's PDF: " + want);
    if (typeof got === "string") {
        fail(where + ": printed as " + got);
        return;
    }
    const mm = 72 / 25.4;
    const first = got[0];
    console.log("printed on " + paper.name + " at " + (first.scale * 100).toFixed(1) + "% (-T pdf at " +
                (want[0].scale * 100).toFixed(1) + "%), margins " +
                [first.left, first.right, first.top, first.bottom].map((m) => m.toFixed(1)).join(" ") +
                " points");
    got.forEach((p, k) => {
        const w = want[k];
        const page = where + ", page " + (k + 1) + ": ";
        const margins = [p.left, p.right, p.top, p.bottom].map((m) => m.toFixed(1)).join(", ");
        if (Math.abs(p.width - paper.width * mm) > 1 || Math.abs(p.height - paper.height * mm) > 1)
            fail(page + "printed on " + p.width.toFixed(0) + " by " + p.height.toFixed(0) + " points");
        if (Math.abs(p.scale - w.scale) > 0.005 || Math.abs(p.evenness) > 0.002)
            fail(page + "the sheet is at " + (p.scale * 100).toFixed(1) + "% (" +
                 (p.evenness * 100).toFixed(2) + "% more across than down), -T pdf's at " +
                 (w.scale * 100).toFixed(1) + "%");
        if (Math.min(p.left, p.right, p.top, p.bottom) < 17.5 || Math.abs(p.left - p.right) > 1 ||
            Math.abs(p.top - p.bottom) > 1)
            fail(page + "the sheet is not centred a quarter inch inside the paper: its margins are " +
                 margins + " points (left, right, top, bottom)");
        if (p.edge < 14)
            fail(page + "a glyph comes within " + p.edge.toFixed(1) + " points of the paper's edge");
        if (p.off > 0.75)
            fail(page + "a word lies " + p.off.toFixed(2) + " points from its cells");
    });
}

// The page printed on a paper, by its own Print button or by the
// browser's own printing (as a user's Ctrl+P), with the browser's default
// settings, to a PDF: its path. Firefox prints silently to the PDF file it
// was launched with. Headless Chromium opens no print dialog, and prints
// nothing, for window.print() (and --print-to-pdf prints the page as it
// loads, before any file is chosen): it prints through its DevTools
// protocol, Page.printToPDF, the print code its dialog uses, with what the
// dialog starts with: the paper, the page's own @page rules for its size
// and margins (as the dialog's default margins are), the scale 100%, and
// the headers and footers it adds, where the margins leave room for them.
async function printed(page, paper, how) {
    if (BROWSERS[BROWSER].devtools) {
        const session = await page.createCDPSession();
        const pdf = path.join(plan.folder, "printed-" + paper.name + ".pdf");
        const { data } = await session.send("Page.printToPDF", {
            paperWidth: paper.width / 25.4, paperHeight: paper.height / 25.4, preferCSSPageSize: true,
            displayHeaderFooter: true });
        fs.writeFileSync(pdf, Buffer.from(data, "base64"));
        await session.detach();
        return pdf;
    }
    const pdf = page.printsTo;
    fs.rmSync(pdf, { force: true });
    if (how === "button")
        await press(page, "#print");
    else
        await page.evaluate(() => { setTimeout(() => window.print(), 0); });
    for (const end = Date.now() + 30000; Date.now() < end;) {
        if (fs.existsSync(pdf) && fs.readFileSync(pdf).toString("latin1").trimEnd().endsWith("%%EOF"))
            return pdf;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error("nothing was printed on " + paper.name);
}

// The page as the browser's own printing prints it on Letter, as text (a
// ligature the font set, as Firefox's fi, as its letters).
async function printedText(page) {
    const pdf = await printed(page, PAPERS[0], "browser");
    return execFileSync("pdftotext", ["-layout", pdf, "-"]).toString().trim().normalize("NFKC");
}

// Where the two ends of the longest line of the first sheet are, against
// the part of its sheet a window of the width given shows.
async function lineEnds(page, width) {
    return page.evaluate((width) => {
        const sheet = document.querySelector(".page > .sheet");
        const scroller = sheet.parentElement;
        const text = sheet.firstChild.data;
        let start = 0;
        let best = { from: 0, to: 0 };
        for (const line of text.split("\n")) {
            const from = start + line.search(/\S|$/);
            const to = start + line.trimEnd().length;
            if (to - from > best.to - best.from)
                best = { from, to };
            start += line.length + 1;
        }
        const box = (at) => {
            const range = document.createRange();
            range.setStart(sheet.firstChild, at);
            range.setEnd(sheet.firstChild, at + 1);
            return range.getBoundingClientRect();
        };
        const view = scroller.getBoundingClientRect();
        return {
            sheet: sheet.getBoundingClientRect().left,
            first: box(best.from).left,
            last: box(best.to - 1).right,
            left: Math.max(0, view.left),
            right: Math.min(width, view.right),
        };
    }, width);
}

// Reach a report line's both ends from the keyboard: Tab to the first
// sheet, see its left edge, then scroll it sideways until the line's end
// shows (a failure said to happen when, as "with text spacing ").
async function bothEndsReached(page, width, when = "") {
    const where = when + "at " + width + " px";
    let onSheet = false;
    for (let k = 0; k < 40 && !onSheet; ++k) {
        await page.keyboard.press("Tab");
        onSheet = await page.evaluate(() => document.activeElement.contains(document.querySelector(".page > .sheet")));
    }
    if (!onSheet) {
        fail(where + ": Tab never reaches the first sheet");
        return;
    }
    let ends = await lineEnds(page, width);
    if (ends.sheet < 0 || ends.first < ends.left)
        fail(where + ": the sheet starts at " + ends.sheet.toFixed(0) + " px, its line at " +
             ends.first.toFixed(0) + " px, out of sight");
    for (let k = 0; k < 200 && ends.last > ends.right + 0.5; ++k) {
        await page.keyboard.press("ArrowRight");
        ends = await lineEnds(page, width);
    }
    if (ends.last > ends.right + 0.5)
        fail(where + ": the end of a line stays at " + ends.last.toFixed(0) + " px, past " +
             ends.right.toFixed(0) + " px");
}

// The elements outside the sheets that reach past a window of the width
// given, by their box or their content (but a control's, which it scrolls
// itself, and where Firefox keeps room in a file box for a longer name).
// (A phone shrinks a page that is too wide to its width, so the width is
// the phone's, not the window's.)
async function pastTheEdge(page, width) {
    return page.evaluate((width) => [...document.querySelectorAll("body *")]
        .filter((e) => !e.closest(".page") && e.getClientRects().length > 0 &&
                       (e.getBoundingClientRect().right > width + 0.5 ||
                        (e.tagName !== "INPUT" &&
                         e.getBoundingClientRect().left + e.scrollWidth > width + 0.5)))
        .map((e) => e.id || e.tagName.toLowerCase()), width);
}

// Tab through every control, and give those whose focus ring is thinner
// than 2 px or has less than 3:1 contrast with what is behind it.
async function faintFocus(page) {
    await page.evaluate(() => document.activeElement.blur());
    const faint = [];
    const seen = new Set();
    for (let k = 0; k < 40; ++k) {
        await page.keyboard.press("Tab");
        const ring = await page.evaluate(() => {
            const e = document.activeElement;
            if (e === document.body)
                return null;
            const at = [...document.querySelectorAll("*")].indexOf(e);
            const rgb = (text) => (text.match(/[\d.]+/g) || []).map(Number);
            const light = (c) => {
                const [r, g, b] = c.slice(0, 3).map((v) => {
                    v /= 255;
                    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
                });
                return 0.2126 * r + 0.7152 * g + 0.0722 * b;
            };
            let behind = [255, 255, 255];
            for (let up = e.parentElement; up; up = up.parentElement) {
                const c = rgb(getComputedStyle(up).backgroundColor);
                if (c.length === 3 || (c.length === 4 && c[3] > 0)) {
                    behind = c;
                    break;
                }
            }
            const style = getComputedStyle(e);
            const [a, b] = [light(rgb(style.outlineColor)), light(behind)];
            return {
                at,
                who: e.id || e.getAttribute("aria-label") || e.tagName.toLowerCase(),
                width: style.outlineStyle === "none" ? 0 : parseFloat(style.outlineWidth),
                contrast: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05),
            };
        });
        if (ring === null || seen.has(ring.at))
            break;
        seen.add(ring.at);
        if (ring.width < 2 || ring.contrast < 3)
            faint.push(ring.who + " (" + ring.width + " px, " + ring.contrast.toFixed(1) + ":1)");
    }
    return faint;
}

// The controls smaller than 24 by 24 CSS px.
async function smallTargets(page) {
    return page.evaluate(() => [...document.querySelectorAll("input, select, button, summary, [tabindex]")]
        .filter((e) => {
            const r = e.getBoundingClientRect();
            return r.width < 24 || r.height < 24;
        })
        .map((e) => {
            const r = e.getBoundingClientRect();
            return (e.id || e.tagName.toLowerCase()) + " " + r.width.toFixed(0) + "x" + r.height.toFixed(0);
        }));
}

// The checks of the page beyond the cases: empty (its menus among them),
// after an error, on a phone, from the keyboard, a file changed, scripts
// injected, a reader's own text spacing; and where the DevTools protocol
// serves, the dark scheme, a run pending, a file dropped, and the pictures
// for the README.
async function aroundTheCases(page, downloads) {
    const pictured = plan.cases.find((c) => c.pictured);
    const failed = plan.cases.find((c) => c.status !== 0 && c.message !== "");

    await check("the empty page", async () => {
        await open(page);
        const unlabelled = await page.evaluate(() => [...document.querySelectorAll("input, select, button")]
            .filter((e) => !(e.labels && e.labels.length > 0) && e.textContent.trim() === "")
            .map((e) => e.id));
        if (unlabelled.length > 0)
            fail("controls without a label: " + unlabelled.join(" "));
        if (!(await page.$eval("#result", (e) => e.closest("[role=status], [aria-live=polite]") !== null)))
            fail("the result is not announced");
        for (const menu of MENUS) {
            const offered = await page.$eval("#" + menu.id, (e) => ({
                label: e.labels.length > 0 ? e.labels[0].textContent : "",
                options: [...e.options].map((o) => [o.value, o.textContent]),
                chosen: e.value,
            }));
            if (offered.label !== menu.label)
                fail("the menu " + menu.id + " is labelled '" + offered.label + "', not '" + menu.label + "'");
            if (JSON.stringify(offered.options) !== JSON.stringify(menu.options))
                fail("the menu " + menu.id + " offers " + JSON.stringify(offered.options) + ", not " +
                     JSON.stringify(menu.options));
            if (offered.chosen !== menu.options[0][0])
                fail("the menu " + menu.id + " starts at '" + offered.chosen + "'");
        }
        await accessible(page, "the page empty");
        const printed = await printedText(page);
        if (!/^There is no report to print\b[^\n]*$/.test(printed))
            fail("printed with no report: '" + printed + "'");
    });

    await check("a report shown", async () => {
        await open(page);
        const got = await choose(page, pictured.file, pictured);
        if (BROWSERS[BROWSER].devtools) {
            const names = [];
            const walk = (node) => {
                if (/^Page \d+ of \d+$/.test(node.name || ""))
                    names.push(node.role + " " + node.name);
                (node.children || []).forEach(walk);
            };
            walk(await page.accessibility.snapshot());
            const want = [...Array(got.sheets).keys()].map((k) => "region Page " + (k + 1) + " of " + got.sheets);
            if (names.join(", ") !== want.join(", "))
                fail("the accessibility tree has '" + names.join(", ") + "' for its pages, not '" +
                     want.join(", ") + "'");
        }
        await accessible(page, "a report shown");
        const small = await smallTargets(page);
        if (small.length > 0)
            fail("targets under 24x24 px: " + small.join(", "));
        const faint = await faintFocus(page);
        if (faint.length > 0)
            fail("faint focus rings: " + faint.join(", "));
    });

    await check("after an error", async () => {
        await open(page);
        await choose(page, failed.file, failed);
        await accessible(page, "after '" + failed.message + "'");
        const printed = await printedText(page);
        if (printed !== "There is no report to print: " + failed.message)
            fail("printed after '" + failed.message + "': '" + printed + "'");
    });

    // On a phone, and in a window as narrow as 320 CSS px (1280 px at 400%).
    for (const width of [375, 320])
        await check("at " + width + " px", async () => {
            await open(page, { ...PHONE, width });
            await choose(page, pictured.file, pictured);
            await page.$eval("details", (e) => { e.open = true; });
            const past = await pastTheEdge(page, width);
            const wide = await page.evaluate((width) => document.documentElement.scrollWidth - width, width);
            if (past.length > 0 || wide > 0)
                fail("at " + width + " px the page is " + wide + " px too wide: " + past.join(" "));
            if (width === 375) {
                await accessible(page, "at 375 px");
                const small = await smallTargets(page);
                if (small.length > 0)
                    fail("targets under 24x24 px at 375 px: " + small.join(", "));
            }
            await page.$eval("details", (e) => { e.open = false; });
            await bothEndsReached(page, width);
        });

    // A file changed or removed after it was chosen, then chosen again.
    // Chromium will not read a file changed since it was chosen; Firefox
    // reads it as it is now, and the page shows that.
    for (const [how, change] of [["changed", (file) => {
                                      fs.appendFileSync(file, "\0");
                                      fs.utimesSync(file, new Date(), new Date(Date.now() + 60000));
                                  }],
                                 ["removed", (file) => fs.unlinkSync(file)]])
        await check("a file " + how, async () => {
            await open(page);
            const file = path.join(plan.folder, how + ".jot");
            fs.copyFileSync(caseOf("sample.jot", "").file, file);
            await choose(page, file, {});
            change(file);
            await page.select("#kind", "L");
            await answered(page);
            const got = await shown(page);
            if (how === "changed" && !BROWSERS[BROWSER].devtools) {
                const now = caseOf("sample.jot", "L").text.replace("SAMPLE.JOT", "CHANGED.JOT");
                if (got.text !== now || got.result !== summary(file, "L", got.sheets))
                    fail("a file changed since it was chosen, read as it is now: '" + got.result + "'");
            } else if (got.sheets !== 0 || got.result !== how + ".jot cannot be read" ||
                       !/choose it again/.test(got.hint)) {
                fail("a file " + how + " since it was chosen: '" + got.result + "' '" + got.hint + "'");
            }
            fs.copyFileSync(caseOf("sample.jot", "").file, file);
            const again = await choose(page, file, { kind: "L" });
            if (again.sheets === 0 || again.result !== summary(file, "L", again.sheets))
                fail("a file " + how + ", chosen again, shows '" + again.result + "'");
        });

    // Scripts put into the page at run time, inline and from a blob:, never run.
    await check("scripts injected", async () => {
        await open(page);
        await choose(page, pictured.file, pictured);
        const before = await page.evaluate(() => window.blocked.slice());
        if (before.length > 0)
            fail("the page's own work was blocked: " + before.join(" "));
        injecting = true;
        await page.evaluate(() => {
            window.injected = [];
            const inline = document.createElement("script");
            inline.textContent = "window.injected.push('inline');";
            document.body.append(inline);
            const blob = document.createElement("script");
            blob.src = URL.createObjectURL(new Blob(["window.injected.push('blob');"],
                                                    { type: "text/javascript" }));
            document.body.append(blob);
        });
        await page.waitForFunction(() => window.blocked.length + window.injected.length >= 2,
                                   { timeout: 5000 }).catch(() => {});
        for (const ran of await page.evaluate(() => window.injected))
            fail("a script injected " + ran + " ran");
        injecting = false;
    });

    // With a reader's own text spacing each sheet grows to hold its text:
    // none of it is cut off, in a window as wide as a desktop's, and both
    // ends of a line are reached from the keyboard on a phone; shown for
    // the report of the longest lines.
    const longest = (c) => Math.max(...c.text.split("\n").map((line) => line.trimEnd().length));
    const widest = plan.cases.filter((c) => c.status === 0)
        .reduce((wide, c) => (longest(c) > longest(wide) ? c : wide));
    for (const viewport of [DESKTOP, PHONE])
        await check("with text spacing at " + viewport.width + " px", async () => {
            await open(page, viewport);
            await choose(page, widest.file, widest);
            await page.addStyleTag({ content: TEXT_SPACING });
            const cut = await page.$$eval(".page > .sheet", (all) => all
                .filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
                .map((e) => e.parentElement.getAttribute("aria-label") + " (" + e.scrollWidth + " by " +
                            e.scrollHeight + " px of text in " + e.clientWidth + " by " + e.clientHeight + ")"));
            if (cut.length > 0)
                fail("with text spacing the text is cut off: " + cut.join(", "));
            if (viewport === PHONE)
                await bothEndsReached(page, viewport.width, "with text spacing ");
        });

    if (!BROWSERS[BROWSER].devtools)
        return; // the checks below ask the DevTools protocol for what they emulate

    await check("the dark scheme", async () => {
        await open(page, DESKTOP, "dark");
        await choose(page, pictured.file, pictured);
        const colours = await page.evaluate(() => ({
            page: getComputedStyle(document.body).backgroundColor,
            sheet: getComputedStyle(document.querySelector(".page > .sheet")).backgroundColor,
            ink: getComputedStyle(document.querySelector(".page > .sheet")).color,
        }));
        const dark = (colour) => (colour.match(/\d+/g) || []).slice(0, 3).every((v) => Number(v) < 80);
        if (!dark(colours.page))
            fail("in the dark scheme the page is " + colours.page);
        if (colours.sheet !== "rgb(255, 255, 255)" || colours.ink !== "rgb(0, 0, 0)")
            fail("in the dark scheme a sheet is " + colours.ink + " on " + colours.sheet);
        await accessible(page, "in the dark scheme");
        const faint = await faintFocus(page);
        if (faint.length > 0)
            fail("faint focus rings in the dark scheme: " + faint.join(", "));
    });

    // Print and the Saves wait while a run is pending, then give the report it shows.
    await check("a run pending", async () => {
        await open(page);
        const every = caseOf("sample.jot", "");
        const only = caseOf("sample.jot", "L");
        await choose(page, every.file, every);
        const [usable, marked] = await page.evaluate((ids) => {
            const kind = document.getElementById("kind");
            kind.value = "L";
            kind.dispatchEvent(new Event("change"));
            return [ids.filter((id) => !document.getElementById(id).disabled),
                    document.body.classList.contains("pending")];
        }, BUTTONS);
        if (usable.length > 0)
            fail("while a run is pending these can be pressed: " + usable.join(" "));
        if (!marked)
            fail("while a run is pending the page is not marked so");
        await answered(page);
        // The browser's own printing, while a run is pending, prints a line
        // that says so, not the report shown before.
        await page.emulateMediaType("print");
        const printed = await page.evaluate(() => {
            document.body.classList.add("pending");
            const seen = (id) => getComputedStyle(document.getElementById(id)).display !== "none";
            const got = { sheets: seen("sheets"), waiting: seen("waiting") };
            document.body.classList.remove("pending");
            return got;
        });
        await page.emulateMediaType(null);
        if (printed.sheets || !printed.waiting)
            fail("printed while a run is pending: the sheets " + (printed.sheets ? "" : "not ") +
                 "shown, the line that says so " + (printed.waiting ? "" : "not ") + "shown");
        const bytes = await saved(page, downloads, "#save-raw");
        if (bytes === null || Buffer.compare(bytes, Buffer.from(only.report, "base64")) !== 0)
            fail("Save report after a change of kind differs from -o FILE of kind L");
    });

    // A file dropped outside the file box, on the page's heading; then a folder.
    await check("a drop on the page", async () => {
        await open(page);
        const before = caseOf("sample.jot", "");
        const dropped = pictured;
        await choose(page, before.file, before);
        const { x, y } = await page.$eval("h1", (e) => {
            const r = e.getBoundingClientRect();
            return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        });
        await dropOn(page, downloads.session, x, y, [dropped.file]);
        // The browser opens a dropped file in the page's place unless the drop is cancelled.
        const kept = await page.$eval("h1", (e) => !e.dispatchEvent(new DragEvent("drop", {
            bubbles: true, cancelable: true, dataTransfer: new DataTransfer() })));
        if (page.url() !== pageUrl || !kept)
            fail("a drop on the page is not kept from opening the file in its place");
        const got = await shown(page);
        const box = await page.evaluate(() => ({
            input: (document.getElementById("file").files[0] || {}).name,
            beside: (document.getElementById("shown") || { textContent: "" }).textContent
                .replace(/[\u2068\u2069]/g, ""),
        }));
        const name = path.basename(dropped.file);
        if (got.text !== dropped.text || !got.result.startsWith(summary(dropped.file, "", got.sheets)))
            fail("a drop on the page shows '" + got.result + "'");
        if (box.input !== name || !box.beside.includes(name))
            fail("after a drop the file box names '" + box.input + "', beside it '" + box.beside + "'");
        const folder = path.join(plan.folder, "notes");
        fs.mkdirSync(folder);
        await dropOn(page, downloads.session, x, y, [folder]);
        const after = await shown(page);
        if (after.sheets !== 0 || after.result !== "notes is a folder")
            fail("a folder dropped on the page: '" + after.result + "'");
    });

    // The pictures for the README: on a phone and in a desktop window.
    await check("the pictures", async () => {
        for (const [viewport, picture] of [[PHONE, plan.pictures.phone], [DESKTOP, plan.pictures.desktop]]) {
            await open(page, viewport);
            await choose(page, pictured.file, pictured);
            await page.screenshot({ path: picture, fullPage: false });
        }
    });
}

// Whether scripts are being put into the page, whose blocking Firefox
// reports as an error of the page.
let injecting = false;

// A page in a new browser of the kind the plan names, that saves into a
// folder of its own and, in Firefox, prints on a paper to a file of its
// own (page.printsTo), where only the page itself, its own blob: worker
// and data: may be fetched (every request is kept in requests), what the
// page throws is a failure, and what the Content-Security-Policy blocks is
// kept from the page's first moment on (window.blocked).
async function launched(paper, requests) {
    const folder = fs.mkdtempSync(path.join(plan.folder, BROWSER + "-"));
    const downloads = path.join(folder, "downloads");
    fs.mkdirSync(downloads);
    const printsTo = path.join(folder, "printed.pdf");
    const browser = await BROWSERS[BROWSER].launch(path.join(folder, "profile"), downloads, paper, printsTo);
    const page = await browser.newPage();
    page.printsTo = printsTo;
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        const url = request.url();
        requests.push(url);
        if (url === pageUrl || url.startsWith("blob:") || url.startsWith("data:"))
            request.continue();
        else
            request.abort();
    });
    page.on("pageerror", (error) => {
        if (!(injecting && /Content-Security-Policy/.test(error.message)))
            fail("the page threw: " + error.message);
    });
    await page.evaluateOnNewDocument(() => {
        window.blocked = [];
        document.addEventListener("securitypolicyviolation",
                                  (event) => window.blocked.push(event.violatedDirective));
    });
    return { browser, page, downloads: await downloadsOf(page, downloads) };
}

// Run body with a page that prints on a paper: the page given, where its
// browser prints there (Chromium on any paper, Firefox on the paper it was
// launched with), or one of a browser launched for the paper, closed after.
async function onPaper(main, paper, requests, body) {
    if (BROWSERS[BROWSER].devtools || paper === PAPERS[0])
        return body(main);
    const { browser, page } = await launched(paper, requests);
    try {
        await body(page);
    } finally {
        await browser.close();
    }
}

(async () => {
    const requests = [];
    const { browser, page, downloads } = await launched(PAPERS[0], requests);

    // Every case as the command line made it.
    await check("the cases", async () => {
        await open(page);
        for (const c of plan.cases) {
            const name = path.basename(c.file) + " kind '" + c.kind + "' code page " + c.codePage;
            const got = await choose(page, c.file, c);
            if (c.bench) {
                // Only timed: the same file again needs another choice to be seen.
                console.log("shown in " + got.time.toFixed(1) + " ms");
                await choose(page, c.file, { kind: c.kind === "L" ? "" : "L" });
                continue;
            }
            if (c.status === 0) {
                const sheets = sheetLines(c.text);
                // A soft hyphen, which a browser would draw as nothing, is drawn as a hyphen.
                if (got.text !== c.text.replace(/\u00AD/g, "-"))
                    fail(name + ": the sheets differ from -T utf8");
                if (!got.result.startsWith(summary(c.file, c.kind, sheets.length, c.codePage)))
                    fail(name + ": the status says '" + got.result + "', not '" +
                         summary(c.file, c.kind, sheets.length, c.codePage) + "'");
                for (const warning of c.warnings.split("\n").filter((line) => line !== ""))
                    if (!got.result.includes(warning.replace(/^jotprint: /, "")))
                        fail(name + ": the warning '" + warning + "' is missing: " + got.result);
            } else {
                if (got.sheets !== 0 || got.result !== c.message)
                    fail(name + ": said '" + got.result + "', not '" + c.message + "'");
                if (!got.hint.includes(path.basename(c.file)))
                    fail(name + ": no sentence beneath '" + got.result + "' tells what it means: '" +
                         got.hint + "'");
            }
            if (c.save) {
                // Each save: its button, what it must hold, and its name
                // (the notes' named after the note file).
                const stem = path.basename(c.file).replace(/(.)\.[^.]*$/, "$1");
                const saves = [["raw", Buffer.from(c.report, "base64"), "-o FILE", null],
                               ["utf8", Buffer.from(c.text, "utf8"), "-T utf8", null],
                               ...NOTES_SAVES.map(([device, ending]) =>
                                   [device, Buffer.from(c.notes[device], "base64"), "-T " + device, stem + ending])];
                for (const [button, bytes, made, named] of saves) {
                    const file = await savedFile(page, downloads, "#save-" + button);
                    if (file === null)
                        fail(name + ": Save " + button + " saved nothing");
                    else if (Buffer.compare(file.bytes, bytes) !== 0)
                        fail(name + ": Save " + button + " differs from " + made + ": " + file.bytes.length +
                             " bytes named " + file.name + ", not " + bytes.length);
                    else if (named !== null && file.name !== named)
                        fail(name + ": Save " + button + " names the file " + file.name + ", not " + named);
                }
            }
            if (c.timed)
                console.log("shown in " + got.time.toFixed(1) + " ms");
        }
    });

    // The page's own Print, with the browser's default settings, on each
    // paper: as -T pdf puts the sheets there.
    for (const c of plan.cases.filter((c) => c.print))
        for (const paper of PAPERS)
            await check("printed on " + paper.name, async () => {
                await onPaper(page, paper, requests, async (printing) => {
                    await open(printing);
                    await choose(printing, c.file, c);
                    const pdf = await printed(printing, paper, "button");
                    printedAsPdf(path.basename(c.file) + " kind '" + c.kind + "'", pdf, paper,
                                 sheetLines(c.text), c.pdfs[paper.name]);
                });
            });

    if (!plan.cases.every((c) => c.bench))
        await aroundTheCases(page, downloads); // the benchmark's plan has timed cases only

    // A file past 64 MiB is shown, without being read whole: each of the
    // module's two runs (the report's, and the notes' as data) reads two
    // windows at most.
    if (plan.large)
        await check("the large file", async () => {
            await open(page);
            const got = await choose(page, plan.large, {});
            const read = await page.evaluate(() => last.bytesRead);
            if (got.sheets < 1)
                fail("the large file shows no sheet: " + got.result);
            if (read > 2 * 2 * 65536)
                fail("the large file was read for " + read + " bytes");
        });

    const foreign = requests.filter((url) => url !== pageUrl && !url.startsWith("blob:") &&
                                             !url.startsWith("data:"));
    if (foreign.length > 0)
        fail("requests beyond the page: " + foreign.join(" "));
    await browser.close();
    for (const f of failures)
        console.log("FAIL " + f);
    process.exit(failures.length === 0 ? 0 : 1);
})().catch((error) => {
    console.log("FAIL " + (error.stack || error));
    process.exit(1);
});
