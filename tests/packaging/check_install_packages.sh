#!/bin/sh
# check_install_packages.sh SCRIPT: the package installer of make run and make
# test never removes an installed package. It runs against stand-ins for
# dpkg-query, apt-get and sudo that know these packages:
#   present    installed already
#   plain      installable
#   clash      installable only by removing an installed package (pulseaudio
#              on Debian's PipeWire desktop)
#   unknown    not in the package lists until they are fetched, then plain
#   lateclash  not in the lists until they are fetched, then a clash
#   nosuch     in no list, even once fetched (a name this release lacks)
# A real install that would remove something writes REMOVED to the log.
set -eu
script=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
log=$dir/apt.log

cat > "$dir/bin/dpkg-query" << 'EOF'
#!/bin/sh
for name; do :; done
[ "$name" = present ] && printf 'install ok installed'
exit 0
EOF

cat > "$dir/bin/sudo" << 'EOF'
#!/bin/sh
exec "$@"
EOF

cat > "$dir/bin/apt-get" << EOF
#!/bin/sh
echo "\$*" >> "$log"
simulate=false
no_remove=false
command=""
packages=""
for a; do
    case \$a in
        -s) simulate=true ;;
        --no-remove) no_remove=true ;;
        -*) ;;
        update|install) command=\$a ;;
        *) packages="\$packages \$a" ;;
    esac
done
if [ "\$command" = update ]; then
    touch "$dir/updated"
    exit 0
fi
removes=false
for p in \$packages; do
    case \$p in
        unknown) [ -e "$dir/updated" ] || exit 100 ;;
        lateclash) [ -e "$dir/updated" ] || exit 100; removes=true ;;
        clash) removes=true ;;
        nosuch) exit 100 ;;
    esac
done
if \$removes; then
    \$no_remove && exit 100
    \$simulate || echo REMOVED >> "$log"
fi
\$simulate || echo "installed\$packages" >> "$log"
exit 0
EOF
chmod +x "$dir/bin/"*

run() {  # run PACKAGE...: the installer's output; the log starts empty
    rm -f "$log" "$dir/updated"
    touch "$log"
    PATH="$dir/bin:$PATH" sh "$script" "$@" || fail "the installer failed for: $*"
}
removed_nothing() {  # every real install asked apt to remove nothing, and none did
    if grep -q REMOVED "$log"; then fail "a package was removed: $(cat "$log")"; fi
    if grep "^install " "$log" | grep -v -q -- "--no-remove"; then
        fail "an install ran without --no-remove: $(cat "$log")"
    fi
    return 0
}

out=$(run present)
[ ! -s "$log" ] || fail "nothing missing, yet apt-get ran: $(cat "$log")"

out=$(run present plain clash)
removed_nothing
grep -qx "installed plain" "$log" || fail "plain was not installed: $(cat "$log")"
grep -q "^update" "$log" || fail "the lists were not fetched before installing"
echo "$out" | grep -q "would remove installed packages: clash$" || fail "clash was not named: $out"

out=$(run clash)
removed_nothing
grep -q "^update\|installed" "$log" && fail "only a clash missing, yet the lists were fetched or something installed"
echo "$out" | grep -q "clash$" || fail "clash was not named: $out"

out=$(run plain unknown lateclash)
removed_nothing
grep -qx "installed plain" "$log" || fail "plain was not installed one by one: $(cat "$log")"
grep -qx "installed unknown" "$log" || fail "unknown was not installed once the lists were fetched: $(cat "$log")"
echo "$out" | grep -q "would remove installed packages: lateclash$" || fail "lateclash was not named: $out"

# A package apt cannot find stops the installer, named; the rest still come in.
rm -f "$log" "$dir/updated"
touch "$log"
status=0
out=$(PATH="$dir/bin:$PATH" sh "$script" plain nosuch 2>&1) || status=$?
[ "$status" != 0 ] || fail "an unknown package passed: $out"
echo "$out" | grep -q "apt cannot install: nosuch" || fail "nosuch was not named: $out"
echo "$out" | grep -q "would remove" && fail "nosuch was taken for a clash: $out"
grep -qx "installed plain" "$log" || fail "plain was not installed beside an unknown package: $(cat "$log")"

echo "ok: $script"
