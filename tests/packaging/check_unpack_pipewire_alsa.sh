#!/bin/sh
# check_unpack_pipewire_alsa.sh SCRIPT: make test's copy of PipeWire's ALSA
# plugin is fetched at the version of the installed PipeWire, whatever its
# library package is called on the release, and a missing piece stops the
# script with a message instead of leaving the tests without a plugin. Runs
# against stand-ins for pkg-config, dpkg-query, apt-get and dpkg-deb; the
# library's owner, the versions apt can fetch and the package's contents are
# set per case.
set -eu
script=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin" "$dir/lib"
log=$dir/calls.log

cat > "$dir/bin/pkg-config" << EOF
#!/bin/sh
echo "$dir/lib"
EOF
# -S: the library's owner ("" when none has it); -W: that package's version.
cat > "$dir/bin/dpkg-query" << EOF
#!/bin/sh
owner=\$(cat "$dir/owner")
case \$1 in
    -S) [ -n "\$owner" ] || exit 1; echo "\$owner:amd64: \$2" ;;
    -W) case \$3 in "\$owner"|"\$owner:amd64") cat "$dir/installed_version" ;; esac ;;
esac
exit 0
EOF
# download: only the versions listed in fetchable (once updated: fetchable_late).
cat > "$dir/bin/apt-get" << EOF
#!/bin/sh
echo "apt-get \$*" >> "$log"
for a; do :; done
case "\$*" in
    *update*) cp "$dir/fetchable_late" "$dir/fetchable" 2>/dev/null; exit 0 ;;
esac
version=\${a#pipewire-alsa=}
grep -qx "\$version" "$dir/fetchable" || exit 100
echo "\$(cat "$dir/contents")" > "pipewire-alsa_\${version}_amd64.deb"
EOF
cat > "$dir/bin/dpkg-deb" << EOF
#!/bin/sh
echo "dpkg-deb \$*" >> "$log"
what=\$(cat "\$2")
[ "\$what" = plugin ] || exit 0
mkdir -p "\$3/usr/lib/x86_64-linux-gnu/alsa-lib"
touch "\$3/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pipewire.so"
EOF
cat > "$dir/bin/sudo" << 'EOF'
#!/bin/sh
exec "$@"
EOF
chmod +x "$dir/bin/"*

dest=$dir/unpacked
# case OWNER INSTALLED FETCHABLE FETCHABLE-AFTER-UPDATE CONTENTS: sets the
# stand-ins, runs the script; status and output in $status and $out.
case_of() {
    printf '%s' "$1" > "$dir/owner"
    printf '%s' "$2" > "$dir/installed_version"
    printf '%s\n' "$3" > "$dir/fetchable"
    printf '%s\n' "$4" > "$dir/fetchable_late"
    printf '%s' "$5" > "$dir/contents"
    rm -f "$log"
    touch "$log"
    status=0
    out=$(PATH="$dir/bin:$PATH" sh "$script" "$dest" 2>&1) || status=$?
}
plugin_there() { [ -n "$(find "$dest" -name libasound_module_pcm_pipewire.so 2> /dev/null)" ]; }

# Debian 12's and 13's library packages: the plugin at the library's version.
for owner in libpipewire-0.3-0 libpipewire-0.3-0t64; do
    rm -rf "$dest"
    case_of "$owner" 1.4.2-1 1.4.2-1 1.4.2-1 plugin
    [ "$status" = 0 ] || fail "$owner: status $status: $out"
    plugin_there || fail "$owner: no plugin unpacked: $(cat "$log")"
    grep -q "download.*pipewire-alsa=1.4.2-1$" "$log" || fail "$owner: not fetched at 1.4.2-1: $(cat "$log")"
    [ "$(cat "$dest/.version")" = 1.4.2-1 ] || fail "$owner: .version is not 1.4.2-1"
done

# Unpacked already at that version: nothing fetched. A new PipeWire: fetched again.
case_of libpipewire-0.3-0t64 1.4.2-1 1.4.2-1 1.4.2-1 plugin
[ "$status" = 0 ] && [ ! -s "$log" ] || fail "fetched again at the same version: $(cat "$log")"
case_of libpipewire-0.3-0t64 1.4.9-1 "" 1.4.9-1 plugin
[ "$status" = 0 ] && [ "$(cat "$dest/.version")" = 1.4.9-1 ] || fail "not refetched after an upgrade: $out"
grep -q "update" "$log" || fail "the lists were not fetched for a version they lacked: $(cat "$log")"

# What must stop the script with a message and leave no plugin claimed.
# name|owner|installed|fetchable|fetchable after update|contents|what the message says
while IFS='|' read -r name owner installed fetchable late contents says; do
    rm -rf "$dest"
    case_of "$owner" "$installed" "$fetchable" "$late" "$contents"
    [ "$status" != 0 ] || fail "$name: status 0: $out"
    echo "$out" | grep -q "$says" || fail "$name: the message does not say \"$says\": $out"
    [ ! -e "$dest/.version" ] || fail "$name: a version was written"
done << 'EOF'
no PipeWire installed||||||no installed package has
no version known|libpipewire-0.3-0t64||1.4.2-1|1.4.2-1|plugin|knows no version
not downloadable|libpipewire-0.3-0t64|1.4.2-1|||plugin|cannot download pipewire-alsa 1.4.2-1
package without the plugin|libpipewire-0.3-0t64|1.4.2-1|1.4.2-1|1.4.2-1|empty|has no libasound_module_pcm_pipewire.so
EOF

# The system's own plugin: nothing to do, not even a question to dpkg.
rm -rf "$dest"
mkdir -p "$dir/lib/alsa-lib"
touch "$dir/lib/alsa-lib/libasound_module_pcm_pipewire.so"
case_of "" "" "" "" ""
[ "$status" = 0 ] && [ ! -s "$log" ] && [ ! -e "$dest" ] || fail "the system's plugin was not enough: $out"

echo "ok: $script"
