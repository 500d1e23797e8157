#!/bin/sh
# keep_block_strip.sh STRIP PROGRAM: strips PROGRAM's symbols and debugging
# sections but keeps the data block appended after its ELF image (an Allegro
# "#" datafile ends with the magic "slh+" and the block's length, big-endian,
# trailer included). strip alone would drop the block.
set -eu
strip_tool=$1
program=$2
block=$(mktemp)
trap 'rm -f "$block"' EXIT
if [ "$(tail -c 8 "$program" | head -c 4)" = "slh+" ]; then
    length=$(tail -c 4 "$program" | od -An -tu1 | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }')
    tail -c "$length" "$program" > "$block"
fi
"$strip_tool" --strip-unneeded --remove-section=.comment --remove-section=.note "$program"
cat "$block" >> "$program"
