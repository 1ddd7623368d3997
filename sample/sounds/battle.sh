#!/usr/bin/env bash
# Sound effects of the battle, made with sox (16-bit PCM, 22050 Hz):
#   battle.sh OUT   writes OUT/sound/se003.wav (refused), se071.wav (levelled
#   up / made), se106.wav and se107.wav (gem gained / the barrel breaks) and
#   the effects' sounds se201.wav-se206.wav (flame, frost, arrow, melee hit,
#   barrel burst, the finisher), and the sounds the effects play themselves
#   (efNNN.wav): short bursts of noise and tone. se001 and se002 come from
#   sounds.sh.
set -euo pipefail
out=$1
mkdir -p "$out/sound"
fmt=(-r 22050 -b 16 -e signed-integer -c 1)
# Repeatable noise and no dither: the same script gives the same bytes.
sox() { command sox -R -D "$@"; }
s=$out/sound

sox -n "${fmt[@]}" "$s/se003.wav" synth 0.18 square 220 fade q 0.005 0.18 0.06 gain -12
sox -n "${fmt[@]}" "$s/se071.wav" synth 0.4 sine 880:1760 fade q 0.01 0.4 0.2 gain -6
sox -n "${fmt[@]}" "$s/se106.wav" synth 0.3 pluck C6 pluck G6 fade q 0.002 0.3 0.2 gain -n -6
sox -n "${fmt[@]}" "$s/se107.wav" synth 0.35 brownnoise fade q 0.002 0.35 0.3 gain -n -4
sox -n "${fmt[@]}" "$s/se201.wav" synth 0.9 pinknoise lowpass 1800 fade q 0.05 0.9 0.5 gain -n -6
sox -n "${fmt[@]}" "$s/se202.wav" synth 0.9 sine 2400:3200 sine 3100 tremolo 18 60 fade q 0.01 0.9 0.6 gain -n -8
sox -n "${fmt[@]}" "$s/se203.wav" synth 0.3 whitenoise gain -6 highpass 2500 fade q 0.002 0.3 0.25 gain -n -8
sox -n "${fmt[@]}" "$s/se204.wav" synth 0.15 brownnoise lowpass 900 fade q 0.001 0.15 0.12 gain -n -3
sox -n "${fmt[@]}" "$s/se205.wav" synth 0.5 brownnoise fade q 0.001 0.5 0.4 gain -n -3
sox -n "${fmt[@]}" "$s/se206.wav" synth 2.5 sine 55:40 pinknoise fade q 0.3 2.5 1.0 gain -n -4

# The effects' own sounds: launches, flights, hits, bursts and the
# finisher's steps. Each name gets one of four kinds of sound in turn.
kinds=(
    "synth 0.25 whitenoise gain -6 highpass 1800 fade q 0.002 0.25 0.2 gain -n -10"
    "synth 0.4 brownnoise lowpass 1200 fade q 0.002 0.4 0.3 gain -n -6"
    "synth 0.5 sine 300:900 fade q 0.01 0.5 0.3 gain -n -10"
    "synth 0.8 pinknoise lowpass 2400 tremolo 12 40 fade q 0.02 0.8 0.5 gain -n -8"
)
i=0
for name in ef037 ef044 ef060 ef061 ef063 ef064 ef072 ef073 ef075 ef077b ef082 ef098 ef104 ef117b ef146b ef147 \
    ef148 ef153 ef359 ef720 ef803 ef805 ef930 ef931 ef933 ef940 ef940b; do
    # shellcheck disable=SC2086
    sox -n "${fmt[@]}" "$s/$name.wav" ${kinds[$((i % 4))]}
    i=$((i + 1))
done
