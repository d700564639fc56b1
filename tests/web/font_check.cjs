// The font the page carries, against the font it was cut from: every glyph
// the paper shows (the list page_tables glyphs writes) is in its character map,
// its name table holds the font's copyright and licence as the font has
// them, and it has no hinting (the page's text is scaled) and no layout
// tables (each glyph stands in a cell of its own). The page's font is the
// WOFF2 in its style sheet: a header, a table directory, and the tables in
// one Brotli stream, read here with Node's zlib.
//
//   node font_check.cjs PAGE.html GLYPHS.txt FONT.ttf
//
// It prints one line for each failure; its status is 0 when nothing failed.

"use strict";

const fs = require("fs");
const zlib = require("zlib");

const [pagePath, glyphsPath, fontPath] = process.argv.slice(2);
const failures = [];
const fail = (what) => failures.push(what);

// The tags of WOFF2's table directory, by their index.
const KNOWN_TAGS = ("cmap head hhea hmtx maxp name OS/2 post cvt  fpgm glyf loca prep CFF  VORG EBDT " +
    "EBLC gasp hdmx kern LTSH PCLT VDMX vhea vmtx BASE GDEF GPOS GSUB EBSC JSTF MATH CBDT CBLC COLR " +
    "CPAL SVG  sbix acnt avar bdat bloc bsln cvar fdsc feat fmtx fvar gvar hsty just lcar mort morx " +
    "opbd prop trak Zapf Silf Glat Gloc Feat Sill").match(/.{4}\s?/g).map((t) => t.slice(0, 4));

// The tables of a WOFF2 file, by tag (glyf and loca as WOFF2 transforms them).
function woff2Tables(bytes) {
    if (bytes.toString("latin1", 0, 4) !== "wOF2")
        throw new Error("the page's font is not WOFF2");
    const count = bytes.readUInt16BE(12);
    const compressed = bytes.readUInt32BE(20);
    let at = 48;
    const base128 = () => {
        let value = 0;
        for (let i = 0; i < 5; ++i) {
            const byte = bytes[at++];
            value = value * 128 + (byte & 0x7f);
            if (!(byte & 0x80))
                return value;
        }
        throw new Error("a bad length in the font's table directory");
    };
    const entries = [];
    for (let i = 0; i < count; ++i) {
        const flags = bytes[at++];
        const tag = (flags & 0x3f) === 0x3f ? bytes.toString("latin1", at, (at += 4)) : KNOWN_TAGS[flags & 0x3f];
        const version = flags >> 6;
        const length = base128();
        const transformed = tag === "glyf" || tag === "loca" ? version === 0 : version !== 0;
        entries.push({ tag, length: transformed ? base128() : length });
    }
    const data = zlib.brotliDecompressSync(bytes.subarray(at, at + compressed));
    const tables = {};
    let offset = 0;
    for (const { tag, length } of entries) {
        tables[tag] = data.subarray(offset, offset + length);
        offset += length;
    }
    return tables;
}

// The tables of a TrueType file, by tag.
function sfntTables(bytes) {
    const tables = {};
    for (let i = 0, count = bytes.readUInt16BE(4); i < count; ++i) {
        const entry = 12 + 16 * i;
        const offset = bytes.readUInt32BE(entry + 8);
        tables[bytes.toString("latin1", entry, entry + 4)] = bytes.subarray(offset, offset + bytes.readUInt32BE(entry + 12));
    }
    return tables;
}

// The code points a cmap table maps to a glyph, from its Windows subtables
// (format 4 for the BMP, format 12 for all of Unicode).
function mapped(cmap) {
    const points = new Set();
    for (let i = 0, count = cmap.readUInt16BE(2); i < count; ++i) {
        const sub = cmap.subarray(cmap.readUInt32BE(4 + 8 * i + 4));
        if (cmap.readUInt16BE(4 + 8 * i) !== 3)
            continue;
        if (sub.readUInt16BE(0) === 4) {
            const segments = sub.readUInt16BE(6) / 2;
            const ends = 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
            for (let s = 0; s < segments; ++s) {
                const end = sub.readUInt16BE(ends + 2 * s), start = sub.readUInt16BE(starts + 2 * s);
                const delta = sub.readUInt16BE(deltas + 2 * s), range = sub.readUInt16BE(ranges + 2 * s);
                for (let c = start; c <= end && c !== 0xffff; ++c) {
                    let glyph = range === 0 ? c : sub.readUInt16BE(ranges + 2 * s + range + 2 * (c - start));
                    if (range !== 0 && glyph === 0)
                        continue;
                    if ((glyph + delta) & 0xffff)
                        points.add(c);
                }
            }
        } else if (sub.readUInt16BE(0) === 12) {
            for (let g = 0, groups = sub.readUInt32BE(12); g < groups; ++g) {
                const start = sub.readUInt32BE(16 + 12 * g), end = sub.readUInt32BE(20 + 12 * g);
                for (let c = start; c <= end; ++c)
                    points.add(c);
            }
        }
    }
    return points;
}

// The Windows English names of a name table, by name ID.
function names(name) {
    const out = {};
    const strings = name.readUInt16BE(4);
    for (let i = 0, count = name.readUInt16BE(2); i < count; ++i) {
        const r = 6 + 12 * i;
        if (name.readUInt16BE(r) !== 3 || name.readUInt16BE(r + 4) !== 0x409)
            continue;
        const text = name.subarray(strings + name.readUInt16BE(r + 10), strings + name.readUInt16BE(r + 10) + name.readUInt16BE(r + 8));
        out[name.readUInt16BE(r + 6)] = Buffer.from(text).swap16().toString("utf16le");
    }
    return out;
}

const page = fs.readFileSync(pagePath, "latin1");
const found = /url\(data:font\/woff2;base64,([A-Za-z0-9+/=]+)\)/.exec(page);
if (!found) {
    console.log("the page holds no WOFF2 font");
    process.exit(1);
}
const cut = woff2Tables(Buffer.from(found[1], "base64"));
const whole = sfntTables(fs.readFileSync(fontPath));

const has = mapped(cut.cmap);
for (const glyph of fs.readFileSync(glyphsPath, "utf8"))
    if (!has.has(glyph.codePointAt(0)))
        fail("the page's font has no glyph for U+" + glyph.codePointAt(0).toString(16).toUpperCase().padStart(4, "0"));

const kept = names(cut.name), given = names(whole.name);
for (const [id, what] of [[0, "copyright"], [13, "licence"], [14, "licence's address"]]) {
    if (!given[id])
        fail("the font it was cut from has no " + what + " (name " + id + ")");
    else if (kept[id] !== given[id])
        fail("the page's font does not keep the font's " + what + " (name " + id + ")");
}
for (const tag of ["fpgm", "prep", "cvt ", "hdmx", "GSUB", "GPOS", "GDEF"])
    if (cut[tag])
        fail("the page's font keeps its " + tag.trim() + " table");

for (const failure of failures)
    console.log(failure);
process.exit(failures.length === 0 ? 0 : 1);
