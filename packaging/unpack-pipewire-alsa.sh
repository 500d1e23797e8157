#!/bin/sh
# packaging/unpack-pipewire-alsa.sh DIR: PipeWire's own ALSA plugin for the
# tests, where the system has none. The package (pipewire-alsa) conflicts with
# the pulseaudio daemon the tests also run, and installing it would make
# PipeWire every program's ALSA default; so it is fetched, at the version of
# the installed PipeWire, and unpacked into DIR, never installed.
set -eu
dest=$1
plugin=libasound_module_pcm_pipewire.so
libdir=$(pkg-config --variable=libdir alsa)
[ ! -e "$libdir/alsa-lib/$plugin" ] || exit 0
fail() {
    echo "$0: $*" >&2
    exit 1
}
# The version of the installed PipeWire. Its library package's name changes
# between releases (libpipewire-0.3-0 on Debian 12, libpipewire-0.3-0t64 on
# 13), so it is read from the package that owns the library, whatever its name.
library=$libdir/libpipewire-0.3.so.0
owner=$(dpkg-query -S "$library" 2> /dev/null | sed -n '1s/: .*//p')
[ -n "$owner" ] || fail "no installed package has $library (is pipewire installed?)"
version=$(dpkg-query -W -f='${Version}' "$owner")
[ -n "$version" ] || fail "dpkg knows no version of $owner"
if [ "$(cat "$dest/.version" 2> /dev/null)" = "$version" ] && [ -n "$(find "$dest" -name "$plugin")" ]; then
    exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# As root, apt would download as its _apt user, who cannot write the folder.
fetch() { (cd "$tmp" && apt-get download -qq -o APT::Sandbox::User=root "pipewire-alsa=$version"); }
if ! fetch; then
    # Package lists cleared or older than the installed PipeWire: fetch them.
    if [ "$(id -u)" = 0 ]; then sudo=""; else sudo=sudo; fi
    $sudo apt-get update -qq
    fetch || fail "cannot download pipewire-alsa $version, the version of the installed $owner"
fi
rm -rf "$dest"
mkdir -p "$dest"
dpkg-deb -x "$tmp"/pipewire-alsa_*.deb "$dest"
[ -n "$(find "$dest" -name "$plugin")" ] || fail "pipewire-alsa $version has no $plugin"
echo "$version" > "$dest/.version"
