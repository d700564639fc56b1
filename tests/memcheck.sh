#!/bin/sh
# Runs jotprint under valgrind memcheck on the sample and on the largest
# report (several pages), and fails on any error valgrind reports.
#
#   memcheck.sh JOTPRINT MAKE_NOTE_FILE SAMPLE WORKDIR
set -eu
jotprint=$1 make_note_file=$2 sample=$3 work=$4
mkdir -p "$work"
"$make_note_file" largest "$work/largest.jot"
for case in "$sample" "$work/largest.jot L" "$work/largest.jot"; do
    # shellcheck disable=SC2086 # the case is a file and a KIND
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        "$jotprint" -o "$work/report.txt" $case 2>"$work/valgrind.log" || status=$?
    if [ "${status:-0}" -eq 99 ]; then
        cat "$work/valgrind.log" >&2
        exit 1
    fi
    status=0
    echo "memcheck clean: jotprint $case"
done
