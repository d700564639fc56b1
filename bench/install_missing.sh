# Sourced by the benchmarks: install_missing installs what they need (the
# program's packages and the benchmarks', as packaging/debian-packages
# lists them) that the machine lacks, all at once, as root with apt-get;
# or stops and names them.

install_missing() {
    local missing=() package
    for package in $(sh packaging/debian-packages program bench); do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "bench: please install ${missing[*]}" >&2
        exit 2
    fi
    DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
}
