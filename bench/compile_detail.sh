#!/bin/sh
# Compile speed: batch compiles against cp of the same file.
#   - 100,000 questions (more than a database holds: the compiler runs both passes
#     over all of it and then refuses it with "More than 32767 questions"),
#   - the same with 2,000 macros defined in front,
#   - 32,767 questions, the most a database holds, compiled and written.
# Drives build/dist/norv ("norv -}file") when it exists, else the compiler's own
# batch driver (built here); NORV_BENCH_OWN=1 takes that driver in any case.
# Usage: bench/compile_detail.sh [build directory]
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
questions=${NORV_BENCH_QUESTIONS:-100000}
macros=${NORV_BENCH_MACROS:-2000}

if [ -x "$build/dist/norv" ] && [ "${NORV_BENCH_OWN:-0}" != 1 ]; then
    driver="$build/dist/norv"
    compile() { "$driver" "-}$1" </dev/null >/dev/null 2>&1; }
else
    [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja >/dev/null
    cmake --build "$build" --target compile_bench >/dev/null
    driver="$build/compiler/compile_bench"
    compile() { "$driver" "$1"; }
fi
# The exit status of a compile that is expected to be refused.
refused() { if compile "$1"; then return 1; else return 0; fi; }

work=$(mktemp -d "${TMPDIR:-/tmp}/norv-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
# norv reads (and may complete) its configuration also in a batch compile: it gets a
# copy of its own here, never the package's.
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
mkdir -p "$XDG_CONFIG_HOME/norv"
if [ -f "$build/dist/NORV.CFG" ]; then cp "$build/dist/NORV.CFG" "$XDG_CONFIG_HOME/norv/NORV.CFG"; fi

# generate QUESTIONS MACROS FILE (the definitions bench/run compiles, with a score file)
generate() { bench/generate_def.sh "$1" "$2" bench >"$3"; }
generate "$questions" 0 "$work/plain.def"
generate "$questions" "$macros" "$work/macros.def"
generate 32767 0 "$work/full.def"

now() { date +%s%N; }
# Best of nine runs of a command, in milliseconds.
best() {
    best_ns=
    for run in 1 2 3 4 5 6 7 8 9; do
        start=$(now); "$@" || true; end=$(now)
        t=$((end - start))
        if [ -z "$best_ns" ] || [ "$t" -lt "$best_ns" ]; then best_ns=$t; fi
    done
    ms=$((best_ns / 1000000))
    [ "$ms" -gt 0 ] || ms=1
    echo "$ms"
}
copy() { cp "$1" "$work/copy.def"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat "$work"/*.def >/dev/null   # into the page cache
refused "$work/plain.def" || { echo "bench: 100,000 questions were not refused" >&2; exit 1; }
compile "$work/full.def" || { echo "bench: 32,767 questions did not compile" >&2; exit 1; }
[ -f "$work/full.NV" ] || { echo "bench: no database written" >&2; exit 1; }

cp_ms=$(best copy "$work/plain.def")
plain_ms=$(best compile "$work/plain.def")
macro_ms=$(best compile "$work/macros.def")
full_cp_ms=$(best copy "$work/full.def")
full_ms=$(best compile "$work/full.def")

echo "driver: $driver"
echo "$questions questions, $(wc -c <"$work/plain.def") bytes: cp $cp_ms ms, compile $plain_ms ms" \
     "= $(ratio "$plain_ms" "$cp_ms") x cp (target at most 6)"
echo "  with $macros macros defined: $macro_ms ms = $(ratio "$macro_ms" "$plain_ms") x" \
     "without (target at most 1.5)"
echo "32767 questions, $(wc -c <"$work/full.def") bytes, database written: cp $full_cp_ms ms," \
     "compile $full_ms ms = $(ratio "$full_ms" "$full_cp_ms") x cp"

# The same compile with a terminal: the main window and the progress box are drawn
# (run in a detached tmux session of 80 x 25, standard input and output the terminal).
if [ "$driver" = "$build/dist/norv" ] && command -v tmux >/dev/null 2>&1; then
    sock=norv-bench-$$
    cat >"$work/tty.sh" <<SCRIPT
#!/bin/sh
best=
for run in 1 2 3 4 5; do
    s=\$(date +%s%N)
    "$driver" "-}$work/full.def" 2>/dev/null
    e=\$(date +%s%N)
    t=\$((e - s))
    if [ -z "\$best" ] || [ "\$t" -lt "\$best" ]; then best=\$t; fi
done
echo \$((best / 1000000)) >"$work/tty.ms.part" && mv "$work/tty.ms.part" "$work/tty.ms"
SCRIPT
    TERM=xterm-256color tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 "sh $work/tty.sh"
    waited=0
    while [ ! -f "$work/tty.ms" ] && [ "$waited" -lt 240 ]; do sleep 0.5; waited=$((waited + 1)); done
    tmux -L "$sock" kill-server 2>/dev/null || true
    if [ -f "$work/tty.ms" ]; then
        tty_ms=$(cat "$work/tty.ms")
        [ "$tty_ms" -gt 0 ] || tty_ms=1
        echo "  the same under a terminal (tmux): $tty_ms ms = $(ratio "$tty_ms" "$full_ms") x" \
             "without one (target at most 1.5)"
    else
        echo "  the same under a terminal: no result (tmux run did not finish)" >&2
    fi
fi
