#!/bin/sh
# The mosaic side by side with metapixel (Debian's metapixel package, installed for this
# comparison only: apt-get install metapixel): the 10,000-avatar fixture made into each target
# of python3-skimage's data (astronaut, coffee, chelsea, logo), faces 20 pixels square.
#
# mosaro-collage: every face once (100 x 100 cells on a square target) and each face up to 4
# times, 3 cells apart (200 x 200), each with the default colour help and with the faces' mean
# colours moved all the way to their cells' under a 30 % overlay ("matched"). metapixel: its preparation
# (once per tile set), its classic mode, its classic mode with touching repeats and a 30 % overlay (its best
# likeness), and with SLOW_PEERS=1 its each-tile-once mode (global search, minutes and
# gigabytes). For each: wall and CPU seconds (user+sys), peak RSS, the faces shown, and the
# likeness of the picture to the target from afar (mosaic_likeness.py: SSIM and CIEDE2000 at
# 200 and 400 pixels wide).
#
# TILES=DIR takes the faces from DIR instead, e.g. a human-made set: Debian's openclipart-png
# drawings squared on white by square_tiles.py (apt-get download openclipart-png, then
# dpkg -x it and run square_tiles.py on its usr/share/openclipart/png).
#
#   bench/picture/compare_mosaic.sh [BUILD_DIR] [WORK_DIR]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=${2:-/tmp/mosaro-mosaic-bench}
slow_peers=${SLOW_PEERS:-0}
python=/usr/bin/python3
size=20
mkdir -p "$work"

for tool in metapixel metapixel-prepare /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare_mosaic: $tool is missing" >&2; exit 2; }
done

avatars=${TILES:-$work/avatars-10000}
[ -n "${TILES:-}" ] || [ -f "$avatars/10000.jpg" ] ||
    "$build/bin/make_avatar_fixtures" "$avatars" 10000
set=$(basename "$avatars")
results="$work/results-$set.txt"
count=$(find "$avatars" -maxdepth 1 -type f | wc -l)

# The targets: python3-skimage's data files, from the package's files or its .deb unpacked.
data=/usr/lib/python3/dist-packages/skimage/data
if [ ! -f "$data/astronaut.png" ]; then
    if [ ! -f "$work/skimage/usr/lib/python3/dist-packages/skimage/data/astronaut.png" ]; then
        (cd "$work" && apt-get download python3-skimage >/dev/null &&
         dpkg -x python3-skimage_*.deb skimage)
    fi
    data="$work/skimage/usr/lib/python3/dist-packages/skimage/data"
fi
targets=${TARGETS:-"astronaut coffee chelsea logo"}

# Runs a command, keeping "wall cpu rss_kb" in $work/last.time.
timed() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/last.time" "$@" >/dev/null 2>"$work/last.err" ||
        { echo "compare_mosaic: failed: $*" >&2; tail -3 "$work/last.err" >&2; return 1; }
}
row() {  # name target picture faces-shown
    read -r wall user sys rss < "$work/last.time"
    likeness=$("$python" "$here/mosaic_likeness.py" "$data/$2.png" "$3" | cut -f2-)
    printf '%-28s %-10s %7.2f %7.2f %7.0f %6s  %s\n' "$1" "$2" "$wall" \
        "$(echo "$user + $sys" | bc)" "$((rss / 1024))" "$4" "$likeness" | tee -a "$results"
}

library="$work/metapixel-$size-$set"
if [ ! -f "$library/tables.mxt" ]; then
    rm -rf "$library" && mkdir -p "$library"
    timed metapixel-prepare --width=$size --height=$size "$avatars" "$library"
    read -r wall user sys rss < "$work/last.time"
    echo "metapixel-prepare of $count tiles: $wall s wall, $(echo "$user + $sys" | bc) s CPU" |
        tee "$work/prepare-$set.txt"
fi

echo "$count tiles of $set; load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$results"
printf '%-28s %-10s %7s %7s %7s %6s  %s\n' case target wall_s cpu_s MiB faces likeness |
    tee -a "$results"
for name in $targets; do
    target="$data/$name.png"
    # metapixel makes cells of `size` pixels from the target scaled by this factor: as many
    # cells across as the mosaic of every face once has.
    scale=$("$python" -c "
from PIL import Image
w, h = Image.open('$target').size
print(max(1, round(($count * w / h) ** 0.5)) * $size / w)")
    out="$work/out-$set/$name"
    mkdir -p "$out"
    for variant in once once-matched repeat4 repeat4-matched; do
        case $variant in
            once) extra="" ;;
            once-matched) extra="--shift 100 --blend 30" ;;
            repeat4) extra="--repeat 4" ;;
            repeat4-matched) extra="--repeat 4 --shift 100 --blend 30" ;;
        esac
        # shellcheck disable=SC2086
        timed "$build/bin/mosaro-collage" --from-dir "$avatars" --mosaic "$target" --size $size \
            $extra --report "$out/$variant.jsonl" --output "$out/mosaro-$variant.png" --quiet
        shown=$(grep -c '"face":{' "$out/$variant.jsonl")
        row "mosaro $variant" "$name" "$out/mosaro-$variant.png" "$shown"
    done
    for variant in classic repeats-cheat30 each-once; do
        case $variant in
            classic) extra="" ;;
            repeats-cheat30) extra="--distance=0 --cheat=30" ;;
            each-once) [ "$slow_peers" = 1 ] || continue; extra="--search=global" ;;
        esac
        # shellcheck disable=SC2086
        timed metapixel -l "$library" --width=$size --height=$size --scale="$scale" $extra \
            --out="$out/metapixel-$variant.protocol" --metapixel "$target" "$out/metapixel-$variant.png"
        shown=$(grep -o '"[^"]*"' "$out/metapixel-$variant.protocol" | sort -u | wc -l)
        row "metapixel $variant" "$name" "$out/metapixel-$variant.png" "$shown"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results"
