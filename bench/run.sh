#!/usr/bin/env bash
# Measures jotprint on the largest report it can print (51 notes of 240-byte
# bodies, 255 notes listed) against cat of the same note file, and prints:
#   - the instruction count of each whole process, under callgrind (the same
#     every time for the same binary and input, however busy the machine),
#     and their ratio, with where jotprint's instructions go, the utf8
#     device's instructions against the raw run's (in code page 437, the
#     default, and in 866), and each data device's (json, csv, markdown)
#     against the utf8 device's; the same on the code page 437 report, whose
#     bodies are mostly glyphs;
#   - the read and write system calls each makes (strace);
#   - peak resident memory;
#   - the median wall time over repeated runs.
# Then on note files whose 50 notes each read a title of zeros on to the
# title that ends the file (make_note_file zeros and sparse):
#   - the instructions each byte of zeros costs (callgrind, the difference
#     between a 4 MiB and a 2 MiB file, over the 50 notes' bytes);
#   - for a 32 MiB file with its zeros written, a 1 GiB sparse file, and a
#     1 TiB and a 1 PiB sparse file on a small tmpfs mounted for the purpose
#     (as root; skipped, with the reason, otherwise): the median wall time
#     of 5 runs, the pread and lseek calls, peak memory, and whether the
#     report is the one of the same notes in an 8 KiB file.
#
#   bench/run.sh [RUNS]        (RUNS: timed runs of each, 200 by default)
#
# It builds jotprint in build-bench/ and installs valgrind and strace if
# they are missing (as root, with apt-get).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}

. bench/install_missing.sh
install_missing

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target jotprint make_note_file >/dev/null
work=$(mktemp -d)
trap 'mountpoint -q "$work/tmpfs" 2>/dev/null && umount "$work/tmpfs"; rm -rf "$work"' EXIT
note_file=$work/largest.jot
build-bench/tests/make_note_file largest "$note_file"

jotprint=(build-bench/jotprint -o /dev/null "$note_file" L)
cat_it=(cat "$note_file")

# Instructions of a whole process, under callgrind; its profile is kept in
# $work/callgrind.out, for the breakdown below.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" 2>&1 >/dev/null |
        awk '/Collected/ { print $4 }'
}

# Read and write system calls of a whole process, as "reads writes".
syscalls() {
    strace -f -qq -e trace=read,pread64,readv,write,writev -o "$work/strace.log" "$@" >/dev/null 2>&1
    awk '/ (read|pread64|readv)\(/ { r++ } / (write|writev)\(/ { w++ } END { print r + 0, w + 0 }' \
        "$work/strace.log"
}

# Peak resident memory in KiB (GNU time: a child of python would count
# python's own memory).
peak_memory() {
    /usr/bin/time -f %M -o "$work/time.log" "$@" >/dev/null 2>&1
    tail -n 1 "$work/time.log"
}

# Median wall time in ms over the runs.
median_time() {
    python3 - "$runs" "$@" <<'PY'
import statistics, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    times.append((time.perf_counter() - start) * 1000)
print(f"{statistics.median(times):.3f}")
PY
}

echo "note file: $(wc -c <"$note_file") bytes; report: $("${jotprint[@]:0:1}" -o - "$note_file" L 2>/dev/null | wc -c) bytes"
printf '%-10s %14s %8s %8s %14s %12s\n' "" instructions reads writes "peak RSS KiB" "median ms"
for name in jotprint cat; do
    if [ "$name" = jotprint ]; then command=("${jotprint[@]}"); else command=("${cat_it[@]}"); fi
    count=$(instructions "${command[@]}")
    if [ "$name" = jotprint ]; then cp "$work/callgrind.out" "$work/jotprint.callgrind"; fi
    read -r reads writes < <(syscalls "${command[@]}")
    peak=$(peak_memory "${command[@]}")
    median=$(median_time "${command[@]}")
    printf '%-10s %14s %8s %8s %14s %12s\n' "$name" "$count" "$reads" "$writes" "$peak" "$median"
    eval "${name}_count=$count"
done
awk -v j="$jotprint_count" -v c="$cat_count" 'BEGIN { printf "instructions, jotprint / cat: %.2f\n", j / c }'

# The utf8 device on the same report, against the raw bytes, in the
# default code page and in another.
for code_page in 437 866; do
    count=$(instructions build-bench/jotprint -T utf8 --code-page=$code_page -o /dev/null \
        "$note_file" L)
    awk -v u="$count" -v j="$jotprint_count" -v p="$code_page" \
        'BEGIN { printf "jotprint -T utf8 --code-page=%d: %d instructions; utf8 / raw: %.3f\n", p, u, u / j }'
done
utf8_count=$(instructions build-bench/jotprint -T utf8 -o /dev/null "$note_file" L)

# The notes as data on the same notes, against the utf8 device; then the
# same on the code page 437 report, whose bodies are mostly glyphs.
data_against_utf8() {
    local utf8=$1 device count
    shift
    for device in json csv markdown; do
        count=$(instructions build-bench/jotprint -T "$device" -o /dev/null "$@")
        awk -v d="$device" -v n="$count" -v u="$utf8" \
            'BEGIN { printf "jotprint -T %s: %d instructions; %s / utf8: %.2f\n", d, n, d, n / u }'
    done
}
data_against_utf8 "$utf8_count" "$note_file" L
glyphs=$work/cp437.jot
build-bench/tests/make_note_file cp437 "$glyphs"
raw_count=$(instructions build-bench/jotprint -o /dev/null "$glyphs")
utf8_count=$(instructions build-bench/jotprint -T utf8 -o /dev/null "$glyphs")
awk -v u="$utf8_count" -v j="$raw_count" 'BEGIN {
    printf "code page 437 report: raw %d instructions, -T utf8 %d; utf8 / raw: %.3f\n", j, u, u / j }'
data_against_utf8 "$utf8_count" "$glyphs"

# Where jotprint's instructions go: each step with what it calls.
callgrind_annotate --inclusive=yes "$work/jotprint.callgrind" 2>/dev/null | awk -v total="$jotprint_count" '
    function show(name, n) { printf "  %-44s %9s  %4.1f%%\n", name, n, 100 * n / total }
    { gsub(",", "", $1) }
    /rtld.c:_dl_start / { start = $1 }
    /jot::read_notes\(/ { build = $1 }
    /jot::insert_entry\(/ { insert = $1 }
    /jot::break_body_lines\(/ { breaking = $1 }
    /jot::print_report\(/ { report = $1 }
    END {
        print "jotprint, by step:"
        show("start-up (the dynamic loader)", start)
        show("building the notes", build - insert - breaking)
        show("sorted insertion", insert)
        show("body line breaking", breaking)
        show("writing the report", report)
        show("the rest (C library start, options, I/O)", total - start - build - report)
    }'

# Runs of zeros: what each byte of them costs, and files of zeros written
# and sparse, up to sizes no file system but tmpfs holds.
make=build-bench/tests/make_note_file
mkdir -p "$work/zeros-2m" "$work/zeros-4m"
"$make" zeros "$work/zeros-2m/zeros.jot" 2M
"$make" zeros "$work/zeros-4m/zeros.jot" 4M
i2=$(instructions build-bench/jotprint -o /dev/null "$work/zeros-2m/zeros.jot")
i4=$(instructions build-bench/jotprint -o /dev/null "$work/zeros-4m/zeros.jot")
awk -v a="$i2" -v b="$i4" 'BEGIN {
    printf "zeros: %.3f instructions a byte (%d for 50 titles through 2 MiB, %d through 4 MiB)\n",
        (b - a) / (50 * 2 * 1048576), a, b }'

# The report of the smallest such file, 8 KiB, to hold the others to: the
# zeros between take no place in the titles (each file is made and run as
# zeros.jot in a folder of its own, so that the headings agree).
binary=$PWD/build-bench/jotprint
mkdir -p "$work/compact"
"$make" zeros "$work/compact/zeros.jot" 8K
(cd "$work/compact" && "$binary" -o "$work/compact.out" zeros.jot >/dev/null)

# One file of zeros: its figures in a row.
zero_run() {
    local label=$1 folder=$2
    local file=$folder/zeros.jot
    local on_disk median calls peak same
    on_disk=$(du -k "$file" | cut -f1)
    median=$(cd "$folder" && runs=5 median_time "$binary" -o /dev/null zeros.jot)
    calls=$(cd "$folder" && strace -qq -e trace=pread64,lseek -o "$work/zeros.strace" \
        "$binary" -o /dev/null zeros.jot >/dev/null 2>&1 &&
        awk '/^pread64\(/ { p++ } /^lseek\(/ { l++ } END { print p + 0, l + 0 }' "$work/zeros.strace")
    peak=$(cd "$folder" && peak_memory "$binary" -o /dev/null zeros.jot)
    (cd "$folder" && "$binary" -o "$work/zeros.out" zeros.jot >/dev/null)
    cmp -s "$work/zeros.out" "$work/compact.out" && same=yes || same=NO
    read -r preads lseeks <<<"$calls"
    printf '%-34s %10s %10s %8s %8s %14s %8s\n' "$label" "$on_disk" "$median" "$preads" "$lseeks" \
        "$peak" "$same"
}

printf '%-34s %10s %10s %8s %8s %14s %8s\n' "" "KiB held" "median ms" preads lseeks \
    "peak RSS KiB" "report"
mkdir -p "$work/written" "$work/sparse-1g"
"$make" zeros "$work/written/zeros.jot" 32M
zero_run "32 MiB, zeros written" "$work/written"
rm -f "$work/written/zeros.jot"
"$make" sparse "$work/sparse-1g/zeros.jot" 1G
zero_run "1 GiB sparse" "$work/sparse-1g"
mkdir -p "$work/tmpfs"
if [ "$(id -u)" -ne 0 ]; then
    echo "1 TiB and 1 PiB sparse: skipped (mounting a tmpfs needs root)"
elif ! mount -t tmpfs -o size=16m tmpfs "$work/tmpfs" 2>"$work/mount.log"; then
    echo "1 TiB and 1 PiB sparse: skipped (no tmpfs: $(head -n 1 "$work/mount.log"))"
else
    for size in 1T 1P; do
        mkdir -p "$work/tmpfs/$size"
        "$make" sparse "$work/tmpfs/$size/zeros.jot" "$size"
        zero_run "1 ${size:1}iB sparse (tmpfs)" "$work/tmpfs/$size"
        rm -f "$work/tmpfs/$size/zeros.jot"
    done
    umount "$work/tmpfs"
fi
