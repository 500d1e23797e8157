#!/bin/sh
# tests/web/libraries_test.sh NATIVE WASM_JS MODULE DATAFILE WEB_DIR: the
# show's digests from the native build and from the WebAssembly one (under
# node) must be the same, line for line. Skipped (77) where there is no
# WebAssembly build and no Emscripten to make one.
native=$1 wasm=$2 module=$3 datafile=$4 web=$5
unavailable=$(dirname "$(dirname "$wasm")")/web-libs/unavailable
if [ -f "$unavailable" ]; then
    echo "skipped: no WebAssembly build could be made here: $(cat "$unavailable")"
    exit 77
fi
if [ ! -f "$wasm" ]; then
    command -v emcc > /dev/null || { echo "skipped: no WebAssembly build and no Emscripten (make web)"; exit 77; }
    echo "no $wasm: make web builds it"
    exit 1
fi
. "$web/emscripten-env.sh"
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
"$native" "$module" "$datafile" > "$dir/native" || { echo "the native digest failed"; exit 1; }
node "$wasm" "$module" "$datafile" > "$dir/wasm" || { echo "the WebAssembly digest failed"; exit 1; }
lines=$(wc -l < "$dir/native")
[ "$lines" -gt 1000 ] || { echo "too few digests: $lines"; exit 1; }
if ! cmp -s "$dir/native" "$dir/wasm"; then
    # Which library plays or draws the show differently: libxmp makes the
    # mix lines, Allegro the retrace lines.
    for part in "mix:libxmp" "retrace:Allegro"; do
        if [ "$(grep "^${part%%:*} " "$dir/native")" = "$(grep "^${part%%:*} " "$dir/wasm")" ]; then
            echo "${part#*:}: the same natively and in WebAssembly"
        else
            echo "${part#*:}: the WebAssembly build differs from the native one"
        fi
    done
    diff "$dir/native" "$dir/wasm" | head -20
    exit 1
fi
echo "libxmp and Allegro: the same $lines digests natively and in WebAssembly"
