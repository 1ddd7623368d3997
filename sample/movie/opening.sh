#!/usr/bin/env bash
# The opening movie: a title card "QUORIN" sliding in over a moving sky, 3 s
# at 25 frames per second, 320x240, MPEG-4 video with a PCM tone in AVI (the
# movie player reads AVI only).
#   opening.sh FONT OUT   writes OUT/movie/opening.avi
set -euo pipefail
font=$1
out=$2/movie
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The sky is twice as wide as the frame; the movie pans across it.
convert -size 240x640 gradient:'#10204a-#e07838' -rotate 90 \
    -fill '#ffffff20' -draw 'circle 120,60 120,100' -draw 'circle 470,170 470,195' "$tmp/sky.png"
convert -size 320x110 xc:none -font "$font" -gravity center \
    -fill '#00000080' -pointsize 56 -annotate +3+3 'QUORIN' \
    -fill '#ffe6a0' -stroke '#6a3a10' -strokewidth 2 -annotate +0+0 'QUORIN' \
    -stroke none -fill '#ffffffd0' -pointsize 18 -annotate +0+42 'sample story' "$tmp/title.png"
ffmpeg -nostdin -loglevel error -y \
    -loop 1 -framerate 25 -i "$tmp/sky.png" -loop 1 -framerate 25 -i "$tmp/title.png" \
    -f lavfi -i 'sine=frequency=330:sample_rate=22050:duration=3' \
    -f lavfi -i 'sine=frequency=495:sample_rate=22050:duration=3' \
    -filter_complex "[0]crop=320:240:x='t*100':y=0[bg];[bg][1]overlay=x='max(0,320-t*320)':y=65,fade=t=in:d=0.4,fade=t=out:st=2.5:d=0.5,format=yuv420p[v];[2][3]amerge=inputs=2,volume=0.3,afade=t=in:d=0.3,afade=t=out:st=2.4:d=0.6[a]" \
    -map '[v]' -map '[a]' -t 3 -c:v mpeg4 -q:v 3 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact \
    -f avi "$out/opening.avi.~tmp"
mv "$out/opening.avi.~tmp" "$out/opening.avi"
