#!/usr/bin/env bash
# Title screen pictures: bmp/title/titlebg.png, buttons.png, extra.png,
# thumbs.png (needs bmp/visual/*.png made first), scenes.png and back.png.
source "$(dirname "$0")/common.sh"
dir=$out/bmp/title

# Background: a night-to-dawn sky, stars, a compass emblem, the name.
convert -size 800x600 gradient:'#0b1030-#6a3050' \
    \( -size 1600x1600 radial-gradient:'#ffb87080-#ffb87000' -geometry -400+100 \) -composite \
    -fill '#ffffffa0' \
    -draw 'circle 60,50 61,50' -draw 'circle 140,120 141,121' -draw 'circle 230,40 231,40' \
    -draw 'circle 620,70 621,71' -draw 'circle 700,140 701,140' -draw 'circle 760,40 761,41' \
    -draw 'circle 530,30 531,30' -draw 'circle 90,210 91,210' -draw 'circle 720,230 721,231' \
    -fill none -stroke '#e8c878' -strokewidth 3 -draw 'circle 400,72 400,20' \
    -strokewidth 1.5 -draw 'circle 400,72 400,29' \
    -stroke none -fill '#e8c878' -draw 'polygon 400,22 409,63 400,72 391,63' \
    -fill '#c8a050' -draw 'polygon 400,122 409,81 400,72 391,81' \
    -fill '#e8c878' -draw 'polygon 450,72 409,81 400,72 409,63' \
    -fill '#c8a050' -draw 'polygon 350,72 391,63 400,72 391,81' \
    -fill '#fff4d0' -draw 'circle 400,72 400,66' \
    -fill none -stroke '#e8c87880' -strokewidth 2 \
    -draw 'bezier 170,228 300,208 500,248 630,228' \
    -stroke none -font "$font" -gravity north -pointsize 78 \
    -fill '#00000080' -annotate +3+133 'QUORIN' \
    -fill '#ffe8b0' -stroke '#8a5a20' -strokewidth 2 -annotate +0+130 'QUORIN' \
    -stroke none -pointsize 28 -fill '#f4e6ff' -annotate +0+240 '示例故事' \
    "$tmp/titlebg.png"
save "$tmp/titlebg.png" "$dir/titlebg.png"

# Menu buttons: one row per button, the states side by side (x 0, 240, 480).
rows=()
i=0
for text in '开始游戏' '读取进度' '回想' '结束游戏'; do
    button_states "$tmp/b$i" 240 48 "$text" 26
    convert "$tmp/b$i-0.png" "$tmp/b$i-1.png" "$tmp/b$i-2.png" +append "$tmp/row$i.png"
    rows+=("$tmp/row$i.png")
    i=$((i + 1))
done
convert -background none "${rows[@]}" -append "$tmp/buttons.png"
save "$tmp/buttons.png" "$dir/buttons.png"

# Recollection page: a quiet teal room with frames for the cells it holds.
convert -size 800x600 gradient:'#102a38-#1c1838' \
    -fill none -stroke '#d8c08860' -strokewidth 2 -draw 'roundrectangle 16,16 784,584 18,18' \
    -stroke '#d8c08890' -draw 'line 250,92 550,92' \
    -fill '#00000050' -stroke '#d8c088a0' -strokewidth 2 \
    -draw 'rectangle 142,112 358,278' -draw 'rectangle 442,112 658,278' \
    -stroke none -font "$font" -gravity north -pointsize 38 \
    -fill '#00000080' -annotate +2+36 '回想' -fill '#f0e0b8' -annotate +0+34 '回想' \
    -pointsize 18 -fill '#c8d8e8' -annotate -150+290 '画廊' -annotate +150+290 '画廊' \
    -annotate +0+400 '看过的场景可以在这里重温' \
    "$tmp/extra.png"
save "$tmp/extra.png" "$dir/extra.png"

# Thumbnails: harbor, market, then the "locked" picture twice, so that a
# two-column record at source x 400 shows it in both cells.
convert "$out/bmp/visual/harbor.png" -resize 200x150! "$tmp/t0.png"
convert "$out/bmp/visual/market.png" -resize 200x150! "$tmp/t1.png"
convert -size 200x150 gradient:'#30343c-#14161c' \
    -fill none -stroke '#8088a0' -strokewidth 3 -draw 'roundrectangle 84,48 116,80 10,10' \
    -stroke none -fill '#8088a0' -draw 'roundrectangle 76,66 124,104 6,6' \
    -fill '#30343c' -draw 'circle 100,82 100,77' -draw 'rectangle 98,82 102,94' \
    -font "$font" -gravity south -pointsize 20 -fill '#c0c8d8' -annotate +0+14 '未解锁' \
    "$tmp/t2.png"
convert "$tmp/t0.png" "$tmp/t1.png" "$tmp/t2.png" "$tmp/t2.png" +append "$tmp/thumbs.png"
save "$tmp/thumbs.png" "$dir/thumbs.png"

# Scene buttons: the two scenes side by side (cells 240 apart, as the
# two-column record reads them), one row per state (y 0, 48, 96).
for i in 0 1; do
    text=$([ $i = 0 ] && echo '第一幕' || echo '第二幕')
    button_states "$tmp/s$i" 240 48 "$text" 24
done
for k in 0 1 2; do
    convert "$tmp/s0-$k.png" "$tmp/s1-$k.png" +append "$tmp/srow$k.png"
done
convert -background none "$tmp/srow0.png" "$tmp/srow1.png" "$tmp/srow2.png" -append "$tmp/scenes.png"
save "$tmp/scenes.png" "$dir/scenes.png"

# The back button: 160x40, its states side by side (x 0, 160, 320).
button_states "$tmp/back" 160 40 '返回' 22
convert "$tmp/back-0.png" "$tmp/back-1.png" "$tmp/back-2.png" +append "$tmp/back.png"
save "$tmp/back.png" "$dir/back.png"
