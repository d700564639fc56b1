// The page's meanings against the program's messages: every message the
// module can say (as page_tables lists them) has a sentence in the page on
// what it means, naming the file; none is kept for a message there is no
// more; and each warning the module counts has its sentence, with the
// module's own figures in it.
//
//   node meanings_check.cjs MESSAGES.txt
//
// It prints one line for each failure; its status is 0 when nothing failed.

"use strict";

const fs = require("fs");
const path = require("path");
const { MESSAGE_MEANINGS, warningMeanings } =
    require(path.join(__dirname, "../../src/platform/web/meanings.js"));

const failures = [];
const keys = fs.readFileSync(process.argv[2], "utf8").split("\n").filter((line) => line !== "")
    .map((line) => line.split("\t")[1]);
for (const key of keys.filter((key) => key !== "none")) {
    const meaning = MESSAGE_MEANINGS[key];
    const said = typeof meaning === "function" ? meaning("NAME.JOT", "L") : "";
    if (typeof said !== "string" || said === "")
        failures.push("the message " + key + " has no meaning in the page");
}
for (const key of Object.keys(MESSAGE_MEANINGS))
    if (!keys.includes(key) || key === "none")
        failures.push("the page has a meaning for " + key + ", which the program never says");
const none = warningMeanings({ leftOut: 0, readsPastEnd: 0, tableNotes: 7 });
const both = warningMeanings({ leftOut: 2, readsPastEnd: 3, tableNotes: 7 });
if (none.length !== 0)
    failures.push("a run without warnings has meanings: " + none.join(" "));
if (both.length !== 2 || !both[0].includes(" 7 notes"))
    failures.push("the warnings' meanings are not the notes left out's and the cut file's, " +
                  "with the table's size: " + both.join(" "));
for (const failure of failures)
    console.log("FAIL " + failure);
process.exitCode = failures.length > 0 ? 1 : 0;
