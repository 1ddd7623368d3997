#!/usr/bin/env bash
# Pictures of the 2D windows and the cursor:
#   bmp/frame0.png-frame4.png  a window's background tile, side edges (left
#       half left, right half right), top and bottom edges (top half, bottom
#       half), the four corners, and the scroll bar (thumb caps and body in the
#       upper row, down and up arrows in the lower row, each in the 8 pixels
#       of the edge it lies on); "frame.png" names them
#   bmp/baloon.png             balloon help: 4x4 tiles of 16 pixels, a
#       nine-slice body in columns 0-2, the tail in column 3, rows 0-1
#   bmp/cursor.png             four 32x32 shapes: arrow, arrow (title), hand
#       with its finger tip at (12, 0), hourglass
source "$(dirname "$0")/common.sh"
dir=$out/bmp

convert -size 32x32 gradient:'#182448e8-#101830e8' \
    -fill '#ffffff0c' -draw 'point 4,4' -draw 'point 20,12' -draw 'point 12,26' -draw 'point 28,22' \
    "$tmp/f0.png"
save "$tmp/f0.png" "$dir/frame0.png"
# Edges are 8 pixels thick: a gold line with a darker rim.
convert -size 16x32 xc:none -fill '#c8a860' -draw 'rectangle 3,0 5,31' -draw 'rectangle 10,0 12,31' \
    -fill '#5a4420' -draw 'line 2,0 2,31' -draw 'line 13,0 13,31' "$tmp/f1.png"
save "$tmp/f1.png" "$dir/frame1.png"
convert -size 32x16 xc:none -fill '#c8a860' -draw 'rectangle 0,3 31,5' -draw 'rectangle 0,10 31,12' \
    -fill '#5a4420' -draw 'line 0,2 31,2' -draw 'line 0,13 31,13' "$tmp/f2.png"
save "$tmp/f2.png" "$dir/frame2.png"
# Corners: one 16x16 round corner piece, mirrored into the four quarters.
convert -size 16x16 xc:none -fill '#c8a860' -draw 'rectangle 3,8 5,15' -draw 'rectangle 8,3 15,5' \
    -draw 'rectangle 3,3 8,8' -fill '#5a4420' -draw 'line 2,8 2,15' -draw 'line 8,2 15,2' \
    -fill '#ffe8a0' -draw 'rectangle 4,4 7,7' "$tmp/c.png"
convert "$tmp/c.png" -crop 8x8+0+0 +repage "$tmp/tl.png"
convert "$tmp/tl.png" -flop "$tmp/tr.png"
convert "$tmp/tl.png" -flip "$tmp/bl.png"
convert "$tmp/tl.png" -flip -flop "$tmp/br.png"
convert -background none \( "$tmp/tl.png" "$tmp/tr.png" +append \) \( "$tmp/bl.png" "$tmp/br.png" +append \) \
    -append "$tmp/f3.png"
save "$tmp/f3.png" "$dir/frame3.png"
# Scroll bar, 16x32, laid on the frame: the thumb is half the picture wide
# and runs down the right edge, the arrows stand on the bottom and top
# edges, so every piece keeps its ink in the 8 pixels an edge is thick.
# Upper row: the thumb's caps (x 0-7: rows 0-7 the upper cap, rows 8-15 the
# lower one) and its body (x 8-15, stretched from rows 1-14). Lower row: the
# down arrow (x 0-7), drawn under the list with its upper half on the bottom
# edge, and the up arrow (x 8-15), drawn over it with its lower half on the
# top edge.
# Each piece is drawn on its own, so that no stroke strays into another.
bar=(-fill '#ffe8a0' -stroke '#5a4420' -strokewidth 1)
convert -size 8x16 xc:none "${bar[@]}" -draw 'roundrectangle 1,1 6,14 2,2' "$tmp/caps.png"
convert -size 8x16 xc:none "${bar[@]}" -draw 'rectangle 1,-2 6,17' "$tmp/body.png"
convert -size 8x16 xc:none "${bar[@]}" -draw 'polygon 0,1 7,1 3.5,6' "$tmp/down.png"
convert -size 8x16 xc:none "${bar[@]}" -draw 'polygon 0,14 7,14 3.5,9' "$tmp/up.png"
convert -background none \( "$tmp/caps.png" "$tmp/body.png" +append \) \
    \( "$tmp/down.png" "$tmp/up.png" +append \) -append "$tmp/f4.png"
save "$tmp/f4.png" "$dir/frame4.png"

# Balloon: a cream body with a brown rim; the tail covers the rim where it
# leaves the body (its upper tile lies over the body's last row).
convert -size 64x64 xc:none \
    -fill '#fff8e0f0' -stroke '#7a5a30' -strokewidth 2 -draw 'roundrectangle 1,1 46,46 8,8' \
    -stroke none -fill '#fff8e0f0' -draw 'rectangle 51,0 60,14' -draw 'polygon 51,13 60,13 56,30' \
    -fill none -stroke '#7a5a30' -strokewidth 2 -draw 'line 51,14 56,30' -draw 'line 60,14 56,30' \
    "$tmp/baloon.png"
save "$tmp/baloon.png" "$dir/baloon.png"

# Cursor shapes, hard-edged (the software cursor keeps one bit of alpha).
arrow='polygon 1,1 1,22 6,17 10,26 14,24 10,16 17,16'
hand='path "M 10,2 Q 12,0 14,2 L 14,12 L 16,11 Q 18,10 19,12 L 20,13 Q 22,12 23,14 L 24,15 Q 26,14 27,16 L 27,24 Q 26,30 20,31 L 14,31 Q 9,30 7,24 L 4,18 Q 4,15 7,16 L 10,19 Z"'
convert -size 128x32 xc:none +antialias -strokewidth 1 \
    -fill white -stroke black -draw "$arrow" \
    -fill '#ffd860' -draw "translate 32,0 $arrow" \
    -fill white -draw "translate 64,0 $hand" \
    -draw "translate 64,0 line 16,14 16,22" -draw "translate 64,0 line 20,15 20,22" \
    -draw "translate 64,0 line 24,16 24,22" \
    -fill '#f0e0a0' -draw 'polygon 104,2 120,2 120,4 113,15 113,17 120,28 120,30 104,30 104,28 111,17 111,15 104,4' \
    -fill '#c08030' -stroke none -draw 'polygon 107,27 117,27 112,21' \
    "$tmp/cursor.png"
save "$tmp/cursor.png" "$dir/cursor.png"
