#!/usr/bin/env bash
# Characters: the stand pictures sprite/stand/kaden.png and lirael.png (two
# 300x500 frames side by side: eyes open, eyes closed), the faces
# bmp/face/kaden.png and lirael.png (200x200, cut from the stand picture) and
# the mascot's sheet sprite/pogwit.png (five 64x56 frames).
source "$(dirname "$0")/common.sh"

# One standing figure, 300x500 on transparency, feet at the bottom centre.
figure() { # file eyes(open|closed) hair hair-dark skin coat coat-dark iris long-hair(0|1)
    local file=$1 eyes=$2 hair=$3 dark=$4 skin=$5 coat=$6 coatdark=$7 iris=$8 long=$9
    local back=() front eye
    if [ "$long" = 1 ]; then
        back=(-fill "$hair" -draw 'path "M 92,110 Q 90,40 150,44 Q 210,40 208,110 L 222,262 Q 150,284 78,262 Z"')
        front='path "M 96,118 Q 96,46 150,46 Q 204,46 204,118 Q 188,84 166,74 Q 150,96 118,92 Q 104,100 96,118 Z"'
    else
        front='path "M 94,122 Q 90,44 150,42 Q 212,44 206,122 Q 200,90 184,80 L 172,96 L 160,78 L 140,96 L 128,78 L 114,94 Q 100,100 94,122 Z"'
    fi
    if [ "$eyes" = open ]; then
        eye=(-fill white -draw 'ellipse 128,124 11,13 0,360' -draw 'ellipse 172,124 11,13 0,360'
            -fill "$iris" -draw 'ellipse 129,126 7,9 0,360' -draw 'ellipse 171,126 7,9 0,360'
            -fill '#101018' -draw 'ellipse 129,127 3,4 0,360' -draw 'ellipse 171,127 3,4 0,360'
            -fill white -draw 'circle 126,122 126,120' -draw 'circle 168,122 168,120')
    else
        eye=(-fill none -stroke '#3a2418' -strokewidth 3
            -draw 'path "M 117,126 Q 128,134 139,126"' -draw 'path "M 161,126 Q 172,134 183,126"' -stroke none)
    fi
    convert -size 300x500 xc:none "${back[@]}" \
        -fill '#2a2a34' -draw 'roundrectangle 116,380 146,488 8,8' -draw 'roundrectangle 154,380 184,488 8,8' \
        -fill '#1a1a20' -draw 'ellipse 128,490 22,9 0,360' -draw 'ellipse 172,490 22,9 0,360' \
        -fill "$skin" -draw 'rectangle 138,160 162,210' \
        -fill "$coatdark" -draw 'polygon 96,206 204,206 236,408 64,408' \
        -fill "$coat" -draw 'polygon 104,204 196,204 226,400 74,400' \
        -fill "$coatdark" -draw 'polygon 140,204 160,204 154,300 146,300' \
        -fill '#e8d8a0' -draw 'rectangle 84,330 216,342' \
        -stroke "$coatdark" -strokewidth 26 -draw 'line 100,220 70,350' -draw 'line 200,220 230,350' \
        -stroke "$coat" -strokewidth 20 -draw 'line 100,220 70,350' -draw 'line 200,220 230,350' \
        -stroke none -fill "$skin" -draw 'circle 68,362 68,350' -draw 'circle 232,362 232,350' \
        -fill "$skin" -draw 'ellipse 150,118 54,62 0,360' \
        -fill '#f0a0a060' -draw 'ellipse 116,148 10,6 0,360' -draw 'ellipse 184,148 10,6 0,360' \
        "${eye[@]}" \
        -fill none -stroke '#8a4030' -strokewidth 2.5 -draw 'path "M 140,158 Q 150,165 160,158"' \
        -stroke none -fill "$hair" -draw "$front" \
        -fill none -stroke "$dark" -strokewidth 2 -draw "$front" -stroke none \
        -fill none -stroke "$dark" -strokewidth 2.5 \
        -draw 'path "M 114,104 Q 128,98 140,104"' -draw 'path "M 160,104 Q 172,98 186,104"' \
        "$file"
}

person() { # name hair hair-dark skin coat coat-dark iris long-hair
    local name=$1
    shift
    figure "$tmp/$name-open.png" open "$@"
    figure "$tmp/$name-closed.png" closed "$@"
    convert -background none "$tmp/$name-open.png" "$tmp/$name-closed.png" +append "$tmp/$name.png"
    save "$tmp/$name.png" "$out/sprite/stand/$name.png"
    convert "$tmp/$name-open.png" -crop 200x200+50+30 +repage "$tmp/$name-face.png"
    save "$tmp/$name-face.png" "$out/bmp/face/$name.png"
}
person kaden '#3a2a20' '#1a120c' '#f2cfb0' '#2a5a8a' '#1a3a60' '#3a6a30' 0
person lirael '#d8dce8' '#8890a8' '#f6dcc8' '#8a3050' '#5a1a34' '#4070c0' 1

# The mascot: a round little owl. Frames: 0 eyes open, 1 half shut,
# 2 shut, 3 shut with a small "z", 4 shut with a big "Z".
owl() { # file frame
    local file=$1 frame=$2 eyes=() z=()
    case $frame in
    0) eyes=(-fill white -draw 'circle 24,26 24,18' -draw 'circle 40,26 40,18'
        -fill '#202030' -draw 'circle 25,27 25,23' -draw 'circle 39,27 39,23'
        -fill white -draw 'circle 24,25 24,24' -draw 'circle 38,25 38,24') ;;
    1) eyes=(-fill white -draw 'ellipse 24,28 8,4 0,360' -draw 'ellipse 40,28 8,4 0,360'
        -fill '#202030' -draw 'ellipse 25,29 4,2 0,360' -draw 'ellipse 39,29 4,2 0,360') ;;
    *) eyes=(-fill none -stroke '#202030' -strokewidth 2
        -draw 'path "M 17,27 Q 24,32 31,27"' -draw 'path "M 33,27 Q 40,32 47,27"' -stroke none) ;;
    esac
    [ "$frame" = 3 ] && z=(-font "$font" -pointsize 11 -fill '#e8f0ff' -stroke '#303050' -strokewidth 0.5 -annotate +50+13 'z')
    [ "$frame" = 4 ] && z=(-font "$font" -pointsize 15 -fill '#e8f0ff' -stroke '#303050' -strokewidth 0.5 -annotate +48+15 'Z')
    convert -size 64x56 xc:none \
        -fill '#4a3a7a' -draw 'polygon 12,14 18,2 24,12' -draw 'polygon 52,14 46,2 40,12' \
        -fill '#5a4a92' -draw 'ellipse 32,32 22,20 0,360' \
        -fill '#e8dcc0' -draw 'ellipse 32,40 13,11 0,360' \
        -fill '#f0a030' -draw 'ellipse 24,53 5,2 0,360' -draw 'ellipse 40,53 5,2 0,360' \
        "${eyes[@]}" -fill '#f0a030' -draw 'polygon 29,32 35,32 32,38' "${z[@]}" \
        "$file"
}
frames=()
for f in 0 1 2 3 4; do
    owl "$tmp/owl$f.png" $f
    frames+=("$tmp/owl$f.png")
done
convert -background none "${frames[@]}" +append "$tmp/pogwit.png"
save "$tmp/pogwit.png" "$out/sprite/pogwit.png"
