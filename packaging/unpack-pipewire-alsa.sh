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
# apt's downloader runs as _apt where it can, and cannot write a root-only folder.
chmod 755 "$tmp"
(cd "$tmp" && apt-get download -qq -o APT::Sandbox::User=root "pipewire-alsa=$version")
rm -rf "$dest"
mkdir -p "$dest"
dpkg-deb -x "$tmp"/pipewire-alsa_*.deb "$dest"
echo "$version" > "$dest/.version"
