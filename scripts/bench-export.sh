#!/usr/bin/env bash
# The export end to end on a generated month: packages and pages per second, the database's
# share, peak memory at each size, and an instruction profile of a small run.
# usage: bench-export.sh BENCH-BUILD-DIR   (sizes: BENCH_SIZES="1000 10000", profile: PROFILE_BILLS=200)
set -euo pipefail
build=${1:-build-bench}
sizes=${BENCH_SIZES:-1000 10000}
profile_bills=${PROFILE_BILLS:-200}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
from=2014-01-01
to=2014-01-31

# A demo installation over a generated database of N bills.
setup() {
    local run=$1 bills=$2
    rm -rf "$run"
    mkdir -p "$run/output"
    cp "$here/demo/Tarnwell.ini" "$run/"
    cp -r "$here/demo/queries" "$here/demo/templates" "$run/"
    "$build/bench/demodata" "$here/demo/demo.sql" "$run/demo.db" --bills "$bills" >/dev/null
}

field() { sed -n "s/^$1=//p" "$2"; }

# Rates per wall-clock second and per second of processor time (the latter is what one core
# gives when nothing else runs on it).
printf '%-9s %9s %8s %9s %8s %8s %8s %11s %7s %12s\n' packages 'wall s' 'pkg/s' 'cpu s' 'pkg/cpu' pages 'pg/cpu' 'sql alone' 'sql %' 'peak RSS MiB'
for n in $sizes; do
    run="$build/export-$n"
    setup "$run" "$n"
    # One core, as the targets are stated for one; the settings' directories are relative
    # to the installation, so it runs from there.
    (cd "$run" && taskset -c 0 "$build/bench/export_bench" --home . --query bills --from $from --to $to \
        --summary summary.txt >stdout.txt 2>stderr.txt)
    s="$run/summary.txt"
    rc=$(field exit_code "$s")
    if [ "$rc" -ne 0 ]; then
        echo "the export of $n bills ended with exit code $rc: see $run/logs" >&2
        exit 1
    fi
    awk -v n="$(field packages "$s")" -v t="$(field run_seconds "$s")" -v c="$(field run_cpu_seconds "$s")" \
        -v p="$(field pages "$s")" -v sq="$(field sql_alone_seconds "$s")" -v rss="$(field peak_rss_kib "$s")" \
        'BEGIN { printf "%-9d %9.2f %8.0f %9.2f %8.0f %8d %8.0f %11.2f %7.1f %12.1f\n", n, t, n / t, c, n / c, p, p / c, sq, 100 * sq / c, rss / 1024 }'
done

# The same months exported by the program itself on every core: the plain run (it writes
# the scratch file 1.fp3 twice a package), the same run without the scratch file as a worker
# makes packages (--shard 1/1: every row, no 1.fp3), and two worker processes. Packages per
# wall-clock second, speed-up against each of the first two, and each worker's peak memory
# (read from /proc while the run goes; a worker lives as long as its run).
echo
echo "worker processes (tarnwell export, all cores):"
printf '%-9s %-22s %9s %8s %10s %12s %16s\n' packages run 'wall s' 'pkg/s' 'vs plain' 'vs no 1.fp3' 'worker peak MiB'
for n in $sizes; do
    run="$build/export-$n"
    plain=""
    alone=""
    for mode in plain alone workers; do
        case $mode in
            plain) args=(--jobs 1); label="--jobs 1" ;;
            alone) args=(--jobs 1 --shard 1/1); label="--jobs 1 --shard 1/1" ;;
            workers) args=(--jobs 2); label="--jobs 2" ;;
        esac
        rm -rf "$run/output" "$run/logs"
        mkdir -p "$run/output"
        start=$(date +%s.%N)
        (cd "$run" && exec "$build/src/tarnwell" --home . export --query bills --from $from --to $to "${args[@]}" \
            >stdout.txt 2>stderr.txt) &
        coordinator=$!
        peak=0
        while kill -0 "$coordinator" 2>/dev/null; do
            for child in $(pgrep -P "$coordinator" 2>/dev/null); do
                hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$child/status" 2>/dev/null || true)
                if [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ]; then peak=$hwm; fi
            done
            sleep 0.05
        done
        rc=0
        wait "$coordinator" || rc=$?
        end=$(date +%s.%N)
        if [ "$rc" -ne 0 ]; then
            echo "the export of $n bills ($label) ended with exit code $rc: see $run/logs" >&2
            exit 1
        fi
        wall=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
        rate=$(awk -v n="$n" -v t="$wall" 'BEGIN { print n / t }')
        [ -n "$plain" ] || plain=$rate
        [ "$mode" != alone ] || alone=$rate
        # Without workers the run prepares the packages itself: no worker's peak to show.
        if [ "$mode" != workers ]; then peak="-"; else peak=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }'); fi
        awk -v n="$n" -v l="$label" -v t="$wall" -v r="$rate" -v p0="$plain" -v a="$alone" -v p="$peak" \
            'BEGIN { vs = a == "" ? "-" : sprintf("%.2fx", r / a);
                     printf "%-9d %-22s %9.2f %8.0f %9.2fx %12s %16s\n", n, l, t, r, r / p0, vs, p }'
    done
done

if ! command -v valgrind >/dev/null; then
    echo "valgrind not found: no profile" >&2
    exit 0
fi
run="$build/export-profile"
setup "$run" "$profile_bills"
rm -f "$run"/callgrind.out
(cd "$run" && valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
    "$build/bench/export_bench" --home . --query bills --from $from --to $to \
    --summary summary.txt >stdout.txt 2>valgrind.txt)
echo
echo "profile of $profile_bills packages (instructions; self cost, then inclusive):"
# The first lines of each listing from "Ir" on; awk reads to the end, so under pipefail no
# early-closed pipe fails the script.
listing() { awk -v n="$1" '/^Ir/ { on = 1 } on && shown < n { print; shown++ }'; }
callgrind_annotate --threshold=100 "$run/callgrind.out" 2>/dev/null | listing 32
callgrind_annotate --inclusive=yes --threshold=100 "$run/callgrind.out" 2>/dev/null | listing 40
echo "full profile: $run/callgrind.out"
