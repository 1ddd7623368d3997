#!/usr/bin/env bash
# Pictures of the battle:
#   sprite/unit001.png ... unit009.png  the units' sheets: nine 64x96 frames
#       (standing twice, running twice, striking, casting, hurt, down, in the air)
#   bmp/bust01.png ... bust09.png       the units' faces, 96x96 (the camp's
#       status screen names them by the race in two digits)
#   bmp/BtFace/face001.png ... face009.png  the same faces for the status window
#   bmp/cutin01.png                     the warlord's cut-in, 512x160
#   bmp/effect/cut_Warlord.png          the finisher's cut-in portrait, 256x384
#   bmp/btpanel.png                     the turn list's sheet, 256x256: rings,
#       glows, order mark, gauge plates and strips, the facing arrow
#   bmp/btcur01.png, btcur02.png        cursor tiles (move, aim), 64x64
#   bmp/bttex01.png                     the units' ground shadow, 64x64
#   bmp/bttex08.png                     unit marks and pop-up glyphs: eight
#       32x32 cells a row (arrows, ring, star, "!", "?", digits 0-9 below)
#   bmp/btst00.png, btst01.png          the status screen's sheets, 256x256
#   bmp/bttex07.png                     the camp status screen's texture, 256x256
#   bmp/effect/btltex05.png, btltex06.png  the floating numbers' glyph sheets:
#       256x256, digit cells of 32x48, digits 0-6 in one row and 7-9 in the
#       next (rows 0/96 and 48/144 of btltex05; 96/144 and 0/48 of btltex06),
#       the word glyph at (96, 96) of btltex05, the suffix at (96, 48) of btltex06
#   sprite/step_splash.png              a footstep's dust on grass: three 32x16
#       frames of a growing, fading puff
source "$(dirname "$0")/common.sh"
dir=$out/bmp

# ---- Units ----
# One 64x96 figure: FILE POSE COLOUR DARK SKIN WEAPON
figure() {
    local file=$1 pose=$2 coat=$3 dark=$4 skin=$5 weapon=$6 lean=0 body=()
    case $pose in
    run) lean=6 ;;
    hurt) lean=-8 ;;
    esac
    if [ "$pose" = down ]; then
        convert -size 64x96 xc:none -fill '#00000040' -draw 'ellipse 32,92 26,4 0,360' \
            -fill "$dark" -draw 'roundrectangle 6,78 50,92 6,6' -fill "$coat" -draw 'roundrectangle 8,80 48,90 5,5' \
            -fill "$skin" -draw 'circle 54,84 54,77' "$file"
        return
    fi
    local lift=0
    [ "$pose" = air ] && lift=-14
    local y=$lift
    body=(-fill '#00000040' -draw "ellipse 32,92 18,4 0,360"
        -fill '#2a2a34' -draw "rectangle $((24 + lean / 2)),$((64 + y)) $((30 + lean / 2)),$((90 + y))"
        -draw "rectangle $((34 + lean / 2)),$((64 + y)) $((40 + lean / 2)),$((90 + y))"
        -fill "$dark" -draw "polygon $((18 + lean)),$((30 + y)) $((46 + lean)),$((30 + y)) 48,$((68 + y)) 16,$((68 + y))"
        -fill "$coat" -draw "polygon $((20 + lean)),$((32 + y)) $((44 + lean)),$((32 + y)) 45,$((66 + y)) 19,$((66 + y))"
        -fill "$skin" -draw "circle $((32 + lean)),$((20 + y)) $((32 + lean)),$((9 + y))"
        -fill '#101018' -draw "point $((28 + lean)),$((19 + y))" -draw "point $((36 + lean)),$((19 + y))")
    case $pose in
    strike) body+=(-stroke "$weapon" -strokewidth 4 -draw "line 44,$((40 + y)) 62,$((22 + y))" -stroke none) ;;
    cast) body+=(-fill '#ffe070c0' -draw "circle 54,$((30 + y)) 54,$((22 + y))" -fill white -draw "circle 54,$((30 + y)) 54,$((26 + y))") ;;
    hurt) body+=(-fill '#ff404060' -draw "circle 30,$((40 + y)) 30,$((20 + y))") ;;
    *) body+=(-stroke "$weapon" -strokewidth 3 -draw "line $((46 + lean)),$((30 + y)) $((50 + lean)),$((66 + y))" -stroke none) ;;
    esac
    convert -size 64x96 xc:none "${body[@]}" "$file"
}

# A unit's sheet and face: NUMBER COAT DARK SKIN WEAPON
unit() {
    local n=$1 i=0 frames=()
    for pose in stand stand2 run run2 strike cast hurt down air; do
        local p=$pose
        [ "$p" = stand2 ] && p=stand
        [ "$p" = run2 ] && p=run
        figure "$tmp/u$n-$i.png" "$p" "$2" "$3" "$4" "$5"
        frames+=("$tmp/u$n-$i.png")
        i=$((i + 1))
    done
    # The second standing frame breathes a pixel lower.
    convert "$tmp/u$n-1.png" -page +0+1 -background none -flatten "$tmp/u$n-1.png"
    convert "${frames[@]}" -background none +append "$tmp/u$n.png"
    save "$tmp/u$n.png" "$out/sprite/unit$n.png"
    convert -size 96x96 gradient:"$2-$3" \
        -fill "$4" -draw 'circle 48,52 48,18' -fill '#101018' -draw 'circle 38,48 38,44' -draw 'circle 58,48 58,44' \
        -fill none -stroke '#ffffffa0' -strokewidth 3 -draw 'rectangle 1,1 94,94' "$tmp/b$n.png"
    save "$tmp/b$n.png" "$dir/bust${n:1}.png"
    # The battle's status window shows the same face.
    save "$tmp/b$n.png" "$dir/BtFace/face$n.png"
}
unit 001 '#3a6ad0' '#20347a' '#f4d2b4' '#d8c070' # Lirael: blue robe, staff
unit 002 '#a04030' '#5a2018' '#e8c0a0' '#c8d0d8' # Kaden: red coat, sword
unit 007 '#707048' '#40402a' '#d8b090' '#8a6a40' # bandit
unit 008 '#487048' '#28402a' '#d8b090' '#8a6a40' # archer
unit 009 '#502060' '#281030' '#c8a080' '#b0b8c0' # warlord

# A finisher's cut-in shows the one who strikes, "cut_" and the unit's name:
# the warlord's standing frame four times over on a pale glow.
convert -size 256x384 radial-gradient:'#fff0e0f0-#ffd0a000' \
    \( "$tmp/u009-0.png" -filter point -resize 400% \) -composite "$tmp/cutw.png"
save "$tmp/cutw.png" "$dir/effect/cut_Warlord.png"

# The warlord's cut-in: a dark band with his face and a streak.
convert -size 512x160 gradient:'#200818-#602040' \
    -fill '#ffffff30' -draw 'polygon 0,120 512,40 512,60 0,140' \
    -fill '#c8a080' -draw 'circle 400,80 400,20' -fill '#101018' -draw 'rectangle 370,70 386,78' -draw 'rectangle 414,70 430,78' \
    -font "$font" -pointsize 40 -fill '#ffe0a0' -annotate +30+95 'RUIN' "$tmp/cut.png"
save "$tmp/cut.png" "$dir/cutin01.png"

# ---- Panel, cursor, shadow, marks ----
# The turn list's sheet. Each entry draws, at its corner: the ring (8,8)-(56,56)
# tinted by side over a dark disc for the face; the hover (8,64) and
# selected (8,120) glows, which only brighten what lies under them; the order
# mark (8,176), which only darkens it; beside it the gauge plate (64,64)-
# (120,112) with three troughs where the gauges run (plate x 25-48, rows
# 8-15, 20-27, 32-39), or for frame kinds 2 and 5 the plate with a "?"
# (96,128)-(152,176), each with a round bite where the ring stands; the
# gauges stretch the strips at x 129-134: HP (rows 72-79), MP (88-95) and a
# white one (104-111) tinted for the charge and for any low gauge. The
# facing arrows on the board take (120,8)-(144,32), pointing down the sheet.
# The strips have a margin of their own colours each way, so that a filtered
# stretch takes in none of their neighbours.
disc() { # file colour radius width: a ring of that width (0: a filled disc) in a 48x48 cell
    if [ "$4" = 0 ]; then
        convert -size 48x48 xc:none -fill "$2" -draw "circle 24,24 24,$((24 - $3))" "$1"
    else
        convert -size 48x48 xc:none -fill none -stroke "$2" -strokewidth "$4" -draw "circle 24,24 24,$((24 - $3))" "$1"
    fi
}
disc "$tmp/back.png" '#101828d0' 20 0
disc "$tmp/ring.png" '#ffffff' 21 4
convert "$tmp/back.png" "$tmp/ring.png" -composite \
    -fill none -stroke '#30303080' -strokewidth 1 -draw 'circle 24,24 24,0.5' -draw 'circle 24,24 24,5.5' "$tmp/ring.png"
disc "$tmp/hover.png" '#a0a0a0' 21 6
convert "$tmp/hover.png" -blur 0x2 -background black -flatten "$tmp/hover.png"
disc "$tmp/chosen.png" '#e0b040' 20 8
convert "$tmp/chosen.png" -blur 0x3 -background black -flatten "$tmp/chosen.png"
# The order mark dims the entry's disc and blacks out a badge on its ring.
disc "$tmp/mark.png" '#505050' 24 0
convert "$tmp/mark.png" -fill white -draw 'circle 8,8 8,2' -background black -flatten "$tmp/mark.png"
# A plate: FILE WITH-TROUGHS. Its rim is a gold of its own, apart from the
# windows' frames.
plate() {
    convert -size 56x48 xc:none -fill '#1c2c58e8' -stroke '#b09058' -strokewidth 2 \
        -draw 'roundrectangle 2,2 53,45 8,8' "$1"
    convert "$1" \( +clone -alpha extract \( -size 56x48 xc:white -fill black -draw 'circle 0,24 24,24' \) \
        -compose multiply -composite \) -alpha off -compose copy_opacity -composite "$1"
    if [ "$2" = 1 ]; then
        convert "$1" -fill '#5a4420' -draw 'rectangle 24,7 49,16' -draw 'rectangle 24,19 49,28' \
            -draw 'rectangle 24,31 49,40' -fill '#06080f' -draw 'rectangle 25,8 48,15' \
            -draw 'rectangle 25,20 48,27' -draw 'rectangle 25,32 48,39' "$1"
    else
        convert "$1" -font "$font" -pointsize 30 -fill '#e8d8a0' -stroke '#202020' -strokewidth 1 \
            -gravity center -annotate +12+0 '?' "$1"
    fi
}
plate "$tmp/gauges.png" 1
plate "$tmp/unknown.png" 0
# A strip: 8 rows, light over dark, and its margin. FILE LIGHT MIDDLE DARK
strip() {
    convert -size 11x10 xc:"$3" -fill "$2" -draw 'rectangle 0,0 10,1' -fill "$4" -draw 'rectangle 0,7 10,9' "$1"
}
strip "$tmp/hp.png" '#ff9a9a' '#e04848' '#a02828'
strip "$tmp/mp.png" '#a0b8ff' '#4870e0' '#2840a0'
strip "$tmp/low.png" '#ffffff' '#e8e8e8' '#a8a8a8'
convert -size 24x24 xc:none -fill white -stroke '#606060' -strokewidth 1 \
    -draw 'polygon 8,1 15,1 15,12 22,12 11.5,22 1,12 8,12' "$tmp/arrow.png"
convert -size 256x256 xc:none \
    "$tmp/ring.png" -geometry +8+8 -composite "$tmp/hover.png" -geometry +8+64 -composite \
    "$tmp/chosen.png" -geometry +8+120 -composite "$tmp/mark.png" -geometry +8+176 -composite \
    "$tmp/gauges.png" -geometry +64+64 -composite "$tmp/unknown.png" -geometry +96+128 -composite \
    "$tmp/hp.png" -geometry +127+71 -composite "$tmp/mp.png" -geometry +127+87 -composite \
    "$tmp/low.png" -geometry +127+103 -composite "$tmp/arrow.png" -geometry +120+8 -composite \
    "$tmp/panel.png"
save "$tmp/panel.png" "$dir/btpanel.png"
convert -size 64x64 xc:'#40a0ff50' -fill none -stroke '#a0e0ffe0' -strokewidth 4 -draw 'rectangle 2,2 61,61' "$tmp/c1.png"
save "$tmp/c1.png" "$dir/btcur01.png"
convert -size 64x64 xc:'#ff604050' -fill none -stroke '#ffd0a0e0' -strokewidth 4 -draw 'rectangle 2,2 61,61' \
    -draw 'line 32,12 32,52' -draw 'line 12,32 52,32' "$tmp/c2.png"
save "$tmp/c2.png" "$dir/btcur02.png"
convert -size 64x64 radial-gradient:'#000000b0-#00000000' "$tmp/sh.png"
save "$tmp/sh.png" "$dir/bttex01.png"
glyphs=(-font "$font" -pointsize 26 -fill white -stroke '#202020' -strokewidth 1)
convert -size 256x96 xc:none \
    -fill '#40c0ff' -draw 'polygon 16,4 28,20 4,20' -fill '#ff6040' -draw 'polygon 48,4 60,20 36,20' \
    -fill none -stroke '#ffe080' -strokewidth 3 -draw 'circle 80,16 80,4' -stroke none \
    -fill '#ffe080' -draw 'polygon 112,2 116,12 127,12 118,19 121,30 112,23 103,30 106,19 97,12 108,12' \
    "${glyphs[@]}" -annotate +138+26 '!' -annotate +170+26 '?' \
    -annotate +6+58 0 -annotate +38+58 1 -annotate +70+58 2 -annotate +102+58 3 -annotate +134+58 4 \
    -annotate +166+58 5 -annotate +198+58 6 -annotate +230+58 7 -annotate +6+90 8 -annotate +38+90 9 "$tmp/t8.png"
save "$tmp/t8.png" "$dir/bttex08.png"
convert -size 256x256 gradient:'#202c50-#101830' "$tmp/t7.png"
save "$tmp/t7.png" "$dir/bttex07.png"
for i in 0 1; do
    convert -size 256x256 gradient:'#182448-#0c1228' -fill '#c8a86040' -draw "rectangle 0,$((i * 32)) 255,$((i * 32 + 31))" "$tmp/st$i.png"
    save "$tmp/st$i.png" "$dir/btst0$i.png"
done

# ---- Floating numbers ----
# Digits 0-6 at row y0, 7-9 at row y1 of a 256x256 sheet, in a colour.
digits() { # file y0 y1 colour
    local args=() d
    for d in 0 1 2 3 4 5 6; do args+=(-annotate "+$((d * 32 + 6))+$(($2 + 38))" "$d"); done
    for d in 7 8 9; do args+=(-annotate "+$(((d - 7) * 32 + 6))+$(($3 + 38))" "$d"); done
    convert "$1" -font "$font" -pointsize 40 -fill "$4" -stroke '#000000' -strokewidth 2 "${args[@]}" "$1"
}
convert -size 256x256 xc:none "$tmp/n5.png"
digits "$tmp/n5.png" 0 96 '#ffffff'    # style 1: damage
digits "$tmp/n5.png" 48 144 '#80ff80'  # style 2: healing
convert "$tmp/n5.png" -font "$font" -pointsize 44 -fill '#ffe040' -stroke black -strokewidth 2 \
    -annotate +110+200 'MISS' "$tmp/n5.png"
save "$tmp/n5.png" "$dir/effect/btltex05.png"
convert -size 256x256 xc:none "$tmp/n6.png"
digits "$tmp/n6.png" 96 144 '#ff8080'  # style 3
digits "$tmp/n6.png" 0 48 '#80c0ff'    # style 4, with the suffix
convert "$tmp/n6.png" -font "$font" -pointsize 30 -fill '#80c0ff' -stroke black -strokewidth 1 \
    -annotate +100+88 'MP' "$tmp/n6.png"
save "$tmp/n6.png" "$dir/effect/btltex06.png"

# ---- A footstep's dust ----
convert -size 96x16 xc:none -fill '#d8c8a0a0' -draw 'ellipse 16,12 6,3 0,360' \
    -fill '#d8c8a070' -draw 'ellipse 48,11 10,4 0,360' -fill '#d8c8a038' -draw 'ellipse 80,10 14,5 0,360' \
    "$tmp/step.png"
save "$tmp/step.png" "$out/sprite/step_splash.png"
