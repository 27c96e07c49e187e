#!/bin/sh
# The score exports on score files of 1,000, 10,000 and 100,000 records of a 50-question
# quiz with the answers kept: seconds of cp, of Export Score Summary and of Export Score
# File, and the peak resident memory of each export (KiB). Time should grow linearly,
# the summary stay within 10 times and the full export within 20 times cp, and the peak
# memory stay flat.
set -e
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORV_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target export_bench >/dev/null
bench="$build/scores/export_bench"
work=$(mktemp -d "${TMPDIR:-/tmp}/norv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
printf '%8s %10s %8s %9s %9s %9s %9s\n' records MB cp summary rss_kib full rss_kib
for n in 1000 10000 100000; do
    file="$work/s$n.scr"
    "$bench" generate "$n" "$file"
    cat "$file" >/dev/null
    t0=$(now); cp "$file" "$work/copy.scr"; t1=$(now)
    cp_s=$(echo "$t1 - $t0" | bc -l)
    rm -f "$work/copy.scr"
    set -- $("$bench" summary "$file")
    summary=$1 summary_rss=$2
    set -- $("$bench" full "$file")
    full=$1 full_rss=$2
    mb=$(echo "$(stat -c %s "$file") / 1048576" | bc -l)
    printf '%8d %10.1f %8.3f %9.3f %9d %9.3f %9d\n' "$n" "$mb" "$cp_s" "$summary" "$summary_rss" "$full" "$full_rss"
    rm -f "$file" "$work/s$n.PRN"
done
