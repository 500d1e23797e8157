#!/bin/sh
# packaging/install-packages.sh PACKAGE...: installs the given Debian packages
# that are missing, and never takes an installed one away. apt-get -y would
# remove a package that conflicts with one asked for without a word: on
# Debian 12's GNOME desktop, pulseaudio conflicts with pipewire-alsa, so
# installing it would take away pipewire-audio and gnome-core with it. A
# package that cannot come in without removing another is left out, and
# named.
set -u

# Whether apt can install the package without removing any (simulated).
installs_alone() {
    apt-get -s install --no-install-recommends --no-remove "$1" > /dev/null 2>&1
}

missing=""
left_out=""
unknown=""
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
    # Known to apt, and installable only by removing others: left out here,
    # without asking for root or fetching the package lists each time.
    if ! installs_alone "$p" && apt-get -s install --no-install-recommends "$p" > /dev/null 2>&1; then
        left_out="$left_out $p"
    else
        missing="$missing $p"
    fi
done
say_left_out() {
    [ -z "$left_out" ] || echo "Not installed, as each would remove installed packages:$left_out"
}
[ -n "$missing" ] || {
    say_left_out
    exit 0
}

if [ "$(id -u)" = 0 ]; then sudo=""; else sudo=sudo; fi
apt_install() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends --no-remove "$@"
}
echo "Installing:$missing"
$sudo apt-get update -qq || exit 1
if ! apt_install $missing 2> /dev/null; then
    # The fresh lists show a conflict the old ones did not: one package at a
    # time, each that can come in without a removal.
    for p in $missing; do
        if installs_alone "$p"; then
            apt_install "$p" || exit 1
        elif apt-get -s install --no-install-recommends "$p" > /dev/null 2>&1; then
            left_out="$left_out $p"
        else
            unknown="$unknown $p"
        fi
    done
fi
say_left_out
# A package this release does not have (a name that differs between Debian
# releases, say) is an error: what needs it would fail later, less clearly.
if [ -n "$unknown" ]; then
    echo "$0: apt cannot install:$unknown (not in this release's package lists?)" >&2
    exit 1
fi
