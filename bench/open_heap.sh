#!/bin/sh
# Opening large compiled databases: builds the quiz and compile benchmarks, writes
# definitions of 3,000 and 30,000 questions (bench/generate_def.sh), compiles them and
# times open_database. The heap an open database holds should grow with the question
# count only by the per-question records (their size is printed beside it).
set -e
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORV_TESTS=OFF >/dev/null
cmake --build "$build" --target quiz_bench compile_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/norv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
for n in 3000 30000; do
    bench/generate_def.sh "$n" 0 "" >"$work/q$n.def"
    "$build/compiler/compile_bench" "$work/q$n.def"
done
"$build/quiz/quiz_bench" "$work/q3000.NV" "$work/q30000.NV" 20
