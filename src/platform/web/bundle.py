#!/usr/bin/env python3
"""Makes the browser version's one HTML file from its parts: the page, its
styles, its scripts, the module and the font (both in base64) and the
font's licence.

  bundle.py OUT.html WEB_SOURCE_DIR MODULE.wasm FONT.woff2 LICENCE CODE_PAGES.txt
            MESSAGES.txt SAVES.txt KINDS.txt SHEET.txt

The .txt files are what page_tables writes: the code pages (the number,
the name), the options of the page's Code page menu; the module's
messages (the number, the key, the words), whose keys the page's meanings
go by; the devices the page saves (the name, what it shows, the ending,
the type, the button's words), its Save buttons; the kind letters, its
Show menu; and the sheet's sizes, as the style sheet's custom properties.
So the page holds no copy of the program's own.

The page's Content-Security-Policy runs no script but those it names by
their SHA-256 hashes, which are taken here from the page's final text: of
every script element a browser would run (one with no type, or a
JavaScript type). The module and the worker's source sit in script
elements of other types, which are data, never run.
"""

import base64
import hashlib
import html
import json
import re
import sys
from pathlib import Path

SCRIPT = re.compile(r"<script(\s[^>]*)?>(.*?)</script>", re.DOTALL | re.IGNORECASE)
TYPE = re.compile(r"""\stype\s*=\s*["']?([^"'\s>]*)""", re.IGNORECASE)
RUN_TYPES = {"", "module", "text/javascript", "application/javascript"}


def script_hashes(page):
    """The CSP sources of the scripts a browser runs in page."""
    hashes = []
    for found in SCRIPT.finditer(page):
        kind = TYPE.search(found.group(1) or "")
        if (kind.group(1) if kind else "").lower() in RUN_TYPES:
            digest = hashlib.sha256(found.group(2).encode()).digest()
            hashes.append("'sha256-" + base64.b64encode(digest).decode() + "'")
    return hashes


def code_page_options(listing):
    """The Code page menu's options, the first (437) chosen."""
    options = []
    for line in listing.splitlines():
        number, name = line.split("\t")
        chosen = " selected" if not options else ""
        options.append(f'<option value="{number}"{chosen}>{number} {html.escape(name)}</option>')
    return "\n      ".join(options)


def kind_options(kinds):
    """The Show menu's options: every kind, chosen, then each kind alone."""
    options = ['<option value="" selected>every kind</option>']
    options += [f'<option value="{k}">kind {k} only</option>' for k in kinds.strip()]
    return "\n      ".join(options)


def message_keys(listing):
    """The messages' keys as a JavaScript array, by their numbers."""
    keys = {}
    for line in listing.splitlines():
        number, key, _ = line.split("\t")
        keys[int(number)] = key
    return json.dumps([keys[k] for k in range(len(keys))])


def saves(listing):
    """The saves, as a JavaScript array of [name, shows, ending, type, words]."""
    return json.dumps([line.split("\t") for line in listing.splitlines()])


def save_buttons(listing):
    """The page's Save buttons, as HTML."""
    buttons = []
    for line in listing.splitlines():
        name, _, _, _, words = line.split("\t")
        buttons.append(f'<button id="save-{html.escape(name)}" type="button" disabled>'
                       f'{html.escape(words)}</button>')
    return "\n    ".join(buttons)


out, source, wasm, font, licence, code_pages, messages, saved, kinds, sheet = sys.argv[1:]
messages = Path(messages).read_text()
saved = Path(saved).read_text()
source = Path(source)
page = (source / "page.html").read_text()
parts = {
    "@STYLE@": (source / "page.css").read_text().replace(
        "@FONT@", base64.b64encode(Path(font).read_bytes()).decode()).replace(
        "@SHEET@", Path(sheet).read_text().strip()),
    "@KINDS@": kind_options(Path(kinds).read_text()),
    "@LICENCE@": html.escape(Path(licence).read_text()),
    "@CODE_PAGES@": code_page_options(Path(code_pages).read_text()),
    "@MODULE@": base64.b64encode(Path(wasm).read_bytes()).decode(),
    "@RUN_MODULE@": (source / "run_module.js").read_text(),
    "@WORKER@": (source / "worker.js").read_text(),
    "@SAVE_BUTTONS@": save_buttons(saved),
    "@MEANINGS@": (source / "meanings.js").read_text(),
    "@PAGE@": (source / "page.js").read_text(),
    "@MESSAGE_KEYS@": message_keys(messages),
    "@SAVES@": saves(saved),
}
page = page.replace("/*@STYLE@*/", "@STYLE@")
for mark, text in parts.items():
    if "</script" in text.lower() and mark != "@STYLE@":
        sys.exit(f"bundle.py: {mark} holds </script")
    page = page.replace(mark, text)
hashes = script_hashes(page)
if not hashes:
    sys.exit("bundle.py: the page has no script to run")
page = page.replace("@SCRIPT_HASHES@", " ".join(hashes), 1)
Path(out).write_text(page)
