#!/bin/sh
# check_deb.sh DEB VERSION: the package's control fields, its Depends against
# the libraries its programs really load, its files' owners and modes, and
# lintian's verdict.
set -eu
deb=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = doridaduzadi ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), the project's is $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description"
case "$(basename "$deb")" in
    "doridaduzadi_${version}_amd64.deb") ;;
    *) fail "file name $(basename "$deb")" ;;
esac

# Depends names exactly the packages holding the libraries the programs load.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
needed=$(find "$tree" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' sh {} \; -print |
    xargs objdump -p | awk '$1 == "NEEDED" { print $2 }' | sort -u)
[ -n "$needed" ] || fail "no program in the package loads any library"
wanted=$(for lib in $needed; do dpkg -S "*/x86_64-linux-gnu/$lib"; done |
    cut -d: -f1 | tr ', ' '\n\n' | grep -v '^$' | sort -u)
declared=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
[ "$wanted" = "$declared" ] || fail "Depends: $(echo $declared), the programs load: $(echo $wanted)"
# A dependency without a version only where Debian's own files for that
# library give none: its shlibs line names no version, or its symbols file
# dates every symbol the programs use to the library's first version (Debian
# 13's libx11-xcb1 is one).
for dep in $(field Depends | tr ',' '\n' | grep -v '(>= ' | sed 's/^ *//; s/ .*//'); do
    dpkg-query --control-list "$dep" | grep -qx symbols && continue
    dpkg-query --control-show "$dep" shlibs | grep -q '(>= ' &&
        fail "a dependency without a version, where $dep's shlibs gives one: $(field Depends)"
done
field Depends | grep -q -- '-dev' && fail "a development package in Depends"

# Everything owned by root; programs and the launcher executable, the rest not.
dpkg-deb -c "$deb" | while read -r mode owner size date time path; do
    [ "$owner" = root/root ] || fail "$path owned by $owner"
    case "$mode:$path" in
        d*:*) [ "$mode" = drwxr-xr-x ] || fail "$path is $mode" ;;
        *:./usr/games/* | *:./usr/lib/games/*) [ "$mode" = -rwxr-xr-x ] || fail "$path is $mode" ;;
        *) [ "$mode" = -rw-r--r-- ] || fail "$path is $mode" ;;
    esac
done

# No errors nor warnings (the remaining hardening notes are informational).
lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian: $(lintian "$deb" 2>/dev/null)"
echo "ok: $deb"
