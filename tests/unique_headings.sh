#!/bin/sh
# Checks that no heading of the README or of the man page appears twice: a
# document is edited in place, not grown by pasting a section again.
#
#   unique_headings.sh README.md MAN_PAGE
set -eu
readme=$1 page=$2
twice=$({
    grep -E '^#+ ' "$readme" | sed "s|^|$readme: |"
    grep -E '^\.(SH|SS) ' "$page" | sed "s|^|$page: |"
} | sort | uniq -d)
if [ -n "$twice" ]; then
    echo "headings that appear twice:" >&2
    printf '%s\n' "$twice" >&2
    exit 1
fi
echo "every heading appears once"
