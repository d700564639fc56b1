// The browser version in a real browser: headless Chromium (the system's,
// found on PATH or in CHROMIUM), driven by puppeteer-core, with axe-core's
// accessibility rules. The cases come from the test that runs this script,
// with what the command line made of each: the page must show the same
// text, say the same messages, save the same bytes (the report, its text,
// and the notes as JSON, CSV and Markdown), print a page for each
// page of the report well inside the paper, and fetch nothing. Around
// them: the page on a phone, in the dark scheme and from the keyboard, a
// dropped file, a file changed after it was chosen, Print and the Saves
// while a run is pending, and scripts injected into the page.
//
//   node browser_check.cjs PLAN.json
//
// It prints one line for each failure, and the time the page took to show
// the largest report; its status is 0 when nothing failed. Each check runs
// on a page loaded anew, and one that throws is a failure of its own: the
// checks after it still run.

"use strict";

const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const plan = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const pageUrl = "file://" + plan.page;
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 375, height: 700, isMobile: true, hasTouch: true };
const NOTES_SAVES = [["json", ".json"], ["csv", ".csv"], ["markdown", ".md"]];
const BUTTONS = ["print", "save-report", "save-text", ...NOTES_SAVES.map(([device]) => "save-" + device)];
const failures = [];
const fail = (what) => failures.push(what);

// The system's Chromium: CHROMIUM, or chromium on PATH.
function chromium() {
    if (process.env.CHROMIUM)
        return process.env.CHROMIUM;
    for (const dir of (process.env.PATH || "").split(":"))
        for (const name of ["chromium", "chromium-browser"])
            if (fs.existsSync(path.join(dir, name)))
                return path.join(dir, name);
    throw new Error("no chromium on PATH (apt-get install chromium)");
}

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

// Load the page anew in a window of the size and the colour scheme given.
async function open(page, viewport = DESKTOP, scheme = "light") {
    await page.setViewport(viewport);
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
            text: [...document.querySelectorAll(".sheet")].map((s) => s.textContent + "\n").join(""),
            sheets: document.querySelectorAll(".sheet").length,
            result: said("result"),
            hint: said("hint"),
            time: window.jotprintShown - window.jotprintStarted,
        };
    });
}

// Choose a file, a kind and a code page, and wait for the page to show the
// run of all three (a choice of what is already chosen starts no run).
async function choose(page, file, kind, codePage = "437") {
    const input = await page.$("#file");
    await input.uploadFile(file);
    await page.select("#kind", kind);
    await page.select("#code-page", codePage);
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

// The next download the session reports complete, as its bytes and the
// name the page gave it, or null when none completes within 20 seconds.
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

// Save by a button, paced, and give what was saved, its bytes and its
// name (null when none came).
async function savedFile(page, downloads, button) {
    await paceDownloads();
    const file = nextDownload(downloads.session, downloads.folder);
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

// Print the report to PDF on a paper, and check that it has a page for
// each sheet, every glyph at least 14 points inside the paper (the box
// pdftotext gives reaches a little above a line), and the sheet centred:
// at full size where a quarter inch all round leaves room, scaled down
// evenly where not.
async function printedWell(page, name, sheets, format) {
    const pdf = path.join(plan.folder, "printed-" + format + ".pdf");
    await page.pdf({ path: pdf, format });
    const pages = pdfPages(pdf);
    if (pages.length !== sheets.length) {
        fail(name + ": printed on " + format + " as " + pages.length + " pages, not " + sheets.length);
        return;
    }
    pages.forEach((p, k) => {
        const where = name + ": page " + (k + 1) + " on " + format;
        const near = p.words.find((w) => w.xMin < 14 || w.yMin < 14 || w.xMax > p.width - 14 ||
                                         w.yMax > p.height - 14);
        if (near)
            fail(where + ": '" + near.text + "' is within 14 points of the paper's edge");
        const scale = Math.min(1, (p.width - 36) / 576, (p.height - 36) / 792);
        const left = (p.width - 576 * scale) / 2;
        const top = (p.height - 792 * scale) / 2;
        const line = sheets[k].findIndex((l) => l.trim() !== "");
        const column = sheets[k][line].search(/\S/);
        const x = left + column * 7.2 * scale;
        const y = top + line * 12 * scale;
        const first = p.words[0];
        if (!first || Math.abs(first.xMin - x) > 2 || Math.abs(first.yMin - y) > 3)
            fail(where + ": the sheet is not centred at " + (scale * 100).toFixed(1) + "%: line " +
                 (line + 1) + " column " + (column + 1) + " at " +
                 (first ? first.xMin.toFixed(1) + "," + first.yMin.toFixed(1) : "nowhere") +
                 ", not " + x.toFixed(1) + "," + y.toFixed(1));
    });
}

// The page printed on Letter as its text.
async function printedText(page) {
    const pdf = path.join(plan.folder, "printed-nothing.pdf");
    await page.pdf({ path: pdf, format: "letter" });
    return execFileSync("pdftotext", ["-layout", pdf, "-"]).toString().trim();
}

// Where the two ends of the longest line of the first sheet are, against
// the part of its sheet a window of the width given shows.
async function lineEnds(page, width) {
    return page.evaluate((width) => {
        const sheet = document.querySelector(".sheet");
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
// sheet, see its left edge, then scroll it sideways until the line's end shows.
async function bothEndsReached(page, width) {
    const where = "at " + width + " px";
    let onSheet = false;
    for (let k = 0; k < 40 && !onSheet; ++k) {
        await page.keyboard.press("Tab");
        onSheet = await page.evaluate(() => document.activeElement.contains(document.querySelector(".sheet")));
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
// given, by their box or their content. (A phone shrinks a page that is
// too wide to its width, so the width is the phone's, not the window's.)
async function pastTheEdge(page, width) {
    return page.evaluate((width) => [...document.querySelectorAll("body *")]
        .filter((e) => !e.closest(".page") && e.getClientRects().length > 0 &&
                       (e.getBoundingClientRect().right > width + 0.5 ||
                        e.getBoundingClientRect().left + e.scrollWidth > width + 0.5))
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

// The checks of the page beyond the cases: empty, after an error, on a
// phone, in the dark scheme, from the keyboard, with a run pending, a file
// dropped or changed, scripts injected; and the pictures for the README.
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
        const kinds = await page.$$eval("#kind option", (all) => all.map((o) => [o.value, o.textContent]));
        for (const [value, text] of kinds)
            if (text !== (value === "" ? "every kind" : "kind " + value + " only"))
                fail("the kind menu offers '" + text + "' for '" + value + "'");
        const codePages = await page.$$eval("#code-page option",
                                            (all) => all.map((o) => [o.value, o.textContent, o.selected]));
        const offered = plan.codePages.map(([number, name], k) => [number, number + " " + name, k === 0]);
        if (JSON.stringify(codePages) !== JSON.stringify(offered))
            fail("the code page menu offers " + JSON.stringify(codePages) + ", not " +
                 JSON.stringify(offered));
        await accessible(page, "the page empty");
        const printed = await printedText(page);
        if (!/^There is no report to print\b[^\n]*$/.test(printed))
            fail("printed with no report: '" + printed + "'");
    });

    await check("a report shown", async () => {
        await open(page);
        const got = await choose(page, pictured.file, pictured.kind);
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
        await choose(page, failed.file, failed.kind);
        await accessible(page, "after '" + failed.message + "'");
        const printed = await printedText(page);
        if (printed !== "There is no report to print: " + failed.message)
            fail("printed after '" + failed.message + "': '" + printed + "'");
    });

    // On a phone, and in a window as narrow as 320 CSS px (1280 px at 400%).
    for (const width of [375, 320])
        await check("at " + width + " px", async () => {
            await open(page, { ...PHONE, width });
            await choose(page, pictured.file, pictured.kind);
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

    await check("the dark scheme", async () => {
        await open(page, DESKTOP, "dark");
        await choose(page, pictured.file, pictured.kind);
        const colours = await page.evaluate(() => ({
            page: getComputedStyle(document.body).backgroundColor,
            sheet: getComputedStyle(document.querySelector(".sheet")).backgroundColor,
            ink: getComputedStyle(document.querySelector(".sheet")).color,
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
        await choose(page, every.file, "");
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
        const bytes = await saved(page, downloads, "#save-report");
        if (bytes === null || Buffer.compare(bytes, Buffer.from(only.report, "base64")) !== 0)
            fail("Save report after a change of kind differs from -o FILE of kind L");
    });

    // A file dropped outside the file box, on the page's heading; then a folder.
    await check("a drop on the page", async () => {
        await open(page);
        const before = caseOf("sample.jot", "");
        const dropped = pictured;
        await choose(page, before.file, "");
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

    // A file changed or removed after it was chosen, then chosen again.
    for (const [how, change] of [["changed", (file) => {
                                      fs.appendFileSync(file, "\0");
                                      fs.utimesSync(file, new Date(), new Date(Date.now() + 60000));
                                  }],
                                 ["removed", (file) => fs.unlinkSync(file)]])
        await check("a file " + how, async () => {
            await open(page);
            const file = path.join(plan.folder, how + ".jot");
            fs.copyFileSync(caseOf("sample.jot", "").file, file);
            await choose(page, file, "");
            change(file);
            await page.select("#kind", "L");
            await answered(page);
            const got = await shown(page);
            if (got.sheets !== 0 || got.result !== how + ".jot cannot be read" ||
                !/choose it again/.test(got.hint))
                fail("a file " + how + " since it was chosen: '" + got.result + "' '" + got.hint + "'");
            fs.copyFileSync(caseOf("sample.jot", "").file, file);
            const again = await choose(page, file, "L");
            if (again.sheets === 0 || again.result !== summary(file, "L", again.sheets))
                fail("a file " + how + ", chosen again, shows '" + again.result + "'");
        });

    // Scripts put into the page at run time, inline and from a blob:, never run.
    await check("scripts injected", async () => {
        await open(page);
        await choose(page, pictured.file, pictured.kind);
        const before = await page.evaluate(() => window.blocked.slice());
        if (before.length > 0)
            fail("the page's own work was blocked: " + before.join(" "));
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
    });

    // The pictures for the README: on a phone and in a desktop window.
    await check("the pictures", async () => {
        for (const [viewport, picture] of [[PHONE, plan.pictures.phone], [DESKTOP, plan.pictures.desktop]]) {
            await open(page, viewport);
            await choose(page, pictured.file, pictured.kind);
            await page.screenshot({ path: picture, fullPage: false });
        }
    });
}

(async () => {
    const profile = fs.mkdtempSync(path.join(plan.folder, "profile-"));
    const args = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--disable-smooth-scrolling",
                  "--user-data-dir=" + profile];
    if (process.getuid && process.getuid() === 0)
        args.push("--no-sandbox"); // Chromium will not start as root without it
    const browser = await puppeteer.launch({ executablePath: chromium(), args, headless: true });
    const page = await browser.newPage();

    // Every request the page makes: only the page itself, and its own blob: worker, may be.
    const requests = [];
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        const url = request.url();
        requests.push(url);
        if (url === pageUrl || url.startsWith("blob:") || url.startsWith("data:"))
            request.continue();
        else
            request.abort();
    });
    page.on("pageerror", (error) => fail("the page threw: " + error.message));
    // What the Content-Security-Policy blocks, from the page's first moment on.
    await page.evaluateOnNewDocument(() => {
        window.blocked = [];
        document.addEventListener("securitypolicyviolation",
                                  (event) => window.blocked.push(event.violatedDirective));
    });

    const downloads = { folder: fs.mkdtempSync(path.join(plan.folder, "downloads-")),
                        session: await page.createCDPSession() };
    await downloads.session.send("Browser.setDownloadBehavior",
                                 { behavior: "allow", downloadPath: downloads.folder,
                                   eventsEnabled: true });
    // Every case as the command line made it.
    await check("the cases", async () => {
        await open(page);
        for (const c of plan.cases) {
            const name = path.basename(c.file) + " kind '" + c.kind + "' code page " + c.codePage;
            const got = await choose(page, c.file, c.kind, c.codePage);
            if (c.bench) {
                // Only timed: the same file again needs another choice to be seen.
                console.log("shown in " + got.time.toFixed(1) + " ms");
                await choose(page, c.file, c.kind === "L" ? "" : "L");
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
                if (c.print)
                    for (const format of ["letter", "a4", "legal"])
                        await printedWell(page, name, sheets, format);
            } else {
                if (got.sheets !== 0 || got.result !== c.message)
                    fail(name + ": said '" + got.result + "', not '" + c.message + "'");
                if (!got.hint.includes(path.basename(c.file)))
                    fail(name + ": no sentence beneath '" + got.result + "' tells what it means: '" +
                         got.hint + "'");
            }
            if (c.save) {
                const bytes = await saved(page, downloads, "#save-report");
                if (bytes === null || Buffer.compare(bytes, Buffer.from(c.report, "base64")) !== 0)
                    fail(name + ": Save report differs from -o FILE" +
                         (bytes === null ? " (none came)" : ""));
                const text = await saved(page, downloads, "#save-text");
                if (text === null || text.toString("utf8") !== c.text)
                    fail(name + ": Save text differs from -T utf8" + (text === null ? " (none came)" : ""));
                const stem = path.basename(c.file).replace(/(.)\.[^.]*$/, "$1");
                for (const [device, ending] of NOTES_SAVES) {
                    const file = await savedFile(page, downloads, "#save-" + device);
                    if (file === null || Buffer.compare(file.bytes, Buffer.from(c.notes[device], "base64")) !== 0)
                        fail(name + ": Save " + device + " differs from -T " + device +
                             (file === null ? " (none came)" : ""));
                    else if (file.name !== stem + ending)
                        fail(name + ": Save " + device + " names the file " + file.name + ", not " +
                             stem + ending);
                }
            }
            if (c.timed)
                console.log("shown in " + got.time.toFixed(1) + " ms");
        }
    });

    if (!plan.cases.every((c) => c.bench))
        await aroundTheCases(page, downloads); // the benchmark's plan has timed cases only

    // A file past 64 MiB is shown, without being read whole: each of the
    // module's two runs (the report's, and the notes' as data) reads two
    // windows at most.
    if (plan.large)
        await check("the large file", async () => {
            await open(page);
            const got = await choose(page, plan.large, "");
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
