#!/usr/bin/env bash
# Holds the one direction of dependence: a folder includes, and its library
# links, only what lies below it:
#   platform; engine; sprite and field; script; battle/core;
#   battle/units and effect; app on top.
# Usage: check-layers.sh SOURCE_DIR [LIBRARY=ARCHIVE ...]
# With archives it also reads their symbols: a symbol a library needs must
# not come only from a library above it. Exits 1 with a line per breach.
set -uo pipefail
src="${1:?source folder}"
shift

# What each layer may use besides itself.
declare -A below=(
    [platform]=""
    [engine]="platform"
    [sprite]="engine platform"
    [field]="engine platform"
    [script]="sprite engine platform"
    [battle_core]="script field sprite engine platform"
    [battle_units]="battle_core script field sprite engine platform"
    [effect]="battle_core script field sprite engine platform"
    [app]="effect battle_units battle_core script field sprite engine platform"
    [glyphsel_lib]="platform"
)
# Folder of each layer, and the top folder of each include path.
declare -A folder=(
    [platform]=platform [engine]=engine [sprite]=sprite [field]=field [script]=script
    [battle_core]=battle/core [battle_units]=battle/units [effect]=effect [app]=app
    [glyphsel_lib]=glyphsel
)

failures=0
breach() {
    echo "$1"
    failures=$((failures + 1))
}

# Third-party headers belong to the platform layer's backends alone.
third_party='SDL|GL/|epoxy/|gtk/|gdk/|glib|ft2build|freetype|fontconfig/|libav|libsw|mpg123|png\.h|jpeglib|zlib\.h|X11/'

for layer in "${!folder[@]}"; do
    dir="$src/${folder[$layer]}"
    [ -d "$dir" ] || continue
    while IFS= read -r line; do
        breach "$line"
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' --include='*.c' \
        --include='*.inc' "$dir" |
        awk -v src="$src/" -v layer="$layer" -v home="${folder[$layer]}" -v allowed=" $layer ${below[$layer]} " \
            -v below="${below[$layer]:-nothing}" -v third="$third_party" '
            function layer_of(inc) {
                if (inc ~ /^battle\/core\//) return "battle_core"
                if (inc ~ /^battle\/units\//) return "battle_units"
                if (inc ~ /^glyphsel\//) return "glyphsel_lib"
                if (inc ~ /^(platform|engine|sprite|field|script|effect|app|tests)\//) { sub(/\/.*/, "", inc); return inc }
                return ""
            }
            {
                file = $0; sub(/:.*/, "", file); sub("^" src, "", file)
                rest = $0; sub(/^[^:]*:/, "", rest)
                line = rest; sub(/:.*/, "", line)
                text = rest; sub(/^[^:]*:/, "", text)
                if (match(text, /#[ \t]*include[ \t]*"[^"]+"/)) {
                    inc = substr(text, RSTART, RLENGTH); sub(/^[^"]*"/, "", inc); sub(/"$/, "", inc)
                    target = layer_of(inc)
                    if (target == "") next
                    if (target == "tests")
                        print file ":" line ": includes \"" inc "\": the programs\047 code never includes test code"
                    else if (index(allowed, " " target " ") == 0)
                        print file ":" line ": includes \"" inc "\": " home "/ may include only " below " below it"
                } else if (layer != "platform" && match(text, "#[ \t]*include[ \t]*<(" third ")")) {
                    print file ":" line ": includes a third-party header: only platform/ includes SDL, OpenGL, GTK, FreeType, FFmpeg and the like"
                }
            }')
done

# Symbols: what each archive needs and what each defines.
declare -A archive=()
for arg in "$@"; do
    name="${arg%%=*}"
    path="${arg#*=}"
    [ -f "$path" ] && archive[$name]="$path"
done
if [ ${#archive[@]} -gt 0 ]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    for name in "${!archive[@]}"; do
        nm -g --defined-only "${archive[$name]}" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u > "$tmp/$name.def"
    done
    for name in "${!archive[@]}"; do
        allowed=" $name ${below[$name]:-} "
        cat /dev/null > "$tmp/ok"
        for other in "${!archive[@]}"; do
            [[ "$allowed" == *" $other "* ]] && cat "$tmp/$other.def" >> "$tmp/ok"
        done
        sort -u -o "$tmp/ok" "$tmp/ok"
        # object:symbol for each symbol the archive needs and cannot find at or below it
        nm -A -u "${archive[$name]}" 2>/dev/null | awk '{ n = split($1, p, ":"); print $NF "\t" p[n - 1] }' |
            sort -u -k1,1 | join -t $'\t' -v 1 - "$tmp/ok" > "$tmp/missing"
        for other in "${!archive[@]}"; do
            [[ "$allowed" == *" $other "* ]] && continue
            join -t $'\t' "$tmp/missing" "$tmp/$other.def" | while IFS=$'\t' read -r sym obj; do
                echo "lib$name.a($obj): needs $(echo "$sym" | c++filt), which only $other above it defines: ${folder[$name]}/ may link only ${below[$name]:-nothing}"
            done
        done
    done > "$tmp/links"
    if [ -s "$tmp/links" ]; then
        cat "$tmp/links"
        failures=$((failures + $(wc -l < "$tmp/links")))
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures dependence(s) point up the line"
    exit 1
fi
echo "layers: every include and link points down"
