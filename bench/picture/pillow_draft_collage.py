"""The Pillow peer at its fastest: as pillow_collage.py, but each avatar opened in draft mode
first, so that libjpeg decodes a JPEG at 1/2, 1/4 or 1/8 of its size, the smallest not smaller
than the cell, before the bilinear resize to S x S. Writes a BMP.

usage: pillow_draft_collage.py FOLDER K S OUTPUT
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
        avatar.draft("RGB", (size, size))
        cell = avatar.convert("RGB").resize((size, size), Image.BILINEAR)
    sheet.paste(cell, (i % per_row * size, i // per_row * size))
sheet.save(output, "BMP")
