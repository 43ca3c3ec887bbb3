"""The Pillow peer: open each avatar, resize to S x S (bilinear), paste, save as BMP.

usage: pillow_collage.py FOLDER K S OUTPUT
"""
import os
import sys

from PIL import Image

folder, per_row, size, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
names = sorted(os.listdir(folder))
rows = (len(names) + per_row - 1) // per_row
sheet = Image.new("RGB", (per_row * size, rows * size), "white")
for i, name in enumerate(names):
    with Image.open(os.path.join(folder, name)) as avatar:
        cell = avatar.convert("RGB").resize((size, size), Image.BILINEAR)
    sheet.paste(cell, (i % per_row * size, i // per_row * size))
sheet.save(output, "BMP")
