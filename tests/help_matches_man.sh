#!/bin/sh
# Checks that --help and the man page agree: the same synopsis, and every
# option of the one in the other.
#
#   help_matches_man.sh JOTPRINT MAN_PAGE
set -eu
jotprint=$1 page=$2
help=$("$jotprint" --help)
manual=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
synopsis=$(printf '%s\n' "$manual" | sed -n '/^SYNOPSIS/{n;p;}' | sed 's/^ *//')
usage=$(printf '%s\n' "$help" | sed -n '1s/^usage: //p')
if [ "$synopsis" != "$usage" ]; then
    echo "synopsis differs: man '$synopsis', --help '$usage'" >&2
    exit 1
fi
for option in $(printf '%s\n' "$help" | grep -oE '(^| )--?[A-Za-z][a-z]*' | sort -u); do
    if ! printf '%s\n' "$manual" | grep -qe "$option"; then
        echo "--help has $option, the man page does not" >&2
        exit 1
    fi
done
for option in $(printf '%s\n' "$manual" | sed -n '/^OPTIONS/,/^[A-Z]/p' | grep -oE '^ +--?[A-Za-z]+' | sort -u); do
    if ! printf '%s\n' "$help" | grep -qe "$option"; then
        echo "the man page has $option, --help does not" >&2
        exit 1
    fi
done
echo "--help and the man page agree"
