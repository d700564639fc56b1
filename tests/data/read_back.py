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
cmark, the CommonMark reference parser, as XML. A breach of a rule is said
on standard error, and the status is 1.
"""

import base64
import csv
import io
import json
import string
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


def unescaped(line):
    """The ASCII punctuation of a line of note text that no backslash escapes
    (a backslash that ends the line is a hard break, &#32; a space)."""
    found = []
    k = 0
    line = line.replace("&#32;", " ")
    while k < len(line):
        if line[k] == "\\" and k + 1 < len(line) and line[k + 1] in string.punctuation:
            k += 2
            continue
        if line[k] in string.punctuation and not (line[k] == "\\" and k + 1 == len(line)):
            found.append(line[k])
        k += 1
    return found


def read_markdown(path, data):
    text = data.decode("utf-8")
    if controls(text, "\n"):
        fail("control characters: " + repr(controls(text, "\n")))
    # Every ASCII punctuation character of a note is escaped.
    for number, line in enumerate(text.split("\n")):
        note_text = line[2:] if line.startswith("# ") else line[3:] if line.startswith("## ") else line
        if unescaped(note_text):
            fail("line %d: unescaped %r" % (number + 1, "".join(unescaped(note_text))))
    rendered = subprocess.run(["cmark", "-t", "xml", path], check=True, capture_output=True).stdout
    space = "{http://commonmark.org/xml/1.0}"
    document = ElementTree.fromstring(rendered)

    def inline_text(block, breaks):
        pieces = []
        for node in block:
            tag = node.tag.replace(space, "")
            if tag == "text":
                pieces.append(node.text or "")
            elif tag == "linebreak" and breaks:
                pieces.append("\n")
            else:
                fail("markup in a note: " + tag + " in " + block.tag.replace(space, ""))
        return "".join(pieces)

    blocks = list(document)
    if not blocks or blocks[0].tag != space + "heading" or blocks[0].get("level") != "1":
        fail("it does not start with a level-1 heading")
    out = ["name " + b64(inline_text(blocks[0], False))]
    notes = []
    for block in blocks[1:]:
        tag = block.tag.replace(space, "")
        if tag == "heading" and block.get("level") == "2":
            notes.append([inline_text(block, False), ""])
        elif tag == "paragraph" and notes and notes[-1][1] == "":
            notes[-1][1] = inline_text(block, True)
            if notes[-1][1] == "":
                fail("an empty paragraph")
        else:
            fail("a block that is no note's: " + tag + " level " + str(block.get("level")))
    out += ["note " + b64(heading) + " " + b64(body) for heading, body in notes]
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
