#!/usr/bin/env bash
# The effects' pictures, bmp/effect/NAME.png, 128x128 on transparency, white
# or pale so that the effects tint them. The name's family gives the shape:
#   ball    a soft glow          circle  a ring (the number sets its width)
#   beam    a vertical streak    cross   a four-pointed sparkle
#   explo   a burst              heart   a heart
#   ice     a crystal shard      magic   a sigil circle
#   shine   a star               smoke   a soft cloud
#   stone   a rock               thunder a zigzag bolt
#   wind    a swirl
source "$(dirname "$0")/common.sh"
dir=$out/bmp/effect
S=128

draw() { # name convert-arguments...
    local name=$1
    shift
    convert -size ${S}x${S} xc:none "$@" "$tmp/$name.png"
    save "$tmp/$name.png" "$dir/$name.png"
}
glow() { convert -size ${S}x${S} radial-gradient:"$1"-'#ffffff00' "$tmp/g.png"; }

for name in ball_02 ball_03 ball_05; do
    glow '#ffffffff'
    save "$tmp/g.png" "$dir/$name.png"
done
width=(01:4 02:8 04:12 10:3 11:6 17:10 18:16 19:2 21:20)
for w in "${width[@]}"; do
    draw "circle_${w%%:*}" -fill none -stroke white -strokewidth "${w#*:}" -draw "circle 64,64 64,$((8 + ${w#*:} / 2))"
done
draw beam_03 \( -size 32x${S} gradient:'#ffffffff-#ffffff00' \) -gravity center -composite
for name in cross_00 cross_01; do
    draw $name -fill white -draw 'polygon 64,0 70,58 128,64 70,70 64,128 58,70 0,64 58,58'
done
for name in explo_00 explo_16; do
    draw $name -fill '#fff8e0' \
        -draw 'polygon 64,4 76,44 116,20 90,56 124,70 86,80 104,118 66,92 40,124 44,84 4,88 36,62 8,30 48,42' \
        -fill white -draw 'circle 64,64 64,40'
done
draw heart_01 -fill white -draw 'circle 44,48 44,22' -draw 'circle 84,48 84,22' -draw 'polygon 20,58 108,58 64,112'
for name in ice_04 ice_05; do
    draw $name -fill '#e0f4ffe0' -stroke white -strokewidth 2 -draw 'polygon 64,2 88,40 76,126 52,126 40,40'
done
for name in magic_00 magic_01 magic_02; do
    draw $name -fill none -stroke white -strokewidth 3 -draw 'circle 64,64 64,6' -draw 'circle 64,64 64,18' \
        -draw 'polyline 64,8 97,110 13,47 115,47 31,110 64,8'
done
draw shine_00 -fill white -draw 'polygon 64,0 72,56 128,64 72,72 64,128 56,72 0,64 56,56' \
    -fill '#ffffffa0' -draw 'polygon 64,30 100,28 98,64 100,100 64,98 28,100 30,64 28,28'
convert -size ${S}x${S} xc:none -seed 7 +noise Random -channel A -fx 'exp(-((i-64)^2+(j-64)^2)/900)*0.8' \
    -channel RGB -fx '0.85+0.15*r' +channel "$tmp/smoke.png"
save "$tmp/smoke.png" "$dir/smoke_00.png"
for name in stone_06 stone_07; do
    draw $name -fill '#a09a90' -stroke '#605850' -strokewidth 3 -draw 'polygon 20,70 40,24 90,18 116,60 98,108 40,110'
done
for name in thunder_00 thunder_08; do
    draw $name -fill none -stroke white -strokewidth 6 -draw 'polyline 70,0 46,50 80,62 40,128'
done
for name in wind_00 wind_03; do
    draw $name -fill none -stroke '#ffffffc0' -strokewidth 5 \
        -draw 'path "M 64,64 m 0,-8 a 8,8 0 1,1 -8,8 a 20,20 0 1,1 20,-20 a 36,36 0 1,1 -36,36 a 52,52 0 1,1 52,-52"'
done
# The cut-in's two scrolling streak layers: pale horizontal streaks that fade
# towards both ends.
draw cutin -fill '#ffffffc0' -draw 'rectangle 0,20 127,26' -draw 'rectangle 0,58 127,70' -draw 'rectangle 0,100 127,104' \
    \( -size ${S}x${S} gradient:'#ffffff00-#ffffffff' -rotate 90 \) -compose DstIn -composite
draw effect06 -fill none -stroke '#ffffffe0' -strokewidth 4 -draw 'line 0,32 127,40' -draw 'line 0,80 127,72' \
    -stroke '#ffffff80' -strokewidth 10 -draw 'line 0,60 127,60'
