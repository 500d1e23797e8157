# web/emscripten-env.sh: sourced before running Debian's Emscripten.
# Debian's own JavaScript modules (acorn, which emcc's optimiser needs) live
# in /usr/share/nodejs, which only Debian's build of node searches by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Emscripten 3.1.6's loader takes node's own fetch (node 18 and later) for a
# browser's and fails on a file path: configure's test programs run under
# node, so they need the older way of reading files.
case "${NODE_OPTIONS:-}" in
*--no-experimental-fetch*) ;;
*) node --no-experimental-fetch -e 0 > /dev/null 2>&1 && export NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--no-experimental-fetch" ;;
esac
