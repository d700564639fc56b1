#!/usr/bin/env python3
"""Makes the browser version's one HTML file from its parts: the page, its
styles, its scripts, the module and the font (both in base64) and the
font's licence.

  bundle.py OUT.html WEB_SOURCE_DIR MODULE.wasm FONT.woff2 LICENCE
"""

import base64
import html
import sys
from pathlib import Path

out, source, wasm, font, licence = sys.argv[1:]
source = Path(source)
page = (source / "page.html").read_text()
parts = {
    "@STYLE@": (source / "page.css").read_text().replace(
        "@FONT@", base64.b64encode(Path(font).read_bytes()).decode()),
    "@LICENCE@": html.escape(Path(licence).read_text()),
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
Path(out).write_text(page)
