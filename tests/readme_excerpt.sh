#!/bin/sh
# Checks that the report excerpt at the top of the README is what jotprint
# shows for the sample on a screen: the lines of its utf8 text from the
# first that is not empty, up to the excerpt's line "...".
#
#   readme_excerpt.sh JOTPRINT SOURCE_DIR
set -eu
jotprint=$1
cd "$2" # the heading shows the sample's name as the README's command gives it
readme=README.md sample=samples/notes.jot
excerpt=$(sed -n '/^```$/,/^```$/p' "$readme" | sed '1d' | sed -n '/^```$/q;p' | sed '/^\.\.\.$/,$d')
lines=$(printf '%s\n' "$excerpt" | wc -l)
shown=$("$jotprint" -T utf8 -o - "$sample" | sed '/./,$!d' | head -n "$lines")
if [ "$excerpt" != "$shown" ]; then
    echo "the README's excerpt is not what jotprint shows for $sample:" >&2
    printf '%s\n' "$excerpt" >"${TMPDIR:-/tmp}/readme-excerpt.$$"
    printf '%s\n' "$shown" | diff -u "${TMPDIR:-/tmp}/readme-excerpt.$$" - >&2 || true
    rm -f "${TMPDIR:-/tmp}/readme-excerpt.$$"
    exit 1
fi
echo "the README's excerpt is the sample's first $lines lines"
