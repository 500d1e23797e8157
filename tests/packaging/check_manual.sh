#!/bin/sh
# check_manual.sh PAGE...: each manual page formats without a warning from
# man and groff, and has the sections a reader looks for.
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
for page do
    [ -n "$page" ] || continue  # a page the build does not have
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null) ||
        fail "$page: man failed: $warnings"
    [ -z "$warnings" ] || fail "$page: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES; do
        echo "$text" | grep -qx "$section" || fail "$page: no $section section"
    done
    echo "ok: $page"
done
