#!/usr/bin/env python3
"""Reads what a data device wrote with a real reader of its format, checks
it keeps the format's rules, and prints the fields it gives back, one line
each, every text in base64 of its UTF-8:

    name NAME                        json and markdown: the name
    left_out N                       json: the notes left out (0 when unsaid)
    note KIND REFERENCE TITLE BODY   json and csv: a note's fields
    note HEADING BODY                markdown: a note's heading and its body
                                     (its hard breaks as line feeds; empty
                                     when it has no paragraph)

    read_back.py json|csv|markdown FILE

json is read by Python's json module, csv by its csv module, markdown by
cmark, the CommonMark reference parser, as XML, whose blocks every other
reader must give alike: cmark-gfm with GitHub's extensions (whose links of
e-mail addresses are taken for their text), pandoc's markdown (without its
smart typography) and commonmark readers, and markdown-it's commonmark and
default presets (tests/data/markdown_it.cjs); python-markdown must give the
same blocks, and the same text in each block but those that hold a
backslash it keeps (a hard break, which it lacks, or the escape of a mark
it gives no meaning). A breach of a rule is said on standard error, and
the status is 1.
"""

import base64
import csv
import html.parser
import io
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

NOTE_KEYS = ["kind", "reference", "title", "body"]


def fail(why):
    sys.stderr.write("read_back: " + why + "\n")
    sys.exit(1)


def b64(text):
    return base64.b64encode(text.encode("utf-8")).decode("ascii")


def controls(text, allowed):
    """The control characters in text beyond those allowed."""
    return sorted({hex(ord(c)) for c in text if (ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0) and c not in allowed})


def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        fail("an object repeats a key: " + repr(keys))
    return dict(pairs)


def strict_json(text):
    def constant(name):
        fail("not JSON: " + name)

    return json.loads(text, object_pairs_hook=unique_keys, parse_constant=constant)


def read_json(data):
    text = data.decode("utf-8")
    if controls(text, "\n"):
        fail("control characters: " + repr(controls(text, "\n")))
    top = strict_json(text)
    if not isinstance(top, dict) or set(top) - {"name", "left_out", "notes"} or "name" not in top:
        fail("the object's keys are " + repr(list(top)))
    if list(top)[-1] != "notes":
        fail("notes is not the last key")
    left_out = top.get("left_out", 0)
    if "left_out" in top and (not isinstance(left_out, int) or left_out < 1):
        fail("left_out is " + repr(left_out))
    notes = top["notes"]
    if not isinstance(notes, list) or not notes:
        fail("no notes")
    # One note a line: the opening line, a line each, the closing line.
    lines = text.split("\n")
    if len(lines) != len(notes) + 3 or lines[-1] != "" or lines[-2] != "]}":
        fail("%d notes on %d lines" % (len(notes), len(lines)))
    if strict_json(lines[0] + "]}") != dict(top, notes=[]):
        fail("the first line is not the object's opening: " + lines[0])
    out = ["name " + b64(top["name"]), "left_out %d" % left_out]
    for k, note in enumerate(notes):
        line = lines[k + 1]
        if strict_json(line[:-1] if line.endswith(",") else line) != note:
            fail("line %d is not note %d" % (k + 2, k + 1))
        if not isinstance(note, dict) or list(note) != NOTE_KEYS:
            fail("note %d has keys %r" % (k + 1, list(note)))
        if not all(isinstance(note[key], str) for key in NOTE_KEYS):
            fail("note %d has a field that is not a string" % (k + 1))
        out.append("note " + " ".join(b64(note[key]) for key in NOTE_KEYS))
    return out


def read_csv(data):
    if not data.startswith(b"\xef\xbb\xbf"):
        fail("no byte order mark")
    text = data.decode("utf-8-sig")
    if controls(text, "\r\n"):
        fail("control characters: " + repr(controls(text, "\r\n")))
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if not rows or rows[0] != NOTE_KEYS:
        fail("the header is " + repr(rows[:1]))
    # Every record ends with CR LF; a note's own line feeds stand alone.
    if not text.endswith("\r\n") or text.count("\r\n") != len(rows) or text.count("\r") != len(rows):
        fail("%d records, %d CR LF, %d CR" % (len(rows), text.count("\r\n"), text.count("\r")))
    out = []
    for k, row in enumerate(rows[1:]):
        if len(row) != 4:
            fail("record %d has %d fields" % (k + 2, len(row)))
        out.append("note " + " ".join(b64(field) for field in row))
    return out


# The Markdown readers: each gives a file's blocks as [level, text], 0 for
# a paragraph (its hard breaks as line feeds), and fails on any other
# block or inline, naming itself.
CMARK_XML = "{http://commonmark.org/xml/1.0}"
GFM_EXTENSIONS = ["autolink", "table", "strikethrough", "tagfilter", "tasklist"]
MARKDOWN_IT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "markdown_it.cjs")
# What python-markdown lets a backslash escape; before anything else it
# stays, and so does the backslash of a hard break, which it lacks.
PYTHON_MARKDOWN_ESCAPES = "\\`*_{}[]()>#+-.!"


def run(reader, command):
    done = subprocess.run(command, capture_output=True)
    if done.returncode != 0:
        fail(reader + " failed: " + done.stderr.decode("utf-8", "replace"))
    return done.stdout


def email_autolink(node):
    """The text of a link GitHub's autolinks make of an e-mail address
    (and of mailto: and xmpp: ones), which no escape keeps from being one;
    None for any other link."""
    children = list(node)
    if len(children) != 1 or children[0].tag != CMARK_XML + "text":
        return None
    text = children[0].text or ""
    destination = node.get("destination")
    if "@" in text and (destination == "mailto:" + text or
                        (destination == text and text.startswith(("mailto:", "xmpp:")))):
        return text
    return None


def cmark_blocks(reader, rendered):
    document = ElementTree.fromstring(rendered)
    blocks = []
    for block in document:
        tag = block.tag.replace(CMARK_XML, "")
        if tag not in ("heading", "paragraph"):
            fail(reader + ": a block that is no note's: " + tag)
        pieces = []
        for node in block:
            inline = node.tag.replace(CMARK_XML, "")
            linked = email_autolink(node) if inline == "link" and reader == "cmark-gfm" else None
            if inline == "text":
                pieces.append(node.text or "")
            elif inline == "linebreak" and tag == "paragraph":
                pieces.append("\n")
            elif linked is not None:
                pieces.append(linked)
            else:
                fail(reader + ": markup in a note: " + inline + " in " + tag)
        blocks.append([int(block.get("level")) if tag == "heading" else 0, "".join(pieces)])
    return blocks


def read_cmark(path):
    return cmark_blocks("cmark", run("cmark", ["cmark", "-t", "xml", path]))


def read_cmark_gfm(path):
    extensions = [word for name in GFM_EXTENSIONS for word in ("-e", name)]
    return cmark_blocks("cmark-gfm", run("cmark-gfm", ["cmark-gfm"] + extensions + ["-t", "xml", path]))


def pandoc_reader(form):
    reader = "pandoc -f " + form

    def read(path):
        document = json.loads(run(reader, ["pandoc", "-f", form, "-t", "json", path]))
        blocks = []
        for block in document["blocks"]:
            if block["t"] == "Header" and not block["c"][1][1] and not block["c"][1][2]:
                level, inlines = block["c"][0], block["c"][2]
            elif block["t"] == "Para":
                level, inlines = 0, block["c"]
            else:
                fail(reader + ": a block that is no note's: " + json.dumps(block)[:200])
            pieces = []
            for inline in inlines:
                if inline["t"] == "Str":
                    pieces.append(inline["c"])
                elif inline["t"] == "Space":
                    pieces.append(" ")
                elif inline["t"] == "LineBreak" and level == 0:
                    pieces.append("\n")
                else:
                    fail(reader + ": markup in a note: " + json.dumps(inline)[:200])
            blocks.append([level, "".join(pieces)])
        return blocks

    return reader, read


def markdown_it_reader(preset):
    reader = "markdown-it " + preset

    def read(path):
        blocks = json.loads(run(reader, ["node", MARKDOWN_IT, preset, path]))
        if isinstance(blocks, dict):
            fail(reader + ": markup in a note: " + blocks["markup"])
        return blocks

    return reader, read


class PythonMarkdownBlocks(html.parser.HTMLParser):
    """The blocks of python-markdown's HTML: headings and paragraphs of text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks = []
        self.open = None

    def handle_starttag(self, tag, attrs):
        if self.open is not None or tag not in ("h1", "h2", "p") or attrs:
            fail("python-markdown: markup in a note: " + tag)
        self.open = tag
        self.blocks.append([0 if tag == "p" else int(tag[1]), ""])

    def handle_endtag(self, tag):
        self.open = None

    def handle_data(self, data):
        if self.open is not None:
            self.blocks[-1][1] += data
        elif data.strip():
            fail("python-markdown: text outside a block: " + repr(data))


def read_python_markdown(path):
    parser = PythonMarkdownBlocks()
    parser.feed(run("python-markdown", ["markdown_py", path]).decode("utf-8"))
    parser.close()
    return parser.blocks


def python_markdown_allows(source):
    """Whether python-markdown's rules allow a block's source to read as
    CommonMark reads it: no backslash in it that python-markdown keeps."""
    k = 0
    while k < len(source):
        if source[k] == "\\":
            if k + 1 == len(source) or source[k + 1] not in PYTHON_MARKDOWN_ESCAPES:
                return False
            k += 1
        k += 1
    return True


def read_markdown(path, data):
    text = data.decode("utf-8")
    if controls(text, "\n"):
        fail("control characters: " + repr(controls(text, "\n")))
    blocks = read_cmark(path)
    for reader, read in [("cmark-gfm", read_cmark_gfm), pandoc_reader("markdown-smart"),
                         pandoc_reader("commonmark"), markdown_it_reader("commonmark"),
                         markdown_it_reader("default")]:
        theirs = read(path)
        if theirs != blocks:
            differ = next((k for k in range(min(len(theirs), len(blocks))) if theirs[k] != blocks[k]),
                          min(len(theirs), len(blocks)))
            fail("%s reads block %d as %r, cmark as %r" % (
                reader, differ + 1, theirs[differ] if differ < len(theirs) else None,
                blocks[differ] if differ < len(blocks) else None))
    # python-markdown: the same blocks, and the same text in each block its
    # rules allow (every block is one of the file's, between empty lines).
    sources = text[:-1].split("\n\n") if text.endswith("\n") else [text]
    theirs = read_python_markdown(path)
    if [level for level, _ in theirs] != [level for level, _ in blocks] or len(sources) != len(blocks):
        fail("python-markdown reads %d blocks, cmark %d, in %d parts" % (len(theirs), len(blocks), len(sources)))
    for k, source in enumerate(sources):
        if python_markdown_allows(source) and theirs[k] != blocks[k]:
            fail("python-markdown reads block %d as %r, cmark as %r" % (k + 1, theirs[k], blocks[k]))

    if not blocks or blocks[0][0] != 1:
        fail("it does not start with a level-1 heading")
    out = ["name " + b64(blocks[0][1])]
    notes = []
    for level, block_text in blocks[1:]:
        if level == 2:
            notes.append([block_text, None])
        elif level == 0 and notes and notes[-1][1] is None:
            if block_text == "":
                fail("an empty paragraph")
            notes[-1][1] = block_text
        else:
            fail("a block that is no note's: level " + str(level))
    out += ["note " + b64(heading) + " " + b64(body or "") for heading, body in notes]
    return out


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("json", "csv", "markdown"):
        fail("usage: read_back.py json|csv|markdown FILE")
    form, path = sys.argv[1:]
    with open(path, "rb") as f:
        data = f.read()
    try:
        if form == "json":
            lines = read_json(data)
        elif form == "csv":
            lines = read_csv(data)
        else:
            lines = read_markdown(path, data)
    except (ValueError, csv.Error, ElementTree.ParseError) as error:
        fail(form + " that does not read: " + str(error))
    sys.stdout.write("".join(line + "\n" for line in lines))


main()
