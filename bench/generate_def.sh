#!/bin/sh
# Writes a quiz definition for the benchmarks to standard output.
# Usage: bench/generate_def.sh QUESTIONS [MACROS [SCOREFILE [TIMELIMIT]]]
#   MACROS     macros defined in front (default 0)
#   SCOREFILE  the F= name of the score file; empty for none (default bench)
#   TIMELIMIT  the T= time limit, as h:mm:ss; empty for none (default)
# Question i reads "Question i: which number follows ..." and its first accepted answer
# is i; question 1 carries the word Firstquestion and question 2 Secondquestion, so a
# program watching the terminal can tell when either is on the screen.
awk -v n="$1" -v m="${2:-0}" -v f="${3-bench}" -v t="${4-}" 'BEGIN {
    for (i = 0; i < m; i++) printf "M=\nMAC%d\nexpanded text of macro %d\n\n", i, i
    print "N=\nBenchmark quiz"
    if (f != "") print "F=\n" f
    if (t != "") print "T=\n" t
    print "V=\nX=\n30,10\nG=\n90 A\n80 B\n70 C\n0 F\n"
    for (i = 1; i <= n; i++) {
        word = i == 1 ? " Firstquestion" : i == 2 ? " Secondquestion" : ""
        printf "Q=\nQuestion %d:%s which number follows %d in the\nsequence of whole numbers?\n", i, word, i - 1
        printf "A=\n%d\nnumber %d\nH=\nCount on from %d by one.\n\n", i, i, i - 1
    }
}'
