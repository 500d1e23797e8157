#!/bin/sh
# packaging/install-packages.sh PACKAGE...: installs the given Debian packages
# that are missing, and never takes an installed one away. apt-get -y would
# remove a package that conflicts with one asked for without a word: on
# Debian 12's GNOME desktop, pulseaudio conflicts with pipewire-alsa, so
# installing it would take away pipewire-audio and gnome-core with it. A
# package that cannot come in without removing another is left out, and
# named.
set -u
missing=""
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" = 0 ]; then sudo=""; else sudo=sudo; fi
apt_install() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends --no-remove "$@"
}
echo "Installing:$missing"
$sudo apt-get update -qq || exit 1
apt_install $missing 2>/dev/null && exit 0

# Something would have to go: one package at a time, each that can come in
# without a removal.
left_out=""
for p in $missing; do
    if apt-get -s install --no-install-recommends --no-remove "$p" > /dev/null 2>&1; then
        apt_install "$p" || exit 1
    else
        left_out="$left_out $p"
    fi
done
echo "Not installed, as each would remove installed packages:$left_out"
