#!/bin/sh
# Opening large compiled databases: builds the quiz and compile benchmarks, writes
# definitions of 3,000 and 30,000 questions, compiles them and times open_database.
# The heap an open database holds should grow with the question count only by the
# per-question records (58 bytes each with the default answer length of 40).
set -e
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORV_TESTS=OFF >/dev/null
cmake --build "$build" --target quiz_bench compile_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/norv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
for n in 3000 30000; do
    awk -v n="$n" 'BEGIN {
        print "N="; print "Benchmark of " n " questions"
        print "G="; print "90 A"; print "50 B"; print "0 F"
        for (i = 1; i <= n; i++) {
            print "Q="; print "Question number " i " of the benchmark quiz?"
            print "A="; print "answer " i; print "also " i
            if (i % 4 == 0) { print "H="; print "Help for question " i }
        }
    }' >"$work/q$n.def"
    "$build/compiler/compile_bench" "$work/q$n.def"
done
"$build/quiz/quiz_bench" "$work/q3000.NV" "$work/q30000.NV" 20
