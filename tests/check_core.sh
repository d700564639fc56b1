#!/bin/sh
# Checks that the core library needs no symbol from outside itself but the
# memory functions (memcpy and its kin, memchr) and __cxa_pure_virtual: no libc, no
# C++ runtime, no exceptions, no operator new or delete.
#
#   check_core.sh libjotprint_core.a
set -eu
library=$1
defined=$(nm --defined-only "$library" | awk 'NF == 3 { print $3 }' | sort -u)
needed=$(nm -u "$library" | awk 'NF == 2 { print $2 }' | sort -u)
allowed='^(memcpy|memset|memmove|memcmp|memchr|__cxa_pure_virtual)$'
outside=$(printf '%s\n' "$needed" | grep -vxF -e "$defined" | grep -vE "$allowed" || true)
if [ -n "$outside" ]; then
    echo "the core needs symbols from outside itself:" >&2
    printf '%s\n' "$outside" | c++filt >&2
    exit 1
fi
echo "core needs only: $(printf '%s\n' "$needed" | grep -vxF -e "$defined" | tr '\n' ' ')"
