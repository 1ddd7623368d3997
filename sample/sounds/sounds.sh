#!/usr/bin/env bash
# Sound effects and music of the sample game, made with sox.
#   sounds.sh OUT   writes OUT/sound/se001.wav, se002.wav, se010.wav and
#                   OUT/music/bgm01a.wav, bgm01b.wav, bgm02a.wav, bgm02b.wav
# Everything is 16-bit PCM at 22050 Hz with the plain 44-byte header the
# music streamer expects. A music file "a" plays alone (mode 0 or 1: it loops
# seamlessly, every voice ends in silence at the bar line) or as the intro of
# mode 2, whose loop file "b" has the same format.
set -euo pipefail
out=$1
mkdir -p "$out/sound" "$out/music"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fmt=(-r 22050 -b 16 -e signed-integer)
# Repeatable noise and no dither: the same script gives the same bytes.
sox() { command sox -R -D "$@"; }

# Decide: a short bright blip. Cancel: the same falling, lower.
sox -n "${fmt[@]}" -c 1 "$out/sound/se001.wav" synth 0.09 sine 1320:1760 fade q 0.005 0.09 0.05 gain -4
sox -n "${fmt[@]}" -c 1 "$out/sound/se002.wav" synth 0.12 sine 660:440 fade q 0.005 0.12 0.07 gain -4
# The story's chime: three bell-like partials, slowly fading.
sox -n "${fmt[@]}" -c 1 "$out/sound/se010.wav" synth 1.6 pluck E6 pluck B6 pluck E7 \
    fade q 0.002 1.6 1.2 gain -n -6

# One bar of a soft pad chord: NOTES... LENGTH, faded in and out so that bars
# join without clicks.
chord() { # file length notes...
    local file=$1 len=$2
    shift 2
    local synth=()
    for n in "$@"; do synth+=(sine "$n"); done
    sox -n "${fmt[@]}" -c 2 "$file" synth "$len" "${synth[@]}" tremolo 4 20 \
        fade h 0.4 "$len" 0.6 gain -n -14
}
# A plucked melody line over the bar.
melody() { # file length notes...
    local file=$1 len=$2
    shift 2
    local parts=() i=0 step
    step=$(awk -v l="$len" -v n="$#" 'BEGIN { printf "%.3f", l / n }')
    for n in "$@"; do
        sox -n "${fmt[@]}" -c 2 "$tmp/m$i.wav" synth "$step" pluck "$n" fade q 0.005 "$step" 0.3 gain -n -12
        parts+=("$tmp/m$i.wav")
        i=$((i + 1))
    done
    sox "${parts[@]}" "$file"
}
bar() { # file length "chord notes" "melody notes"
    local file=$1 len=$2
    # shellcheck disable=SC2086
    chord "$tmp/c.wav" "$len" $3
    # shellcheck disable=SC2086
    melody "$tmp/l.wav" "$len" $4
    sox -m "$tmp/c.wav" "$tmp/l.wav" "$file"
}
song() { # out bar-length bars... ("chord|melody")
    local file=$1 len=$2
    shift 2
    local bars=() i=0
    for b in "$@"; do
        bar "$tmp/bar$i.wav" "$len" "${b%%|*}" "${b#*|}"
        bars+=("$tmp/bar$i.wav")
        i=$((i + 1))
    done
    sox "${bars[@]}" "$tmp/song.wav"
    sox "$tmp/song.wav" "${fmt[@]}" -c 2 "$file" norm -3
}

# Title theme: a calm I-vi-IV-V in C, 8 bars of 2.5 s (20 s).
title=(
    "C3 G3 C4 E4|E5 G5 C6 G5"  "A2 E3 A3 C4|A5 C6 E6 C6"
    "F2 C3 F3 A3|F5 A5 C6 A5"  "G2 D3 G3 B3|G5 B5 D6 B5"
    "C3 G3 C4 E4|C6 B5 G5 E5"  "A2 E3 A3 C4|E5 A5 C6 A5"
    "F2 C3 F3 A3|A5 G5 F5 C5"  "G2 D3 G3 B3|D5 G5 B5 D6"
)
song "$out/music/bgm01a.wav" 2.5 "${title[@]}"
# Its loop part for the intro-then-loop mode: the second half again.
song "$out/music/bgm01b.wav" 2.5 "${title[@]:4}"

# Scene theme: brighter D major, 10 bars of 2 s (20 s).
scene=(
    "D3 A3 D4 F#4|D5 F#5 A5 F#5 D5 A4"  "B2 F#3 B3 D4|B4 D5 F#5 D5 B4 F#4"
    "G2 D3 G3 B3|G5 B5 D6 B5 G5 D5"     "A2 E3 A3 C#4|A5 C#6 E6 C#6 A5 E5"
    "D3 A3 D4 F#4|F#5 E5 D5 E5 F#5 A5"  "G2 D3 G3 B3|B5 A5 G5 A5 B5 D6"
    "E3 B3 E4 G4|E5 G5 B5 G5 E5 B4"     "A2 E3 A3 C#4|C#5 E5 A5 E5 C#5 A4"
    "G2 D3 G3 B3|D5 G5 B5 G5 D5 B4"     "A2 E3 A3 C#4|E5 A5 C#6 E6 C#6 A5"
)
song "$out/music/bgm02a.wav" 2 "${scene[@]}"
song "$out/music/bgm02b.wav" 2 "${scene[@]:4}"
