#!/bin/sh
# Styled pictures whose names meet fonts that lie about their sizes (made by
# tests/picture/make_hostile_fonts.py), each run timed as a whole process with its peak RSS:
#   pua    the system's fonts plus a font holding only private-use characters drawn a thousand
#          ems every way; 8 names of such characters
#   gbk    the same fonts; 40 names holding U+F8F5, which the GBK byte 0xFF decodes to
#   wide   the same fonts; 40 names of a glyph a thousand ems wide in its advance too
#   tall   a font claiming an ascender of 32767 units at 16 to the em, alone; 40 names
#   system the system's fonts alone; the 8 names of the first case
#
#   bench/picture/hostile_fonts.sh [BUILD_DIR] [WORK_DIR] [LIMIT_SECONDS]
# A run past LIMIT_SECONDS (default 120) is stopped and reported as such.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=${2:-/tmp/mosaro-hostile-fonts}
limit=${3:-120}
collage="$build/bin/mosaro-collage"
mkdir -p "$work"
/usr/bin/python3 "$here/../../tests/picture/make_hostile_fonts.py" "$work/fonts"

# names DIR COUNT TEXT: COUNT small JPEG files named TEXT plus their number.
names() {
    /usr/bin/python3 - "$@" <<'PY'
import os, sys
from PIL import Image
folder, count, text = sys.argv[1], int(sys.argv[2]), sys.argv[3]
os.makedirs(folder, exist_ok=True)
for i in range(count):
    Image.new("RGB", (32, 32), (200, 60, 60)).save(os.path.join(folder, f"{text}{i}.jpg"))
PY
}
[ -d "$work/pua" ] || names "$work/pua" 8 "$(printf '\356\200\200\356\200\201\356\200\202')"
[ -d "$work/gbk" ] || names "$work/gbk" 40 "$(printf 'a\357\243\265b')"
[ -d "$work/wide" ] || names "$work/wide" 40 "$(printf '\356\204\200')"
[ -d "$work/tall" ] || names "$work/tall" 40 "Tall"

run() {
    name=$1 config=$2 folder=$3
    set +e
    FONTCONFIG_FILE=$config timeout "$limit" /usr/bin/time -f '%U %S %M' -o "$work/one" \
        "$collage" --from-dir "$folder" --style poster --output "$work/$name.png" \
        >/dev/null 2>"$work/$name.stderr"
    status=$?
    set -e
    if [ "$status" = 124 ]; then
        printf '%-7s stopped after %s s\n' "$name" "$limit"
    else
        awk -v name="$name" -v status="$status" '{ printf "%-7s %8.2f s CPU %9.1f MiB peak  exit %s\n",
            name, $1 + $2, $3 / 1024, status }' "$work/one"
    fi
}

run pua "$work/fonts/huge.conf" "$work/pua"
run gbk "$work/fonts/huge.conf" "$work/gbk"
run wide "$work/fonts/huge.conf" "$work/wide"
run tall "$work/fonts/tall.conf" "$work/tall"
run system "${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}" "$work/pua"
