# Shared helpers of the picture scripts (sourced). Every script is called as
#   SCRIPT FONT OUT
# with FONT the font file for all texts (Chinese included) and OUT the staging
# folder of the pack; pictures go to OUT/bmp/... and OUT/sprite/...
set -euo pipefail
font=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Writes through a temporary name, so that an interrupted build leaves no
# half-written picture that looks up to date.
save() { # source target
    mkdir -p "$(dirname "$2")"
    # No time stamp, so that the same sources give the same bytes.
    convert "$1" -strip -define png:exclude-chunks=date,time "PNG32:$2.~tmp"
    mv "$2.~tmp" "$2"
}

# One button face: W H TEXT FILL BORDER TEXTCOLOUR GLOW -> file
button_face() { # file w h text fill border textcolour pointsize
    local file=$1 w=$2 h=$3 text=$4 fill=$5 border=$6 ink=$7 size=$8
    convert -size "${w}x${h}" xc:none \
        -fill "$fill" -stroke "$border" -strokewidth 2 \
        -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) 12,12" \
        -stroke none -fill '#ffffff28' -draw "roundrectangle 5,5 $((w - 6)),$((h / 2)) 9,9" \
        -font "$font" -pointsize "$size" -gravity center \
        -fill '#00000090' -annotate +1+2 "$text" -fill "$ink" -annotate +0+0 "$text" \
        "$file"
}

# The three states of a button: normal, hovered (brighter), selected (gold).
button_states() { # prefix w h text pointsize
    button_face "$1-0.png" "$2" "$3" "$4" '#1c2c58d8' '#7f9ad8' '#e8eeff' "$5"
    button_face "$1-1.png" "$2" "$3" "$4" '#3a5aa8ee' '#cfe0ff' '#ffffff' "$5"
    button_face "$1-2.png" "$2" "$3" "$4" '#c8902cf0' '#fff0b0' '#2a1600' "$5"
}
