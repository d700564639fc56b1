#!/bin/sh
# Checks that every include of the sources points down the house's floors,
# or along one, never up; and that no platform includes another's files.
#
#   1  src/run/jotprint.h, src/platform/platform.h   the chief header, the interfaces
#   2  src/notefile, src/table, src/report            reading, sorting, printing
#   3  src/run                                        the run order
#   4  src/paper                                      the paper model
#   5  src/devices                                    the devices and the render step
#   6  src/platform                                   the platforms, and what they share
#
#   check_floors.sh SOURCE_DIR
set -eu
cd "$1"

floor() {
    case $1 in
    src/run/jotprint.h | src/platform/platform.h) echo 1 ;;
    src/notefile/* | src/table/* | src/report/*) echo 2 ;;
    src/run/*) echo 3 ;;
    src/paper/*) echo 4 ;;
    src/devices/*) echo 5 ;;
    src/platform/*) echo 6 ;;
    *) echo 0 ;;
    esac
}

# The platform a file belongs to, or "" for one that is no platform's own.
platform() {
    case $1 in
    src/platform/posix/* | src/platform/dos/* | src/platform/web/*) echo "$1" | cut -d/ -f3 ;;
    *) echo "" ;;
    esac
}

bad=0
checked=0
for file in $(find src -name '*.cpp' -o -name '*.h' | sort); do
    from=$(floor "$file")
    for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
        [ -e "src/$included" ] || continue # generated (the version), not a room of the house
        to=$(floor "src/$included")
        checked=$((checked + 1))
        if [ "$to" -gt "$from" ]; then
            echo "$file (floor $from) includes $included (floor $to), above it" >&2
            bad=1
        fi
        mine=$(platform "$file") theirs=$(platform "src/$included")
        if [ -n "$theirs" ] && [ "$theirs" != "$mine" ]; then
            echo "$file includes $included, another platform's" >&2
            bad=1
        fi
    done
done
[ "$bad" -eq 0 ] || exit 1
echo "all $checked includes point down or along a floor"
