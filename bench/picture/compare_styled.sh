#!/bin/sh
# The styled group picture (--style poster) side by side with the plain picture and with
# ImageMagick montage making the same sheet (labels from the file names, a title, spacing):
#   (a) 1,000 avatars, 10 to a row, to PNG: styled, plain, montage;
#   (b) 10,000 avatars, 100 to a row, to JPEG: styled, plain; with the styled canvas's size,
#       the memory a run needs at least.
# Pillow reads the styled picture's size. Prints the median wall time and peak RSS (/usr/bin/time) of RUNS runs of each, and the ratios.
#
#   bench/picture/compare_styled.sh [BUILD_DIR] [RUNS] [WORK_DIR]
# montage runs once (it takes minutes); MONTAGE=0 leaves it out.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-3}
work=${3:-/tmp/mosaro-styled-bench}
with_montage=${MONTAGE:-1}
collage="$build/bin/mosaro-collage"
mkdir -p "$work"

for tool in /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "compare_styled: $tool is missing" >&2; exit 2; }
done
if [ "$with_montage" = 1 ] && ! command -v montage >/dev/null; then
    echo "compare_styled: montage is missing (apt-get install imagemagick, or MONTAGE=0)" >&2
    exit 2
fi

fixture() {
    n=$1
    avatars="$work/avatars-$n"
    if [ ! -f "$avatars/$(printf %05d "$n").jpg" ]; then
        "$build/bin/make_avatar_fixtures" "$avatars" "$n" >&2
    fi
    echo "$avatars"
}

# measure NAME RUNS COMMAND...: appends "NAME median_seconds median_peak_kib" to $results.
measure() {
    name=$1 count=$2
    shift 2
    : > "$work/samples"
    i=0
    while [ "$i" -lt "$count" ]; do
        /usr/bin/time -f '%e %M' -o "$work/one" "$@" >/dev/null 2>"$work/stderr" || {
            echo "compare_styled: $name failed:" >&2
            tail -3 "$work/stderr" >&2
            exit 1
        }
        cat "$work/one" >> "$work/samples"
        i=$((i + 1))
    done
    sort -n "$work/samples" | awk -v name="$name" '{ t[NR] = $1; m[NR] = $2 }
        END { mid = int((NR + 1) / 2); print name, t[mid], m[mid] }' >> "$results"
}

results="$work/results"
: > "$results"

# (a) 1,000 avatars to PNG.
a=$(fixture 1000)
out="$work/out-1000"
mkdir -p "$out"
measure "a:styled-png" "$runs" "$collage" --from-dir "$a" --style poster --output "$out/styled.png"
measure "a:plain-png" "$runs" "$collage" --from-dir "$a" --output "$out/plain.png"
if [ "$with_montage" = 1 ]; then
    # The same sheet: 10 to a row, 100 x 100 faces 10 pixels apart, labelled with the file names,
    # a title above. ImageMagick's resource policy may stop it; its row then reads as failed.
    measure "a:montage-png" 1 sh -c "cd '$a' && montage -label '%t' *.jpg -tile 10x \
        -geometry 100x100+10+10 -title 'avatars-1000' -background white '$out/montage.png'"
fi

# (b) 10,000 avatars to JPEG.
b=$(fixture 10000)
out="$work/out-10000"
mkdir -p "$out"
measure "b:styled-jpeg" "$runs" "$collage" --from-dir "$b" --style poster --per-row 100 \
    --output "$out/styled.jpg"
measure "b:plain-jpeg" "$runs" "$collage" --from-dir "$b" --per-row 100 --output "$out/plain.jpg"
size=$(/usr/bin/python3 -c 'import sys; from PIL import Image
Image.MAX_IMAGE_PIXELS = None  # our own picture: no decompression bomb warning
print(*Image.open(sys.argv[1]).size)' "$out/styled.jpg")

awk -v size="$size" -v runs="$runs" '
    { time[$1] = $2; kib[$1] = $3; order[++n] = $1 }
    END {
        printf "%-16s %9s %9s %13s\n", "case", "median s", "ratio", "peak RSS MiB"
        for (i = 1; i <= n; i++) {
            name = order[i]
            base = (name ~ /^a:/) ? time["a:styled-png"] : time["b:styled-jpeg"]
            printf "%-16s %9.3f %9.2f %13.1f\n", name, time[name], time[name] / base, kib[name] / 1024
        }
        printf "(%d runs each, montage one; ratio: the time over the styled run of its case)\n", runs
        if ("a:montage-png" in time)
            printf "(a) montage / styled: %.1fx (target: at least 20x)\n",
                time["a:montage-png"] / time["a:styled-png"]
        printf "(a) styled / plain PNG: %.2fx (target: at most 1.3x)\n",
            time["a:styled-png"] / time["a:plain-png"]
        printf "(b) styled / plain JPEG: %.2fx (target: at most 1.3x)\n",
            time["b:styled-jpeg"] / time["b:plain-jpeg"]
        split(size, wh, " ")
        canvas = wh[1] * wh[2] * 3
        printf "(b) styled canvas %d x %d x 3 = %.1f MiB; peak %.1f MiB = %.2f x canvas " \
               "(target: at most 1.10)\n", wh[1], wh[2], canvas / 2^20, kib["b:styled-jpeg"] / 1024,
               kib["b:styled-jpeg"] * 1024 / canvas
    }' "$results"
