#!/bin/sh
# Checks that --help and the man page agree: the same synopsis, the same
# options, each short letter and long word in both, none in one only, the
# same code pages, and the same devices, in the devices' table's order.
#
#   help_matches_man.sh JOTPRINT MAN_PAGE
set -eu
jotprint=$1 page=$2
help=$("$jotprint" --help)
manual=$(groff -k -man -Tutf8 -P-cbou "$page" 2>/dev/null)
synopsis=$(printf '%s\n' "$manual" | sed -n '/^SYNOPSIS/,/^$/p' | sed 1d | tr -s ' \n' '  ' |
    sed 's/^ //; s/ $//')
usage=$(printf '%s\n' "$help" | sed -n '1,/^$/p' | sed '1s/^usage: //' | tr -s ' \n' '  ' |
    sed 's/^ //; s/ $//')
if [ "$synopsis" != "$usage" ]; then
    echo "synopsis differs: man '$synopsis', --help '$usage'" >&2
    exit 1
fi

# The options a text lists where it describes them, one a line: "-o" and
# "--output" from a line that starts "  -o, --output=FILE".
options_of() {
    grep -E '^ +--?[A-Za-z]' | grep -oE '(^|[ ,])--?[A-Za-z][a-z-]*' | tr -d ' ,' | sort -u
}
from_help=$(printf '%s\n' "$help" | sed -n '/^Options:/,/^$/p' | options_of)
from_man=$(printf '%s\n' "$manual" | sed -n '/^OPTIONS/,/^[A-Z]/p' | options_of)
if [ -z "$from_help" ] || [ "$from_help" != "$from_man" ]; then
    echo "options differ:" >&2
    echo "  --help:   $(echo $from_help)" >&2
    echo "  man page: $(echo $from_man)" >&2
    exit 1
fi
echo "--help and the man page agree on: $(echo $from_help)"

# The code pages --help lists, and those the man page's CODE PAGES describes.
pages_help=$(printf '%s\n' "$help" | sed -n '/^Code pages:/,/^$/p' | grep -oE '\b[0-9]{3}\b' | sort -u)
pages_man=$(printf '%s\n' "$manual" | sed -n '/^CODE PAGES/,/^[A-Z]/p' |
    sed -n 's/^       \([0-9][0-9][0-9]\)  .*/\1/p' | sort -u)
if [ -z "$pages_help" ] || [ "$pages_help" != "$pages_man" ]; then
    echo "code pages differ:" >&2
    echo "  --help:   $(echo $pages_help)" >&2
    echo "  man page: $(echo $pages_man)" >&2
    exit 1
fi
echo "--help and the man page agree on the code pages: $(echo $pages_help)"

# The devices --help lists (from the devices' table), and those the man
# page's DEVICES describes, in the same order.
devices_help=$(printf '%s\n' "$help" | sed -n '/^Devices:/,/^[^ ]/p' | sed -n 's/^  \([a-z0-9]*\) .*/\1/p')
devices_man=$(sed -n '/^\.SH DEVICES/,/^\.SS/p' "$page" | awk 'prev == ".TP" && $1 == ".B" { print $2 } { prev = $1 }')
if [ -z "$devices_help" ] || [ "$devices_help" != "$devices_man" ]; then
    echo "devices differ:" >&2
    echo "  --help:   $(echo $devices_help)" >&2
    echo "  man page: $(echo $devices_man)" >&2
    exit 1
fi
echo "--help and the man page agree on the devices: $(echo $devices_help)"
