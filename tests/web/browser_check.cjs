// The browser version in a real browser: headless Chromium (the system's,
// found on PATH or in CHROMIUM), driven by puppeteer-core. The cases come
// from the test that runs this script, with what the command line made of
// each: the page must show the same text, say the same messages, save the
// same bytes, print a page for each page of the report, and fetch nothing.
//
//   node browser_check.cjs CASES.json
//
// It prints one line for each failure, and the time the page took to show
// the largest report; its status is 0 when nothing failed.

"use strict";

const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const plan = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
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

// The page's sheets as the utf8 device's text, and what it says.
async function shown(page) {
    return page.evaluate(() => ({
        text: [...document.querySelectorAll(".sheet")].map((s) => s.textContent + "\n").join(""),
        sheets: document.querySelectorAll(".sheet").length,
        result: document.getElementById("result").textContent,
        time: window.jotprintShown - window.jotprintStarted,
    }));
}

// Choose a file and a kind, and wait for the page to show the run of both
// (a choice of what is already chosen starts no run).
async function choose(page, file, kind) {
    const input = await page.$("#file");
    await input.uploadFile(file);
    await page.select("#kind", kind);
    await page.waitForFunction(() => (window.jotprintAsked || 0) > 0 &&
                                     window.jotprintAnswered === window.jotprintAsked,
                               { timeout: 20000 });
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

// The bytes of the next download the session reports complete, or null
// when none completes within 20 seconds.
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
                done(fs.readFileSync(path.join(folder, name)));
            else if (event.state === "canceled")
                done(null);
        };
        const timer = setTimeout(() => done(null), 20000);
        session.on("Browser.downloadWillBegin", begin);
        session.on("Browser.downloadProgress", progress);
    });
}

(async () => {
    const profile = fs.mkdtempSync(path.join(plan.folder, "profile-"));
    const args = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
    if (process.getuid && process.getuid() === 0)
        args.push("--no-sandbox"); // Chromium will not start as root without it
    const browser = await puppeteer.launch({ executablePath: chromium(), args, headless: true });
    const page = await browser.newPage();
    const pageUrl = "file://" + plan.page;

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
    await page.goto(pageUrl);

    // Labels and the live region, for keyboard and screen reader users.
    const unlabelled = await page.evaluate(() => [...document.querySelectorAll("input, select, button")]
        .filter((e) => !(e.labels && e.labels.length > 0) && e.textContent.trim() === "")
        .map((e) => e.id));
    if (unlabelled.length > 0)
        fail("controls without a label: " + unlabelled.join(" "));
    if (await page.$eval("#result", (e) => e.getAttribute("aria-live")) !== "polite")
        fail("the result is not announced");

    const downloads = fs.mkdtempSync(path.join(plan.folder, "downloads-"));
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior",
                       { behavior: "allow", downloadPath: downloads, eventsEnabled: true });

    for (const c of plan.cases) {
        const name = path.basename(c.file) + " kind '" + c.kind + "'";
        const got = await choose(page, c.file, c.kind);
        if (c.bench) {
            // Only timed: the same file again needs another choice to be seen.
            console.log("shown in " + got.time.toFixed(1) + " ms");
            await choose(page, c.file, c.kind === "L" ? "" : "L");
            continue;
        }
        if (c.status === 0) {
            if (got.text !== c.text)
                fail(name + ": the sheets differ from -T utf8");
            if (c.leftOut > 0 && !got.result.includes(" left out: the table holds 51"))
                fail(name + ": the left-out line is missing: " + got.result);
        } else if (got.sheets !== 0 || got.result !== c.message) {
            fail(name + ": said '" + got.result + "', not '" + c.message + "'");
        }
        if (c.save) {
            await paceDownloads();
            let saved = nextDownload(session, downloads);
            await press(page, "#save-report");
            const bytes = await saved;
            if (bytes === null || Buffer.compare(bytes, Buffer.from(c.report, "base64")) !== 0)
                fail(name + ": Save report differs from -o FILE" +
                     (bytes === null ? " (none came)" : ""));
            await paceDownloads();
            saved = nextDownload(session, downloads);
            await press(page, "#save-text");
            const text = await saved;
            if (text === null || text.toString("utf8") !== c.text)
                fail(name + ": Save text differs from -T utf8" + (text === null ? " (none came)" : ""));
        }
        if (c.print) {
            for (const format of ["letter", "a4"]) {
                const pdf = path.join(plan.folder, "printed-" + format + ".pdf");
                await page.pdf({ path: pdf, format });
                const info = execFileSync("pdfinfo", [pdf]).toString();
                const pages = Number(/Pages:\s+(\d+)/.exec(info)[1]);
                if (pages !== got.sheets)
                    fail(name + ": printed on " + format + " as " + pages + " pages, not " + got.sheets);
            }
        }
        if (c.screenshot) {
            await page.setViewport({ width: 900, height: 1100 });
            await page.screenshot({ path: c.screenshot, fullPage: false });
        }
        if (c.timed)
            console.log("shown in " + got.time.toFixed(1) + " ms");
    }

    // A file past 64 MiB is shown, without being read whole.
    if (plan.large) {
        const got = await choose(page, plan.large, "");
        const read = await page.evaluate(() => last.bytesRead);
        if (got.sheets < 1)
            fail("the large file shows no sheet: " + got.result);
        if (read > 2 * 65536)
            fail("the large file was read for " + read + " bytes");
    }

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
