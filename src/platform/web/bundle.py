#!/usr/bin/env python3
"""Makes the browser version's one HTML file from its parts: the page, its
styles, its scripts, the module and the font (both in base64) and the
font's licence.

  bundle.py OUT.html WEB_SOURCE_DIR MODULE.wasm FONT.woff2 LICENCE CODE_PAGES.txt

CODE_PAGES.txt is what page_tables writes of the code pages, a line each
(the number, a tab, the name): the options of the page's Code page menu.

The page's Content-Security-Policy runs no script but those it names by
their SHA-256 hashes, which are taken here from the page's final text: of
every script element a browser would run (one with no type, or a
JavaScript type). The module and the worker's source sit in script
elements of other types, which are data, never run.
"""

import base64
import hashlib
import html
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


out, source, wasm, font, licence, code_pages = sys.argv[1:]
source = Path(source)
page = (source / "page.html").read_text()
parts = {
    "@STYLE@": (source / "page.css").read_text().replace(
        "@FONT@", base64.b64encode(Path(font).read_bytes()).decode()),
    "@LICENCE@": html.escape(Path(licence).read_text()),
    "@CODE_PAGES@": code_page_options(Path(code_pages).read_text()),
    "@MODULE@": base64.b64encode(Path(wasm).read_bytes()).decode(),
    "@RUN_MODULE@": (source / "run_module.js").read_text(),
    "@WORKER@": (source / "worker.js").read_text(),
    "@PAGE@": (source / "page.js").read_text(),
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
