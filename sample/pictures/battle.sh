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
#   bmp/btshadow.png                    the units' ground shadow, 64x64
#   bmp/bttex01.png                     the status marks over the units: 24x24
#       cells of a 256x128 sheet (raised and lowered values, statuses,
#       flying, orders listed)
#   bmp/bttex08.png                     the rules layer's icons: 24x24 cells
#       of a 256x256 sheet (gem beads in both forms, elements, skill types)
#   bmp/btpopup.png                     the hit and combo counters' digits and
#       labels, 512x512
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
save "$tmp/sh.png" "$dir/btshadow.png"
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

# ---- Icons, status marks, counters ----
# A sheet is made by one convert: each piece is drawn on a layer the size of
# its cell and laid there, so nothing of it reaches a neighbour's cell, which
# a filtered draw would show along the edge.
sheet=()
piece() { # x y w h drawing...
    local x=$1 y=$2 w=$3 h=$4
    shift 4
    sheet+=(\( -size "${w}x${h}" xc:none -stroke none "$@" \) -gravity northwest -geometry "+$x+$y" -composite)
}

# Gem kinds 1-21; the fire gem is red, the ice gem pale blue, the treasure gem (12) gold.
gem_colours=(- '#e83020' '#40c8f0' '#f0d020' '#40c040' '#a06030' '#f0f0f0' '#9050d0' '#f080b0' '#2858e0'
    '#f08020' '#20a090' '#e8b830' '#b8b8c8' '#a02838' '#80e0a0' '#d04080' '#7090ff' '#a0a040' '#ffffa0'
    '#686878' '#ff7060')
# A gem as it is counted: a bead with a highlight; in its effect form a
# smaller bead in a ring of its light with a spark.
bead() { # x y colour form
    if [ "$4" = 0 ]; then
        piece "$1" "$2" 24 24 -fill '#00000080' -draw 'circle 12,13 12,4' -fill "$3" -draw 'circle 12,12 12,4' \
            -fill '#ffffffb0' -draw 'circle 9,9 9,7'
    else
        piece "$1" "$2" 24 24 -fill '#00000060' -stroke "$3" -strokewidth 2 -draw 'circle 12,12 12,3' -stroke none \
            -fill "$3" -draw 'circle 12,12 12,7' \
            -fill '#ffffffe0' -draw 'polygon 12,6 13,11 18,12 13,13 12,18 11,13 6,12 11,11'
    fi
}

# The sign of element 1-5 (fire, ice, thunder, wind, earth) on a dark disc,
# into `sign`.
element_sign() {
    local rims=(- '#ff6030' '#80e0ff' '#ffe040' '#60e080' '#d0a060')
    sign=(-fill '#101828d0' -stroke "${rims[$1]}" -strokewidth 1 -draw 'circle 12,12 12,2' -stroke none)
    case $1 in
    1) sign+=(-fill '#ff5020' -draw 'path "M 12,3 C 17,8 19,12 18,16 C 17,20 14,21 12,21 C 9,21 6,19 6,15 C 6,11 9,9 12,3 Z"'
        -fill '#ffd040' -draw 'path "M 12,10 C 15,13 15,16 14,18 C 13,19 11,19 10,18 C 9,16 10,13 12,10 Z"') ;;
    2) sign+=(-stroke '#c0f0ff' -strokewidth 2 -draw 'line 12,4 12,20' -draw 'line 5,8 19,16' -draw 'line 5,16 19,8'
        -stroke none -fill white -draw 'circle 12,12 12,10') ;;
    3) sign+=(-fill '#ffe040' -stroke '#806000' -strokewidth 1 -draw 'polygon 14,3 6,13 11,13 9,21 18,10 13,10 16,3'
        -stroke none) ;;
    4) sign+=(-fill none -stroke '#80f0a0' -strokewidth 2 -draw 'path "M 4,8 L 14,8 C 18,8 18,3 14,4"'
        -draw 'path "M 4,13 L 17,13 C 21,13 21,19 16,18"' -draw 'line 6,18 11,18' -stroke none) ;;
    5) sign+=(-fill '#b07838' -draw 'polygon 3,19 10,6 14,12 16,9 21,19' -fill '#f0e0c0' -draw 'polygon 8,10 10,6 12,10') ;;
    esac
}

# The sign of skill type 1-5 on a steel plate: a blade, a rising arrow, a
# spear, a hammer, a bow with its arrow.
type_sign() {
    sign=(-fill '#202020d0' -stroke '#c0c0c0' -strokewidth 1 -draw 'roundrectangle 2,2 21,21 4,4' -stroke none)
    case $1 in
    1) sign+=(-stroke '#e0e8f0' -strokewidth 2 -draw 'line 7,17 18,6' -stroke '#c09040' -draw 'line 5,13 11,19'
        -draw 'line 4,20 7,17' -stroke none) ;;
    2) sign+=(-fill '#80d0ff' -draw 'polygon 12,4 19,12 15,12 15,20 9,20 9,12 5,12') ;;
    3) sign+=(-stroke '#c09040' -strokewidth 2 -draw 'line 5,19 13,11' -stroke none -fill '#e0e8f0'
        -draw 'polygon 19,5 17,14 10,7') ;;
    4) sign+=(-stroke '#c09040' -strokewidth 2 -draw 'line 5,19 13,11' -stroke none -fill '#a0a8b8'
        -draw 'polygon 9,8 15,3 21,9 15,14') ;;
    5) sign+=(-fill none -stroke '#c09040' -strokewidth 2 -draw 'path "M 7,4 C 16,6 16,18 7,20"' -stroke '#e0e0e0'
        -strokewidth 1 -draw 'line 7,4 7,20' -draw 'line 4,12 18,12' -stroke none -fill '#e0e0e0'
        -draw 'polygon 20,12 16,9 16,15') ;;
    esac
}

# bttex08: gem kinds 1-15 in columns of eight, a kind's effect form below
# it; kinds 16-21 in one row; elements and skill types 1-5 from the fourth
# column.
sheet=()
for k in $(seq 1 15); do
    bead $(((k - 1) % 8 * 24)) $(((k - 1) / 8 * 48)) "${gem_colours[k]}" 0
    bead $(((k - 1) % 8 * 24)) $(((k - 1) / 8 * 48 + 24)) "${gem_colours[k]}" 1
done
for k in $(seq 16 21); do bead $(((k - 16) * 24)) 96 "${gem_colours[k]}" 0; done
for e in 1 2 3 4 5; do
    element_sign $e
    piece $((48 + 24 * e)) 120 24 24 "${sign[@]}"
    type_sign $e
    piece $((48 + 24 * e)) 144 24 24 "${sign[@]}"
done
convert -size 256x256 xc:none "${sheet[@]}" "$tmp/t8.png"
save "$tmp/t8.png" "$dir/bttex08.png"

# bttex01: the status marks, each at its cell. A raised value has a green
# arrow up, a lowered one a red arrow down: beside the stat's first
# character for the seven stats, beside the element's sign for the five
# resistances.
raised=(-fill '#40ff60' -stroke '#003000' -strokewidth 1 -draw 'polygon 18,11 22,16 14,16' -draw 'rectangle 16,16 20,21')
lowered=(-fill '#ff4040' -stroke '#300000' -strokewidth 1 -draw 'polygon 18,21 22,16 14,16' -draw 'rectangle 16,11 20,16')
stat_mark() { # x y character arrow...
    local x=$1 y=$2 c=$3
    shift 3
    piece "$x" "$y" 24 24 -fill '#183058e0' -stroke '#a0b8e0' -strokewidth 1 -draw 'circle 12,12 12,2' -stroke none \
        -font "$font" -pointsize 12 -fill white -gravity center -annotate -2-1 "$c" "$@"
}
sheet=()
stat_x=(0 72 96 120 24 144 48)               # marks 0-6 (and 7-13 a row down)
stat_chars=(力 精 命 避 防 咒 敏)            # strength, spirit, hit, evasion, defence, spell defence, agility
for i in 0 1 2 3 4 5 6; do
    stat_mark "${stat_x[i]}" 0 "${stat_chars[i]}" "${raised[@]}"
    stat_mark "${stat_x[i]}" 24 "${stat_chars[i]}" "${lowered[@]}"
done
resist_x=(0 24 96 48 72)                     # marks 14-18 (and 19-23 a row down): elements 1-5
for i in 0 1 2 3 4; do
    element_sign $((i + 1))
    piece "${resist_x[i]}" 48 24 24 "${sign[@]}" "${raised[@]}"
    piece "${resist_x[i]}" 72 24 24 "${sign[@]}" "${lowered[@]}"
done
# Marks 24-31: poisoned, weakened, blind, silenced, rooted, sealed, frenzied, charmed.
status_x=(0 24 48 72 96 120 144 192)
status_colours=('#9040c0' '#707070' '#384058' '#3060c0' '#806030' '#d07020' '#d02020' '#e060a0')
status_chars=(毒 弱 盲 默 缚 封 狂 惑)
for i in 0 1 2 3 4 5 6 7; do
    piece "${status_x[i]}" 96 24 24 -fill "${status_colours[i]}" -stroke '#000000a0' -strokewidth 1 \
        -draw 'circle 12,12 12,2' -stroke none -font "$font" -pointsize 14 -fill white -gravity center \
        -annotate +0+0 "${status_chars[i]}"
done
# Mark 32, flying: a wing on the sky; mark 33, orders listed: a written note.
piece 216 96 24 24 -fill '#4090d0e0' -stroke '#000000a0' -strokewidth 1 -draw 'circle 12,12 12,2' -stroke none \
    -fill white -draw 'path "M 4,14 C 8,6 16,4 21,5 C 18,8 17,10 13,11 C 16,12 15,14 11,15 C 13,16 11,18 7,18 Z"'
piece 168 96 24 24 -fill '#f0d060' -stroke '#604010' -strokewidth 1 -draw 'roundrectangle 5,3 18,20 2,2' -stroke none \
    -fill '#604010' -draw 'rectangle 8,7 15,8' -draw 'rectangle 8,11 15,12' -draw 'rectangle 8,15 13,16'
convert -size 256x128 xc:none "${sheet[@]}" "$tmp/t1.png"
save "$tmp/t1.png" "$dir/bttex01.png"

# btpopup: the hit counter's digits and label in gold in the upper half, the
# combo counter's in blue in the lower, each at the rectangle it is cut from.
popup_glyph() { # left top right bottom colour edge pointsize edge-width text
    piece "$1" "$2" $(($3 - $1)) $(($4 - $2)) -font "$font" -pointsize "$7" -gravity south \
        -fill "$5" -stroke "$6" -strokewidth "$8" -annotate +0+4 "$9"
}
sheet=()
lefts=(4 66 110 180 248 314 380 444 0 66)
rights=(66 108 174 244 310 378 442 504 62 128)
for d in 0 1 2 3 4 5 6 7 8 9; do
    if [ $d -lt 8 ]; then rows=(6 126 262 382); else rows=(134 254 390 508); fi
    popup_glyph "${lefts[d]}" "${rows[0]}" "${rights[d]}" "${rows[1]}" '#ffe060' '#603000' 100 3 "$d"
    popup_glyph "${lefts[d]}" "${rows[2]}" "${rights[d]}" "${rows[3]}" '#60d8ff' '#002850' 100 3 "$d"
done
popup_glyph 144 136 242 248 '#ffe060' '#603000' 36 1 HITS
popup_glyph 140 392 332 504 '#60d8ff' '#002850' 52 1 COMBO
convert -size 512x512 xc:none "${sheet[@]}" "$tmp/pop.png"
save "$tmp/pop.png" "$dir/btpopup.png"
