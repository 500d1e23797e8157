#!/bin/sh
# web/build.sh BUILD_DIR: the page in BUILD_DIR/web (make web). The native
# build's tools make the datafile and the module; libxmp and Allegro are
# built for WebAssembly from Debian's sources once (web/libraries.sh).
set -eu
build=$(mkdir -p "$1" && cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v emcc > /dev/null || {
    echo "web/build.sh: Emscripten is not installed (make web installs the emscripten package)" >&2
    exit 1
}
. "$here/emscripten-env.sh"
jobs=${JOBS:-$(nproc)}

cmake --build "$build" -j "$jobs" --target datafile module text_font
# Status 75 from it: the mirror has no source for a library (said why).
libraries=$("$here/libraries.sh" "$build/web-libs") || exit $?
set -- $libraries
emcmake cmake -S "$here" -B "$build/web-build" -DCMAKE_BUILD_TYPE=Release -DDZD_NATIVE_BUILD="$build" \
    -DDZD_XMP_PREFIX="$1" -DDZD_ALLEGRO_PREFIX="$2" -DDZD_WEB_OUT="$build/web" > /dev/null
cmake --build "$build/web-build" -j "$jobs"
echo "The page is in $build/web"
