#!/usr/bin/env bash
# Voices of the sample game: espeak-ng speaks each line of LINES, ffmpeg makes
# the MP3 the game reads; "_none" is a short silence (the start-up plays it).
#   voices.sh LINES OUT   writes OUT/voice/<FILE>.mp3
set -euo pipefail
lines=$1
out=$2/voice
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mp3() { # wav mp3
    ffmpeg -nostdin -loglevel error -y -i "$1" -map_metadata -1 -fflags +bitexact \
        -ac 1 -ar 22050 -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 "$2.~tmp.mp3"
    mv "$2.~tmp.mp3" "$2"
}
while read -r file voice text; do
    case "$file" in '' | '#'*) continue ;; esac
    espeak-ng -v "$voice" -s 150 -w "$tmp/$file.wav" "$text"
    mp3 "$tmp/$file.wav" "$out/$file.mp3"
done <"$lines"
sox -R -D -n -r 22050 -b 16 -c 1 "$tmp/_none.wav" trim 0 0.1
mp3 "$tmp/_none.wav" "$out/_none.mp3"
