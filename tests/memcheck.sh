#!/bin/sh
# Runs jotprint under valgrind memcheck on the sample, on the largest report
# (several pages) and through a pipe, and fails on any error valgrind
# reports, on a crash, and on any exit status but the one each case expects.
#
#   memcheck.sh JOTPRINT MAKE_NOTE_FILE SAMPLE WORKDIR
set -eu
jotprint=$1 make_note_file=$2 sample=$3 work=$4
mkdir -p "$work"
"$make_note_file" largest "$work/largest.jot"

# memcheck CASE EXPECTED_STATUS INPUT ARGUMENTS...
memcheck() {
    name=$1 expected=$2 input=$3
    shift 3
    status=0
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        "$jotprint" "$@" <"$input" >"$work/out.txt" 2>"$work/valgrind.log" || status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "memcheck: $name: exit status $status, expected $expected" >&2
        cat "$work/valgrind.log" >&2
        exit 1
    fi
    echo "memcheck clean: $name"
}

memcheck "the sample" 0 /dev/null -o "$work/report.txt" "$sample"
memcheck "the largest report, kind L" 0 /dev/null -o "$work/report.txt" "$work/largest.jot" L
memcheck "the largest report, every kind" 0 /dev/null -o - "$work/largest.jot"
memcheck "piped" 0 "$work/largest.jot" -o - /dev/stdin
memcheck "no note of the kind" 1 /dev/null -o - "$sample" Y
memcheck "not a note file" 2 /dev/null -o - "$make_note_file"
memcheck "a bad option" 2 /dev/null --no-such-option
