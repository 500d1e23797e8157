#!/bin/sh
# web/libraries.sh DIR: libxmp and Allegro 4.4 built for WebAssembly from
# Debian's own source packages, at the versions installed for the native
# build (so that both play the same show), into DIR/<package>-<version>/.
# Each is built once per version: a later run finds it there and fetches and
# builds nothing. Prints the two install prefixes, libxmp's first.
#
# The sources come through apt-get with a list of our own (deb-src for the
# machine's own mirror and suite), so nothing under /etc/apt changes.
set -eu
dir=$(mkdir -p "$1" && cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emscripten-env.sh"
jobs=$(nproc)
# Newer compilers (a later Debian's Emscripten) make these old C habits of
# both libraries errors; they change nothing in the code made.
lenient="-Wno-error=implicit-function-declaration -Wno-error=int-conversion -Wno-error=incompatible-pointer-types"

# The installed version of a source package, from its development package.
installed_version() { dpkg-query -W -f='${source:Version}' "$1" 2> /dev/null; }

rm -f "$dir/unavailable"
xmp_version=$(installed_version libxmp-dev)
allegro_version=$(installed_version liballegro4-dev)
[ -n "$xmp_version" ] && [ -n "$allegro_version" ] || {
    echo "web/libraries.sh: libxmp-dev and liballegro4-dev must be installed (make deps)" >&2
    exit 1
}
# Folder names without the epoch ("2:"): a colon would end a search path.
xmp_prefix=$dir/libxmp-${xmp_version#*:}
allegro_prefix=$dir/allegro4.4-${allegro_version#*:}

# --- the private source list ---------------------------------------------

apt_dir=$dir/apt
apt_opts() {
    echo "-o Dir::Etc::SourceList=$apt_dir/sources.list -o Dir::Etc::SourceParts=/dev/null" \
        "-o Dir::State::Lists=$apt_dir/lists -o Dir::Cache=$apt_dir/cache -o Debug::NoLocking=1"
    # root downloads into our own folder, which apt's own user may not write
    [ "$(id -u)" != 0 ] || echo "-o APT::Sandbox::User=root"
}

# The mirror and suite the machine installs from: the first main component
# apt knows that is neither a security nor an updates suite.
machine_mirror() {
    apt-cache policy | awk '/ Packages$/ && $3 ~ /\/main$/ {
        split($3, s, "/"); if (s[1] !~ /-/) { print $2, s[1]; exit } }'
}

source_lists() {
    [ -s "$apt_dir/sources.list" ] && ls "$apt_dir"/lists/*Sources* > /dev/null 2>&1 && return
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    set -- $(machine_mirror)
    [ $# = 2 ] || {
        echo "web/libraries.sh: no Debian mirror found in apt's sources" >&2
        exit 1
    }
    # Debian's archive keys, under the name this release gives them; without
    # the file apt's own trusted keys do.
    options=""
    for keyring in /usr/share/keyrings/debian-archive-keyring.gpg /usr/share/keyrings/debian-archive-keyring.pgp; do
        [ -f "$keyring" ] && options="[signed-by=$keyring] " && break
    done
    echo "deb-src $options$1 $2 main" > "$apt_dir/sources.list"
    apt-get $(apt_opts) -qq update
}

# The mirror has no source for package $1 at version $2 (not even its
# upstream tarball): the page cannot be built here. Said on standard error and
# in DIR/unavailable, where the page's tests read why they cannot run; status
# 75 tells it apart from a build that failed.
no_source() {
    reason="the mirror gave no source for $1 $2 (apt-get source failed; see above)"
    echo "web/libraries.sh: $reason" >&2
    echo "$reason" > "$dir/unavailable"
    exit 75
}

# Fetches and unpacks source package $1 at version $2 into $3. Where the
# mirror cannot give Debian's own changes (it has answered 404 for
# allegro4.4's), the upstream tarball alone: those changes are packaging.
fetch_source() {
    source_lists
    work=$dir/src
    rm -rf "$work" && mkdir -p "$work"
    if ! (cd "$work" && apt-get $(apt_opts) -qq source "$1=$2" > /dev/null 2>&1); then
        rm -rf "$work" && mkdir -p "$work"
        (cd "$work" && apt-get $(apt_opts) -qq source --tar-only "$1=$2" > /dev/null) || no_source "$1" "$2"
        (cd "$work" && for t in *.orig.tar.*; do tar xf "$t"; done)
    fi
    src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [ -n "$src" ] || {
        echo "web/libraries.sh: no source tree for $1 $2" >&2
        exit 1
    }
    rm -rf "$3" && mv "$src" "$3"
    rm -rf "$work"
}

build_xmp() {
    [ -f "$xmp_prefix/lib/libxmp.a" ] && return
    echo "Building libxmp $xmp_version for WebAssembly (once)" >&2
    fetch_source libxmp "$xmp_version" "$dir/libxmp-src"
    (
        cd "$dir/libxmp-src"
        CFLAGS="-O2 $lenient" emconfigure ./configure --enable-static --disable-shared --prefix="$xmp_prefix" \
            > build.log 2>&1
        emmake make -j"$jobs" install >> build.log 2>&1
    ) || {
        echo "web/libraries.sh: libxmp's build failed: see $dir/libxmp-src/build.log" >&2
        exit 1
    }
    rm -rf "$dir/libxmp-src"
}

build_allegro() {
    [ -f "$allegro_prefix/lib/liballeg.a" ] && return
    echo "Building Allegro $allegro_version for WebAssembly (once)" >&2
    fetch_source allegro4.4 "$allegro_version" "$dir/allegro-src"
    (
        # Software only: no drivers, add-ons, tools or examples. RT_LIBRARY
        # names a library that is there (Emscripten's libc has the clock).
        emcmake cmake -S "$dir/allegro-src" -B "$dir/allegro-src/build" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_FLAGS="$lenient" \
            -DCMAKE_INSTALL_PREFIX="$allegro_prefix" -DSHARED=off -DWANT_X11=off -DWANT_OSS=off -DWANT_ALSA=off \
            -DWANT_JACK=off -DWANT_SGIAUDIO=off -DWANT_MODULES=off -DWANT_ALLEGROGL=off -DWANT_LOADPNG=off \
            -DWANT_LOGG=off -DWANT_JPGALLEG=off -DWANT_EXAMPLES=off -DWANT_TOOLS=off -DWANT_TESTS=off \
            -DWANT_DOCS=off -DRT_LIBRARY=c > "$dir/allegro-build.log" 2>&1
        cmake --build "$dir/allegro-src/build" -j"$jobs" --target install >> "$dir/allegro-build.log" 2>&1
    ) || {
        echo "web/libraries.sh: Allegro's build failed: see $dir/allegro-build.log" >&2
        exit 1
    }
    rm -rf "$dir/allegro-src" "$dir/allegro-build.log"
}

build_xmp
build_allegro
echo "$xmp_prefix"
echo "$allegro_prefix"
