#!/usr/bin/python3
"""Draws the small pictures of the toolkit's skin: caption-bar glyphs and message-box icons.

Each picture is drawn four times larger and scaled down for smooth edges, and saved as PNG
beside this script. Needs Pillow: /usr/bin/python3 make_skin_images.py
"""
from PIL import Image, ImageDraw, ImageFont

SCALE = 4
WHITE = (255, 255, 255, 255)


def finish(picture, size, name):
    picture.resize((size, size), Image.LANCZOS).save(name)


def glyph(name, strokes):
    """A white caption-bar glyph, 24 x 24 (shown at 12 x 12 on a doubled screen)."""
    size = 24
    picture = Image.new("RGBA", (size * SCALE, size * SCALE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(picture)
    for shape, box in strokes:
        box = [v * SCALE for v in box]
        if shape == "line":
            draw.line(box, fill=WHITE, width=int(2.4 * SCALE))
        else:
            draw.rectangle(box, outline=WHITE, width=int(2.4 * SCALE))
    finish(picture, size, name)


def icon(name, top, bottom, mark):
    """A round message-box icon, 64 x 64: a glossy disc with a white mark."""
    size = 64
    big = size * SCALE
    picture = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    for y in range(big):  # the disc's vertical gradient, masked to a circle below
        t = y / (big - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
        ImageDraw.Draw(picture).line((0, y, big, y), fill=colour)
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).ellipse((2 * SCALE, 2 * SCALE, big - 2 * SCALE, big - 2 * SCALE), fill=255)
    disc = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    disc.paste(picture, (0, 0), mask)
    gloss = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    ImageDraw.Draw(gloss).ellipse((14 * SCALE, 5 * SCALE, 50 * SCALE, 26 * SCALE),
                                  fill=(255, 255, 255, 45))
    gloss.putalpha(Image.composite(gloss.getchannel("A"), mask, mask))
    disc.alpha_composite(gloss)
    draw = ImageDraw.Draw(disc)
    if mark == "i":  # drawn by hand: a font's bold i blurs into a T at this size
        c = big / 2
        draw.ellipse((c - 5 * SCALE, 13 * SCALE, c + 5 * SCALE, 23 * SCALE), fill=WHITE)
        draw.rounded_rectangle((c - 4.5 * SCALE, 27 * SCALE, c + 4.5 * SCALE, 51 * SCALE),
                               radius=3 * SCALE, fill=WHITE)
    else:
        font = ImageFont.truetype("DejaVuSans-Bold.ttf", 40 * SCALE)
        draw.text((big / 2, big / 2 + 2 * SCALE), mark, font=font, fill=WHITE, anchor="mm")
    finish(disc, size, name)


def main():
    glyph("close.png", [("line", (6, 6, 18, 18)), ("line", (18, 6, 6, 18))])
    glyph("minimise.png", [("line", (6, 16, 18, 16))])
    glyph("maximise.png", [("rect", (6, 6, 18, 18))])
    icon("information.png", (64, 170, 240), (18, 102, 190), "i")
    icon("question.png", (60, 200, 190), (16, 128, 130), "?")
    icon("warning.png", (250, 196, 70), (214, 124, 16), "!")


if __name__ == "__main__":
    main()
