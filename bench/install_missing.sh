# Sourced by the benchmarks: need COMMAND PACKAGE... notes the packages that
# bring a missing command; install_missing installs them all at once (as
# root, with apt-get), or stops and names them.

missing=()

need() {
    command -v "$1" >/dev/null || missing+=("${@:2}")
}

install_missing() {
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "bench: please install ${missing[*]}" >&2
        exit 2
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
}
