#!/bin/sh
# packaging/unpack-pipewire-alsa.sh DIR: PipeWire's own ALSA plugin for the
# tests, where the system has none. The package (pipewire-alsa) conflicts with
# the pulseaudio daemon the tests also run, and installing it would make
# PipeWire every program's ALSA default; so it is fetched, at the version of
# the installed PipeWire, and unpacked into DIR, never installed.
set -eu
dest=$1
libdir=$(pkg-config --variable=libdir alsa)
[ ! -e "$libdir/alsa-lib/libasound_module_pcm_pipewire.so" ] || exit 0
version=$(dpkg-query -W -f='${Version}' libpipewire-0.3-0)
[ "$(cat "$dest/.version" 2>/dev/null)" != "$version" ] || exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# As root, apt would download as its _apt user, who cannot write the folder.
fetch() { (cd "$tmp" && apt-get download -qq -o APT::Sandbox::User=root "pipewire-alsa=$version"); }
if ! fetch; then
    # Package lists cleared or older than the installed PipeWire: fetch them.
    if [ "$(id -u)" = 0 ]; then sudo=""; else sudo=sudo; fi
    $sudo apt-get update -qq
    fetch
fi
rm -rf "$dest"
mkdir -p "$dest"
dpkg-deb -x "$tmp"/pipewire-alsa_*.deb "$dest"
echo "$version" > "$dest/.version"
