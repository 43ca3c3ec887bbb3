#!/usr/bin/python3
"""Draws backdrop.jpg, the picture behind every toolkit window.

A blue-green gradient with a scatter of water drops near its top, saved as a baseline JPEG of
1021 x 770 pixels. The drops come from a fixed seed, so running the script again gives the same
picture. Needs Pillow: /usr/bin/python3 make_backdrop.py [output]
"""
import math
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

WIDTH, HEIGHT = 1021, 770
SCALE = 3  # drops are drawn this much larger, then scaled down for smooth edges


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def gradient():
    top, middle, bottom = (12, 58, 104), (16, 118, 140), (44, 160, 128)
    column = Image.new("RGB", (1, HEIGHT))
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        colour = lerp(top, middle, t / 0.55) if t < 0.55 else lerp(middle, bottom, (t - 0.55) / 0.45)
        column.putpixel((0, y), colour)
    picture = column.resize((WIDTH, HEIGHT))
    # A soft diagonal light from the upper left.
    light = Image.new("L", (WIDTH, HEIGHT))
    draw = ImageDraw.Draw(light)
    draw.ellipse((-420, -520, 620, 380), fill=70)
    light = light.filter(ImageFilter.GaussianBlur(140))
    return Image.composite(Image.new("RGB", (WIDTH, HEIGHT), (170, 230, 235)), picture, light)


def drop(layer, cx, cy, r):
    """One drop: a dark rim at the bottom, a clear body, a bright crescent and a glint."""
    draw = ImageDraw.Draw(layer)
    s = SCALE
    box = lambda x, y, rx, ry: (int((x - rx) * s), int((y - ry) * s), int((x + rx) * s), int((y + ry) * s))
    draw.ellipse(box(cx + r * 0.12, cy + r * 0.18, r * 1.02, r * 0.98), fill=(6, 34, 60, 70))
    draw.ellipse(box(cx, cy, r, r * 0.96), fill=(120, 205, 220, 60))
    draw.ellipse(box(cx + r * 0.08, cy + r * 0.22, r * 0.78, r * 0.62), fill=(210, 250, 250, 55))
    draw.ellipse(box(cx - r * 0.38, cy - r * 0.42, r * 0.26, r * 0.16), fill=(255, 255, 255, 200))
    draw.ellipse(box(cx + r * 0.42, cy + r * 0.5, r * 0.1, r * 0.07), fill=(255, 255, 255, 120))


def drops(picture):
    rng = random.Random(1021770)
    layer = Image.new("RGBA", (WIDTH * SCALE, HEIGHT * SCALE), (0, 0, 0, 0))
    placed = []
    while len(placed) < 70:
        # Most drops sit in the top band and thin out downwards.
        y = 8 + (rng.random() ** 1.8) * 260
        x = rng.uniform(6, WIDTH - 6)
        r = rng.uniform(3, 7) + (rng.random() ** 3) * 16 * (1 - y / 300)
        if any(math.hypot(x - px, y - py) < r + pr + 4 for px, py, pr in placed):
            continue
        placed.append((x, y, r))
        drop(layer, x, y, r)
    layer = layer.resize((WIDTH, HEIGHT), Image.LANCZOS)
    base = picture.convert("RGBA")
    base.alpha_composite(layer)
    return base.convert("RGB")


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "backdrop.jpg"
    picture = drops(gradient())
    picture.save(output, "JPEG", quality=92, optimize=True, progressive=False, subsampling=0)


if __name__ == "__main__":
    main()
