"""Decodes with Pillow the PNG files write_png_cases makes (compressed in pieces on 1 and on 8
threads) and compares them with the canvas, which the BMP of each case holds: the exact pixels,
a zlib stream whose Adler-32 checks, and the same bytes whatever the number of threads.

usage: check_png_pieces.py WRITE_PNG_CASES
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile
import zlib

try:
    from PIL import Image
except ImportError:
    print("Pillow is missing: skipped")
    sys.exit(77)

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)


def zlib_stream(png):
    """The data of the IDAT chunks, joined, after checking every chunk's CRC."""
    stream, at = b"", 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        data = png[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", png[at + 8 + length:at + 12 + length])
        check(zlib.crc32(kind + data) == crc, f"{kind.decode()} chunk at {at}: CRC")
        if kind == b"IDAT":
            stream += data
        at += 12 + length
    return stream


with tempfile.TemporaryDirectory() as work:
    written = subprocess.run([sys.argv[1], work], capture_output=True, text=True)
    check(written.returncode == 0, "cases written" + written.stderr)
    for bmp in sorted(glob.glob(os.path.join(work, "*.bmp"))):
        case = os.path.basename(bmp)[:-4]
        canvas = Image.open(bmp).convert("RGB")
        pngs = sorted(glob.glob(os.path.join(work, case + "-*.png")))
        check(len(pngs) == 6, f"{case}: {len(pngs)} PNG files")
        for png in pngs:
            name = os.path.basename(png)
            with Image.open(png) as picture:
                check(picture.format == "PNG" and picture.mode == "RGB"
                      and picture.size == canvas.size, f"{name}: {picture.mode} {picture.size}")
                check(picture.tobytes() == canvas.tobytes(), f"{name}: the canvas's exact pixels")
            raw = zlib.decompress(zlib_stream(open(png, "rb").read()))
            width, height = canvas.size
            check(len(raw) == (width * 3 + 1) * height, f"{name}: whole zlib stream, Adler-32")
        for single in (p for p in pngs if p.endswith("-threads1.png")):
            eight = single.replace("-threads1.png", "-threads8.png")
            check(open(single, "rb").read() == open(eight, "rb").read(),
                  f"{os.path.basename(eight)}: the bytes written on one thread")

sys.exit(1 if failures else 0)
