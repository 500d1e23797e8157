#!/bin/sh
# bench/shell/with_pipewire.sh: runs a command beside a private PipeWire
# (pipewire, wireplumber, pipewire-pulse on a session bus of its own) with
# one null sink, "speakers", as the default. The command finds the server's
# PulseAudio interface in BENCH_PIPEWIRE_SERVER; nothing of the machine's or
# the user's own sound is touched.
#   bench/shell/with_pipewire.sh build/bench/shell/bench_key_to_exit 20
set -u
dir=$(mktemp -d /tmp/dzd-pipewire.XXXXXX)
chmod 700 "$dir"
export XDG_RUNTIME_DIR="$dir"
unset PULSE_SERVER DISPLAY WAYLAND_DISPLAY
pids=""
stop() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap stop EXIT INT TERM
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || exit 1
export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
pids="$(echo "$bus" | sed -n 2p)"
pipewire >"$dir/pipewire.log" 2>&1 & pids="$! $pids"
sleep 0.5
wireplumber >"$dir/wireplumber.log" 2>&1 & pids="$! $pids"
pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 & pids="$! $pids"
export PULSE_SERVER="unix:$dir/pulse/native"
ready=no
for _ in $(seq 50); do
  if pactl info >/dev/null 2>&1; then ready=yes; break; fi
  sleep 0.1
done
if [ $ready = no ]; then echo "PipeWire's PulseAudio interface did not come up" >&2; exit 1; fi
pactl load-module module-null-sink sink_name=speakers >/dev/null
pactl set-default-sink speakers
unset PULSE_SERVER
BENCH_PIPEWIRE_SERVER="unix:$dir/pulse/native" "$@"
