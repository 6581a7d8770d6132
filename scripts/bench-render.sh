#!/usr/bin/env bash
# Drawing speed and memory: the demo bill and a long report (RENDER_PAGES, 10,000) drawn to
# PDF and to PNG at 150 dpi by `tarnwell render` on one core; pages per CPU-second and peak
# memory of each run.
# usage: bench-render.sh BENCH-BUILD-DIR
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
pages=${RENDER_PAGES:-10000}
bills=${RENDER_BILLS:-200}
png_pages=${RENDER_PNG_PAGES:-200}
here=$(cd "$(dirname "$0")/.." && pwd)
exe="$build/src/tarnwell"
work="$build/render"

rm -rf "$work"
mkdir -p "$work"
bash "$here/demo/run-demo.sh" "$exe" "$work/demo" >/dev/null
# The demo bill С-2014/001 (the one the README shows; package names are new GUIDs every
# run, so it is found by its number), copied into a directory so the verb draws it many
# times in one run.
bill=$(grep -l 'number="С-2014/001"' "$work/demo/output/"*.xml | head -1)
mkdir -p "$work/bills" "$work/bills-png"
for i in $(seq -w 1 "$bills"); do ln -s "$bill" "$work/bills/$i.xml"; done
for i in $(seq -w 1 $((bills / 4))); do ln -s "$bill" "$work/bills-png/$i.xml"; done
"$build/bench/bigreport" "$bill" "$pages" "$work/long.fp3"

# One run: user+system seconds and peak resident KiB from GNU time; pages from the verb.
measure() {
    local label=$1
    shift
    local t="$work/time.txt"
    taskset -c 0 /usr/bin/time -f '%U %S %M' -o "$t" "$exe" render "$@" >/dev/null 2>"$work/err.txt"
    local drawn
    drawn=$(sed -n 's/.* \([0-9]*\) pages drawn$/\1/p' "$work/err.txt")
    read -r user sys rss <"$t"
    awk -v l="$label" -v p="$drawn" -v u="$user" -v s="$sys" -v r="$rss" \
        'BEGIN { c = u + s; printf "%-36s %8d %9.2f %10.0f %12.1f\n", l, p, c, (c > 0 ? p / c : 0), r / 1024 }'
}

printf '%-36s %8s %9s %10s %12s\n' run pages 'cpu s' 'pages/cpu' 'peak RSS MiB'
measure "bill С-2014/001 package x$bills, PDF" "$work/bills" -o "$work/bills.pdf"
mkdir -p "$work/png"
measure "same x$((bills / 4)), PNG 150 dpi" "$work/bills-png" -o "$work/png/bill.png" --dpi 150
measure "long report, PDF" "$work/long.fp3" -o "$work/long.pdf"
measure "long report p1-$png_pages, PNG 150" "$work/long.fp3" --pages "1-$png_pages" -o "$work/png/long.png" --dpi 150
ls -l "$work/long.pdf" | awk '{ printf "long report PDF: %.1f MiB\n", $5 / 1048576 }'
