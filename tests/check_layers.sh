#!/bin/sh
# Each layer keeps its system headers to itself: SDL, the terminal, the sound
# server, ALSA, the browser (Emscripten) and the system clock live in
# platform/, libxmp in music/. The show, the shell and
# the assets reach them only through our own interfaces. The layers below the
# shell never reach up into it: the show, the assets, the music and the
# platform know nothing of the program that runs them.
#   check_layers.sh <source-dir>
cd "$1" || exit 2
status=0
forbid() {  # forbid <pattern> <what> <folders...>
  pattern=$1; what=$2; shift 2
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" --include='*.cpp' --include='*.h' "$@")
  if [ -n "$hits" ]; then
    echo "$what included outside its layer:"; echo "$hits"; status=1
  fi
}
forbid 'SDL' 'SDL' shell show assets music
forbid 'termios\.h|sys/ioctl\.h|pty\.h' 'terminal headers' shell show assets music
forbid 'chrono|sys/time\.h|ctime' 'the system clock' shell show assets music
forbid 'pulse/|alsa/' 'the sound server and ALSA' shell show assets music
forbid 'emscripten' 'the browser' shell show assets music
forbid 'xmp\.h' 'libxmp' shell show assets platform
forbid 'shell/' 'the shell' show assets music platform
[ $status = 0 ] && echo "layers: clean"
exit $status
