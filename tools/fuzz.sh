#!/bin/sh
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for the given number of seconds, as many
# side by side as the machine has processors (NORV_FUZZ_JOBS sets another number).
# A target that fails shows the end of its log; the last line names every target
# that failed, and the status is then 1.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${NORV_FUZZ_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DNORV_FUZZ=ON -DNORV_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
results=build-fuzz/results
rm -rf "$results"
mkdir -p "$results" build-fuzz/artifacts

# One target: its corpus, its seeds, its log; "passed" or "failed" in results/NAME.
run_one() {
    target=$1
    name=$(basename "$target")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=tests/fuzz/seeds/${name#fuzz_}
    [ -d "$seeds" ] || seeds=
    if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix=build-fuzz/artifacts/"$name"- "$corpus" $seeds >"$corpus.log" 2>&1; then
        echo passed >"$results/$name"
    else
        echo failed >"$results/$name"
    fi
}

targets=$(ls build-fuzz/fuzz/fuzz_* 2>/dev/null || true)
[ -n "$targets" ] || { echo "fuzz: no fuzz targets were built" >&2; exit 1; }
echo "fuzz: $(echo "$targets" | wc -l) targets for ${seconds}s each, $jobs at a time"
pids=
for target in $targets; do
    # All at their places: wait for the oldest (they all run about as long).
    set -- $pids
    if [ "$#" -ge "$jobs" ]; then
        wait "$1" || true
        shift
    fi
    run_one "$target" &
    pids="$* $!"
done
wait

failed=
for target in $targets; do
    name=$(basename "$target")
    if [ "$(cat "$results/$name" 2>/dev/null)" != passed ]; then
        echo "== fuzz: $name failed; the end of build-fuzz/corpus/$name.log:"
        tail -60 "build-fuzz/corpus/$name.log" 2>/dev/null || true
        failed="$failed $name"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz: failed:$failed"
    exit 1
fi
echo "fuzz: all $(echo "$targets" | wc -l) targets passed"
