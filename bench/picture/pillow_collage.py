"""The Pillow peer: open each avatar, resize to S x S (bilinear), paste, save in the format the
output's name asks for: BMP; PNG at LEVEL (default 4); JPEG at quality 90, 4:2:0, optimised.

usage: pillow_collage.py FOLDER K S OUTPUT [LEVEL]
"""
import os
import sys

from PIL import Image

folder, per_row, size, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
level = int(sys.argv[5]) if len(sys.argv) > 5 else 4
names = sorted(os.listdir(folder))
rows = (len(names) + per_row - 1) // per_row
sheet = Image.new("RGB", (per_row * size, rows * size), "white")
for i, name in enumerate(names):
    with Image.open(os.path.join(folder, name)) as avatar:
        cell = avatar.convert("RGB").resize((size, size), Image.BILINEAR)
    sheet.paste(cell, (i % per_row * size, i // per_row * size))
extension = os.path.splitext(output)[1].lower()
if extension == ".png":
    sheet.save(output, "PNG", compress_level=level)
elif extension in (".jpg", ".jpeg"):
    sheet.save(output, "JPEG", quality=90, subsampling=2, optimize=True)
else:
    sheet.save(output, "BMP")
