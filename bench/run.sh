#!/bin/sh
# bench/run.sh: runs every benchmark program the build made under bench/.
#   bench/run.sh [build-dir]      (default: build)
# Window benchmarks start their own Xvfb when DISPLAY is unset.
build=${1:-build}
found=0
for program in $(find "$build/bench" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print 2>/dev/null | sort); do
  found=1
  echo "== $program"
  "$program" || echo "!! $program failed with status $?"
done
if [ "$found" = 0 ]; then
  echo "no benchmark programs under $build/bench (build first)" >&2
  exit 1
fi
