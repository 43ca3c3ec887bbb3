#!/bin/sh
# Large avatars drawn at 100 x 100, whole processes side by side in one run: mosaro-collage to a
# BMP and to the poster (--style poster, PNG), Pillow with draft mode (libjpeg's scaled
# decoding, its fastest) to a BMP, and libvips' vipsthumbnail (shrink-on-load) making the
# thumbnails alone; for the JPEG sets also libjpeg-turbo alone at the same scale on one core
# (decode_floor), the floor under any JPEG reader. The avatars, made once by make_avatar_fixtures
# into WORK_DIR:
#   10,000 JPEG avatars of 640 x 640 (100 to a row), 1,000 JPEG of 1080 x 1080 and 1,000 PNG
#   of 512 x 512 (10 to a row).
# Each tool runs once per set under /usr/bin/time: wall time, CPU time (user + system) and peak
# RSS. On a loaded machine compare the CPU times; the wall times need a quiet one.
# OLD_COLLAGE=path adds another mosaro-collage (an earlier build) to the same table.
#
#   bench/picture/compare_large_avatars.sh [BUILD_DIR] [WORK_DIR]
# Needs Pillow (/usr/bin/python3) and libvips-tools.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=${2:-/tmp/mosaro-large-avatars}
python=/usr/bin/python3
old=${OLD_COLLAGE:-}
mkdir -p "$work"

for tool in vips vipsthumbnail /usr/bin/time bc; do
    command -v "$tool" >/dev/null || { echo "compare_large_avatars: $tool is missing" >&2; exit 2; }
done

# make_set NAME COUNT SIDE FORMAT
make_set() {
    folder="$work/$1"
    last=$(printf '%05d.%s' "$2" "$4")
    if [ ! -f "$folder/$last" ]; then
        echo "making $2 avatars of $3 px ($4) in $folder" >&2
        rm -rf "$folder"
        "$build/bin/make_avatar_fixtures" "$folder" "$2" 20261214 "$3" "$4"
    fi
}

# measure LABEL COMMAND...: one line "LABEL wall cpu peak_kb"
measure() {
    label=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
        { echo "$label failed:" >&2; cat "$work/stderr" >&2; }
    set -- $(tail -n 1 "$work/time")
    echo "$label $1 $(echo "$2 + $3" | bc) $4" >>"$work/table"
}

run_set() {
    name=$1 per_row=$2 size=100
    folder="$work/$name"
    out="$work/out-$name"
    rm -rf "$out"
    mkdir -p "$out/thumbs"
    : >"$work/table"
    measure mosaro-bmp "$build/bin/mosaro-collage" --from-dir "$folder" --per-row "$per_row" \
        --size "$size" --output "$out/mosaro.bmp" --quiet
    measure mosaro-poster "$build/bin/mosaro-collage" --from-dir "$folder" --per-row "$per_row" \
        --size "$size" --style poster --output "$out/poster.png" --quiet
    if [ -n "$old" ]; then
        measure old-mosaro-bmp "$old" --from-dir "$folder" --per-row "$per_row" --size "$size" \
            --output "$out/old.bmp" --quiet
    fi
    measure pillow-draft "$python" "$here/pillow_draft_collage.py" "$folder" "$per_row" "$size" \
        "$out/pillow.bmp"
    rows=$(( ($(ls "$folder" | wc -l) + per_row - 1) / per_row ))
    canvas=$(( (per_row * size * 3 + 3) / 4 * 4 * rows * size ))
    case $name in jpeg*)
        # libjpeg-turbo alone at the scale both readers above pick, then the file's bytes
        # written: what no JPEG collage maker on one core can go below.
        measure libjpeg-floor "$build/bin/decode_floor" "$folder" "$out/floor.bmp" \
            $((canvas + 54)) "$size" ;;
    esac
    # vipsthumbnail makes every thumbnail in one process: a lower bound of libvips' cost, since
    # joining 10,000 of them (vips arrayjoin) runs out of open files or crashes here.
    measure vips-thumbnails sh -c "cd '$folder' && vipsthumbnail --size ${size}x${size}! -o '$out/thumbs/%s.v' *"
    "$python" - "$work/table" "$name" "$canvas" <<'PY'
import sys
table, name, canvas = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = [line.split() for line in open(table) if line.strip()]
base = {r[0]: (float(r[1]), float(r[2])) for r in rows}["mosaro-bmp"]
print(f"\n{name}: canvas {canvas / 2**20:.1f} MiB")
print(f"{'tool':16} {'wall s':>8} {'CPU s':>8} {'wall x mosaro':>14} {'CPU x mosaro':>13} "
      f"{'peak RSS MiB':>13} {'x canvas':>9}")
for label, wall, used, kb in rows:
    mib = int(kb) / 1024
    print(f"{label:16} {float(wall):8.2f} {float(used):8.2f} {float(wall) / base[0]:14.2f} "
          f"{float(used) / base[1]:13.2f} {mib:13.1f} {mib * 2**20 / canvas:9.2f}")
PY
}

make_set jpeg640 10000 640 jpg
make_set jpeg1080 1000 1080 jpg
make_set png512 1000 512 png
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
run_set jpeg640 100
run_set jpeg1080 10
run_set png512 10
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
