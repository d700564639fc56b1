#!/usr/bin/env bash
# Measures the browser version: the size of build-bench/web/jotprint.html,
# and the time from choosing the largest report to its sheets being shown,
# measured in the page (performance.now(), in headless Chromium, the median
# of several choices), beside the host program's time for the same text
# (-T utf8, the median wall time).
#
#   bench/web.sh [RUNS]        (RUNS: choices and runs of each, 20 by default)
#
# It needs what the browser tests need: clang, lld, hb-subset,
# woff2_compress, chromium, node, and npm ci in tests/web.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target jotprint web make_note_file >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
build-bench/tests/make_note_file largest "$work/largest.jot"

cases=""
for k in $(seq "$runs"); do
    cases+="${cases:+,}{\"file\":\"$work/largest.jot\",\"kind\":\"L\",\"status\":-1,\"message\":\"\",\"text\":\"\",\"report\":\"\",\"warnings\":\"\",\"save\":false,\"print\":false,\"timed\":true,\"screenshot\":null,\"bench\":true}"
done
printf '{"page":"%s","folder":"%s","cases":[%s]}\n' "$PWD/build-bench/web/jotprint.html" "$work" \
    "$cases" >"$work/plan.json"
page_ms=$(node tests/web/browser_check.cjs "$work/plan.json" | awk '/^shown in/ { print $3 }' |
    sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
host_ms=$(python3 - "$runs" build-bench/jotprint -T utf8 -o /dev/null "$work/largest.jot" L <<'PY'
import statistics, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append((time.perf_counter() - start) * 1000)
print(f"{statistics.median(times):.1f}")
PY
)
echo "page: $(wc -c <build-bench/web/jotprint.html) bytes (module $(wc -c <build-bench/web/jotprint.wasm), font $(wc -c <build-bench/web/sheet.woff2))"
echo "largest report shown in the page: $page_ms ms (median); jotprint -T utf8: $host_ms ms"
