#!/usr/bin/env bash
# Scene backgrounds, 800x600: bmp/visual/harbor.png (a harbour at dusk, blue
# and teal) and bmp/visual/market.png (a market street, warm orange and brown).
source "$(dirname "$0")/common.sh"
dir=$out/bmp/visual

# Harbour: sky, low sun, far hills, the sea with wave lines, a lighthouse,
# a pier and a sailing boat.
convert -size 800x330 gradient:'#123a6a-#5aa0c0' \
    \( -size 700x700 radial-gradient:'#ffd8a090-#ffd8a000' -geometry +210-50 \) -composite \
    -fill '#ffe6b0' -draw 'circle 560,300 560,270' \
    -fill '#2a5a70' -draw 'path "M 0,330 Q 120,250 250,300 T 520,290 T 800,300 L 800,330 Z"' \
    "$tmp/sky.png"
convert -size 800x270 gradient:'#1a8a94-#0a3a58' "$tmp/sea.png"
convert "$tmp/sky.png" "$tmp/sea.png" -append \
    -fill '#ffe6b060' -draw 'rectangle 530,332 590,336' -draw 'rectangle 520,346 600,349' \
    -draw 'rectangle 540,362 580,364' \
    -fill none -stroke '#bfe8f060' -strokewidth 2 \
    -draw 'bezier 40,400 80,390 120,410 160,400' -draw 'bezier 260,450 300,440 340,460 380,450' \
    -draw 'bezier 600,420 640,410 680,430 720,420' -draw 'bezier 120,520 160,510 200,530 240,520' \
    -draw 'bezier 460,540 500,530 540,550 580,540' \
    -stroke none \
    -fill '#e8e0d0' -draw 'polygon 690,330 730,330 722,170 698,170' \
    -fill '#c84038' -draw 'polygon 694,280 726,280 724,240 696,240' \
    -draw 'polygon 699,200 721,200 720,185 700,185' \
    -fill '#303840' -draw 'rectangle 692,150 728,172' \
    -fill '#fff2a0' -draw 'rectangle 700,154 720,168' \
    -fill '#5a3a22' -draw 'rectangle 0,470 330,492' \
    -fill '#3e2816' -draw 'rectangle 30,492 44,600' -draw 'rectangle 130,492 144,600' \
    -draw 'rectangle 230,492 244,600' \
    -stroke '#3e2816' -strokewidth 2 -draw 'line 0,481 330,481' -stroke none \
    -fill '#6a3c20' -draw 'polygon 360,420 520,420 500,450 380,450' \
    -fill '#4a2a14' -draw 'rectangle 436,300 442,420' \
    -fill '#f4efe0' -draw 'polygon 444,306 444,410 510,410' \
    -fill '#e0d8c8' -draw 'polygon 434,320 434,410 380,410' \
    -fill '#ffffffa0' -draw 'path "M 180,120 q 10,-8 20,0 q 10,-8 20,0"' \
    -fill none -stroke '#203040' -strokewidth 2 \
    -draw 'path "M 180,120 q 10,-8 20,0 q 10,-8 20,0"' -draw 'path "M 250,90 q 8,-6 16,0 q 8,-6 16,0"' \
    "$tmp/harbor.png"
save "$tmp/harbor.png" "$dir/harbor.png"

# Market: an orange evening sky, houses, striped awnings over stalls with
# fruit crates, lanterns and a cobbled street.
convert -size 800x600 gradient:'#f0a050-#7a4020' \
    -fill '#8a5030' -draw 'rectangle 0,80 220,420' -draw 'rectangle 580,60 800,420' \
    -fill '#a86038' -draw 'rectangle 220,140 580,420' \
    -fill '#6a3820' -draw 'polygon 0,80 110,20 220,80' -draw 'polygon 580,60 690,0 800,60' \
    -draw 'polygon 220,140 400,70 580,140' \
    -fill '#ffd890' -draw 'rectangle 40,120 80,170' -draw 'rectangle 140,120 180,170' \
    -draw 'rectangle 620,100 660,150' -draw 'rectangle 720,100 760,150' \
    -draw 'rectangle 300,180 340,230' -draw 'rectangle 460,180 500,230' \
    -fill '#5a3018' -draw 'rectangle 0,420 800,600' \
    -fill '#6e3c20' \
    -draw 'roundrectangle 10,440 90,470 8,8' -draw 'roundrectangle 110,450 200,480 8,8' \
    -draw 'roundrectangle 230,440 320,470 8,8' -draw 'roundrectangle 350,455 440,485 8,8' \
    -draw 'roundrectangle 470,440 560,470 8,8' -draw 'roundrectangle 590,452 680,482 8,8' \
    -draw 'roundrectangle 700,440 790,470 8,8' -draw 'roundrectangle 40,510 140,545 8,8' \
    -draw 'roundrectangle 180,520 290,555 8,8' -draw 'roundrectangle 330,510 440,545 8,8' \
    -draw 'roundrectangle 480,522 590,557 8,8' -draw 'roundrectangle 630,510 740,545 8,8' \
    "$tmp/base.png"
# Stalls: posts, a counter, a striped awning and a crate of fruit.
stall() { # x y awning-colour fruit-colour
    local x=$1 y=$2 c=$3 f=$4 s=""
    for k in 0 2 4; do s="$s -draw 'rectangle $((x + k * 30)),$y $((x + k * 30 + 30)),$((y + 40))'"; done
    eval convert "$tmp/base.png" \
        -fill "'#4a2810'" -draw "'rectangle $((x + 6)),$((y + 30)) $((x + 14)),$((y + 170))'" \
        -draw "'rectangle $((x + 136)),$((y + 30)) $((x + 144)),$((y + 170))'" \
        -fill "'#f4e8d0'" -draw "'rectangle $x,$y $((x + 150)),$((y + 40))'" \
        -fill "'$c'" "$s" \
        -fill "'#7a4a24'" -draw "'rectangle $((x - 6)),$((y + 110)) $((x + 156)),$((y + 170))'" \
        -fill "'#a06a38'" -draw "'rectangle $((x + 10)),$((y + 88)) $((x + 140)),$((y + 112))'" \
        -fill "'$f'" -draw "'circle $((x + 30)),$((y + 86)) $((x + 30)),$((y + 74))'" \
        -draw "'circle $((x + 58)),$((y + 86)) $((x + 58)),$((y + 74))'" \
        -draw "'circle $((x + 86)),$((y + 86)) $((x + 86)),$((y + 74))'" \
        -draw "'circle $((x + 114)),$((y + 86)) $((x + 114)),$((y + 74))'" \
        -draw "'circle $((x + 44)),$((y + 70)) $((x + 44)),$((y + 58))'" \
        -draw "'circle $((x + 72)),$((y + 70)) $((x + 72)),$((y + 58))'" \
        -draw "'circle $((x + 100)),$((y + 70)) $((x + 100)),$((y + 58))'" \
        "$tmp/base.png"
}
stall 40 260 '#c83828' '#e84a30'
stall 325 250 '#2a7a5a' '#f0c030'
stall 610 260 '#c06818' '#a8d040'
# Lanterns on a string across the street.
convert "$tmp/base.png" -fill none -stroke '#3a2010' -strokewidth 2 \
    -draw 'bezier 0,40 260,120 540,120 800,40' -stroke none -fill '#ff5a30' \
    -draw 'ellipse 120,86 12,16 0,360' -draw 'ellipse 260,108 12,16 0,360' \
    -draw 'ellipse 400,113 12,16 0,360' -draw 'ellipse 540,108 12,16 0,360' \
    -draw 'ellipse 680,86 12,16 0,360' -fill '#ffd080a0' \
    -draw 'ellipse 120,86 5,9 0,360' -draw 'ellipse 260,108 5,9 0,360' \
    -draw 'ellipse 400,113 5,9 0,360' -draw 'ellipse 540,108 5,9 0,360' \
    -draw 'ellipse 680,86 5,9 0,360' "$tmp/market.png"
save "$tmp/market.png" "$dir/market.png"
