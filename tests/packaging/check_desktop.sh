#!/bin/sh
# check_desktop.sh DESKTOP_FILE: valid for the desktop's menus, and a program
# in the games menu that runs the installed command with our icon, in no
# terminal (its console is shown in its own window).
set -eu
entry=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Terminal)" = false ] || fail "Terminal=$(value Terminal)"
[ "$(value Exec)" = doridaduzadi ] || fail "Exec=$(value Exec)"
[ "$(value Icon)" = doridaduzadi ] || fail "Icon=$(value Icon)"
value Categories | tr ';' '\n' | grep -qx Game || fail "Categories=$(value Categories)"
echo "ok: $entry"
