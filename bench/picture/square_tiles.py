#!/usr/bin/python3
"""Makes a folder of square tiles from drawings of any shape (e.g. Debian's openclipart-png):
each composed on white, centred on a white square, reduced to SIDE pixels and written as a
JPEG named by its number, in the byte order of the sources' paths.

    square_tiles.py SOURCE_FOLDER OUT_FOLDER [SIDE]
"""
import os
import sys

from PIL import Image


def main():
    source, out = sys.argv[1], sys.argv[2]
    side = int(sys.argv[3]) if len(sys.argv) > 3 else 110
    os.makedirs(out, exist_ok=True)
    paths = sorted(os.path.join(root, name) for root, _, names in os.walk(source)
                   for name in names if name.lower().endswith(".png"))
    written = 0
    for path in paths:
        try:
            image = Image.open(path)
            if image.width * image.height > 50_000_000:
                continue  # a few drawings are huge posters, no tile
            image = image.convert("RGBA")
        except (OSError, Image.DecompressionBombError):
            continue
        ground = Image.new("RGBA", image.size, (255, 255, 255, 255))
        image = Image.alpha_composite(ground, image).convert("RGB")
        longest = max(image.size)
        square = Image.new("RGB", (longest, longest), (255, 255, 255))
        square.paste(image, ((longest - image.width) // 2, (longest - image.height) // 2))
        written += 1
        square.resize((side, side), Image.BOX).save(os.path.join(out, f"{written:05d}.jpg"),
                                                     quality=90)
    print(f"{written} tiles in {out}")


if __name__ == "__main__":
    main()
