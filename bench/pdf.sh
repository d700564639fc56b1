#!/usr/bin/env bash
# Measures -T pdf on the largest report and on a report of about 300 lines
# in code page 437, against the tools a user would reach for on the same
# text, each with the options that come closest to 66 lines a page on
# Letter paper:
#   - CUPS's texttopdf, through cupsfilter (the report as UTF-8 text);
#   - paps (UTF-8 text, in DejaVu Sans Mono), then ps2pdf;
#   - enscript, then ps2pdf (the report's own bytes, as code page 437).
# For each: the instructions of the whole pipeline (callgrind, children
# included), the PDF's size, its pages (right when there is one for each
# page of the report), the glyphs (right when every character of the text
# is in the PDF's text) and the share of the text's lines that pdftotext
# gives back. Last, for each report, jotprint's instructions as a share of
# texttopdf's.
#
#   bench/pdf.sh
#
# It builds jotprint in build-bench/ and, as root, installs what it lacks.
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/install_missing.sh
install_missing

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target jotprint jotprint_pdf make_note_file >/dev/null
jotprint=$PWD/build-bench/jotprint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/tests/make_note_file largest "$work/largest.jot"
build-bench/tests/make_note_file cp437 "$work/cp437.jot"

# Instructions of a whole pipeline, children included, under callgrind.
instructions() {
    rm -f "$work"/valgrind.*
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null \
        --log-file="$work/valgrind.%p" "$@" >/dev/null 2>&1
    cat "$work"/valgrind.* | awk '/Collected/ { n += $4 } END { printf "%.0f\n", n }'
}

declare -A counts
printf '%-20s %-12s %14s %10s %6s %6s %7s %6s\n' report tool instructions "PDF bytes" pages right glyphs text
for report in largest cp437; do
    kind=$([ "$report" = largest ] && echo L || echo "")
    note_file=$work/$report.jot
    "$jotprint" -o "$work/$report.raw" "$note_file" $kind >/dev/null 2>&1
    "$jotprint" -T utf8 -o "$work/$report.txt" "$note_file" $kind >/dev/null 2>&1
    pages=$(( ($(wc -l <"$work/$report.txt") + 65) / 66 ))
    lines=$(wc -l <"$work/$report.raw")

    for tool in jotprint texttopdf paps enscript; do
        out=$work/$report.$tool.pdf
        case $tool in
        jotprint) run=(sh -c "$jotprint -T pdf --paper=letter -o '$out' '$note_file' $kind 2>/dev/null") ;;
        texttopdf) run=(sh -c "cupsfilter -i text/plain -m application/pdf -o PageSize=Letter \
            -o cpi=10 -o lpi=6 -o page-top=0 -o page-bottom=0 -o page-left=18 -o page-right=18 \
            '$work/$report.txt' >'$out' 2>/dev/null") ;;
        paps) run=(sh -c "paps --paper=letter --font='DejaVu Sans Mono 12' --lpi=6 --cpi=10 \
            --top-margin=0 --bottom-margin=0 --left-margin=18 --right-margin=18 \
            '$work/$report.txt' 2>/dev/null | ps2pdf - '$out'") ;;
        enscript) run=(sh -c "enscript -q -B -X ibmpc -f Courier12 --lines-per-page=66 -M Letter \
            --margins=18:18:0:0 -p - '$work/$report.raw' | ps2pdf - '$out'") ;;
        esac
        count=$(instructions "${run[@]}")
        counts[$report.$tool]=$count
        [ -s "$out" ] || { printf '%-20s %-12s failed\n' "$report ($lines lines)" "$tool"; continue; }
        read -r size got right glyphs text < <(python3 - "$out" "$work/$report.txt" "$pages" <<'PY'
import os, subprocess, sys
pdf, text_file, pages = sys.argv[1], sys.argv[2], int(sys.argv[3])
info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
got = int(next(l.split()[1] for l in info.splitlines() if l.startswith("Pages:")))
recovered = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
squeeze = lambda s: " ".join(s.replace("\u00a0", " ").split())
want = [squeeze(l) for l in open(text_file, encoding="utf-8") if squeeze(l)]
have = squeeze(recovered)
found = sum(1 for l in want if l in have)
glyphs = set("".join(want)) - {" "}
right_glyphs = all(g in have for g in glyphs)
print(os.path.getsize(pdf), got, "yes" if got == pages else "no",
      "yes" if right_glyphs else "no", f"{100 * found / len(want):.0f}%")
PY
)
        printf '%-20s %-12s %14s %10s %6s %6s %7s %6s\n' "$report ($lines lines)" "$tool" "$count" \
            "$size" "$got" "$right" "$glyphs" "$text"
    done
done
echo
for report in largest cp437; do
    awk -v r="$report" -v j="${counts[$report.jotprint]:-0}" -v t="${counts[$report.texttopdf]:-0}" \
        'BEGIN { if (t > 0) printf "%-8s jotprint / texttopdf: %.2f\n", r, j / t }'
done
