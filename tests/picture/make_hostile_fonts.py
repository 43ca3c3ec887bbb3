"""Writes small fonts that lie about their sizes, and fontconfig setups that offer them.

    make_hostile_fonts.py OUTDIR

OUTDIR/huge/huge.ttf  private-use characters (U+E000-U+E0FF, U+F8F5) drawn as boxes a thousand
                      ems wide and tall, with an advance of one em; and U+E100 a thousand ems
                      wide in its advance too
OUTDIR/tall/tall.ttf  Latin letters and 中 in an ordinary box, but claiming an ascender of
                      32767 units at 16 units to the em
OUTDIR/huge.conf      the system's fonts plus huge.ttf
OUTDIR/tall.conf      tall.ttf alone

Exits 77 (skipped) when Python has no fontTools.
"""
import os
import sys

try:
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
except ImportError:
    sys.exit(77)


def box(left, bottom, right, top):
    pen = TTGlyphPen(None)
    pen.moveTo((left, bottom))
    pen.lineTo((left, top))
    pen.lineTo((right, top))
    pen.lineTo((right, bottom))
    pen.closePath()
    return pen.glyph()


def build(path, family, upem, glyphs, cmap, ascent, descent):
    """glyphs: name -> (glyph, advance); cmap: code point -> name."""
    builder = FontBuilder(upem, isTTF=True)
    order = [".notdef"] + [name for name in glyphs if name != ".notdef"]
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(cmap)
    builder.setupGlyf({name: glyphs[name][0] for name in order})
    builder.setupHorizontalMetrics({name: (glyphs[name][1], 0) for name in order})
    builder.setupHorizontalHeader(ascent=ascent, descent=-descent)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, usWinAscent=ascent,
                     usWinDescent=descent)
    builder.setupPost()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    builder.save(path)


def conf(path, folders, include_system):
    cache = os.path.join(os.path.dirname(path), "cache")
    with open(path, "w") as out:
        out.write('<?xml version="1.0"?>\n<fontconfig>\n')
        if include_system:
            out.write("  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n")
        for folder in folders:
            out.write(f"  <dir>{folder}</dir>\n")
        out.write(f"  <cachedir>{cache}</cachedir>\n</fontconfig>\n")


def main():
    out = os.path.abspath(sys.argv[1])
    em = 16
    far = 1000 * em  # a thousand ems, within a glyph's 16-bit coordinates
    huge = {
        ".notdef": (box(1, 0, 7, 10), 8),
        "vast": (box(-far, -far, far, far), em),
        "wide": (box(0, 0, far, 10), far),
    }
    cmap = {code: "vast" for code in range(0xE000, 0xE100)}
    cmap[0xF8F5] = "vast"
    cmap[0xE100] = "wide"
    build(os.path.join(out, "huge", "huge.ttf"), "Mosaro Test Vast", em, huge, cmap, 13, 3)

    tall = {".notdef": (box(1, 0, 7, 10), 8), "block": (box(1, 0, 11, 12), 12)}
    cmap = {code: "block" for code in range(0x41, 0x7B)}
    cmap[0x4E2D] = "block"
    build(os.path.join(out, "tall", "tall.ttf"), "Mosaro Test Tall", em, tall, cmap, 32767, 0)

    conf(os.path.join(out, "huge.conf"), [os.path.join(out, "huge")], True)
    conf(os.path.join(out, "tall.conf"), [os.path.join(out, "tall")], False)


if __name__ == "__main__":
    main()
