// Reads a Markdown file with markdown-it (from tests/web's node_modules, as
// its lock file pins it), with one of its presets, and prints its blocks as
// JSON, for read_back.py: a list of [level, text] for a heading and [0,
// text] for a paragraph, each hard break in a text as a line feed; or, when
// the file holds anything else (a block or an inline of another kind),
// {"markup": what} instead.
//
//   node markdown_it.cjs commonmark|default FILE

"use strict";

const fs = require("fs");
const path = require("path");
const markdownIt = require(path.join(__dirname, "..", "web", "node_modules", "markdown-it"));

const [preset, file] = process.argv.slice(2);
const tokens = markdownIt(preset).parse(fs.readFileSync(file, "utf8"), {});
const blocks = [];
let markup = null;
for (let k = 0; k < tokens.length && markup === null; ++k) {
    const token = tokens[k];
    if (token.type === "heading_open" || token.type === "paragraph_open") {
        const level = token.type === "heading_open" ? Number(token.tag.slice(1)) : 0;
        const inline = tokens[k + 1];
        let text = "";
        for (const child of inline.children) {
            if (child.type === "text")
                text += child.content;
            else if (child.type === "hardbreak" && level === 0)
                text += "\n";
            else
                markup = child.type + " in " + token.tag;
        }
        blocks.push([level, text]);
        k += 2; // the inline and the close
    } else {
        markup = token.type;
    }
}
process.stdout.write(JSON.stringify(markup === null ? blocks : { markup }) + "\n");
