#!/bin/sh
# record/preview.sh: the README's moving picture and strip of stills, cut from
# the archival recording. Moments are placed from the recording's chapters (one
# per order position of the music), so they follow the show if its music moves.
#   preview.sh RECORDING.mkv OUT-DIR   writes OUT-DIR/preview.webp, OUT-DIR/stills.png
set -eu
recording=$1
out=$2
fps=20
width=480   # 4:3 at 480x360: each VGA pixel 1.5 wide, 1.8 tall
height=360
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Chapter starts, "N SECONDS" a line, for positions 0, 1, 2 ...
ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 "$recording" |
  awk -F, '{ sub("position ", "", $2); print $2, $1 }' > "$work/chapters"
at() {  # at POSITION OFFSET: seconds into the recording
  awk -v p="$1" -v d="$2" '$1 == p { printf "%.3f", $2 + d; found = 1 } END { if (!found) exit 1 }' "$work/chapters"
}
# The VGA's frame rate, as "N/D".
rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$recording")
still_at() {  # still_at POSITION OFFSET: a time that picks the first frame at or after that moment
  # Half a frame before that frame starts: FFmpeg releases differ in the frame
  # they give for a time on a frame's very start, never for one between two
  # frames. A frame that starts a twentieth of a frame or less before the
  # moment counts as at it: a chapter starts on its first frame, rounded to
  # the millisecond.
  echo "$(at "$1" "$2") $rate" | awk '{ split($2, r, "/"); fps = r[1] / r[2]; k = $1 * fps - 0.05
    k = (k == int(k) || k < 0) ? int(k) : int(k) + 1; printf "%.6f", (k - 0.5) / fps }'
}

# The animation: what it shows, the position it starts from, offset and length
# in seconds.
cat > "$work/scenes" <<EOF
opening 1 -0.1 2.6
caption 2 0.2 2.0
flashes 8 0.0 2.6
fire 10 0.7 3.0
poem 12 0.4 2.0
closing 22 -0.6 3.0
EOF
n=0
graph=""
labels=""
while read -r name position offset length; do
  start=$(at "$position" "$offset")
  end=$(echo "$start $length" | awk '{ printf "%.3f", $1 + $2 }')
  graph="$graph[v$n]trim=start=$start:end=$end,setpts=PTS-STARTPTS[s$n];"
  labels="$labels[s$n]"
  n=$((n + 1))
done < "$work/scenes"
split="[0:v]split=$n"
i=0
while [ $i -lt $n ]; do split="$split[v$i]"; i=$((i + 1)); done
# Enlarged by whole pixels first, then smoothed down: sharp, as in the window.
ffmpeg -nostdin -v error -y -i "$recording" -filter_complex \
  "$split;$graph${labels}concat=n=$n:v=1:a=0,fps=$fps,scale=960:600:flags=neighbor,scale=$width:$height:flags=area,setsar=1[out]" \
  -map "[out]" -c:v libwebp_anim -lossless 0 -quality 70 -compression_level 4 -loop 0 "$out/preview.webp"

# The strip: one still at each of a few cues.
cat > "$work/stills" <<EOF
1 1.2
2 0.5
8 0.15
10 3.0
12 0.8
16 1.0
22 0.05
EOF
i=0
while read -r position offset; do
  ffmpeg -nostdin -v error -y -ss "$(still_at "$position" "$offset")" -i "$recording" -frames:v 1 \
    -vf "scale=960:600:flags=neighbor,scale=240:180:flags=area,setsar=1" "$work/still$i.png"
  i=$((i + 1))
done < "$work/stills"
convert "$work"/still*.png -background black -splice 4x0 +append -chop 4x0 "$out/stills.png"
ls -l "$out/preview.webp" "$out/stills.png"
