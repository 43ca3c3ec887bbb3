#!/usr/bin/python3
"""Makes the PNG and WebP fixtures of the decoder tests, and their hostile files.

Run from anywhere: ./make_png_webp.py. Needs Pillow built with WebP. The output is
deterministic; the files are committed so that the tests need no tool.

The pictures are those of make_images.py: the 5 x 3 "pattern", pixel (x, y) =
COLOURS[(x - y) % 6], and the 16 x 16 "quadrants" for lossy files. Beside them:
- grey pictures show the "ramp": i = x + 5 y; 1, 2 and 4-bit samples i % 2^depth,
  8 and 16-bit samples i * 17 (16-bit: widened, see wide());
- palette pictures of depth d index COLOURS[pattern % min(6, 2^d)];
- pictures "with alpha" have pixel (0, 0) clear and (1, 0) at 128 of 255, the rest opaque;
- interlaced pictures are 11 x 9, the pattern formula carried on.
Every PNG but the *_pil ones is written chunk by chunk here, so no PNG library is trusted.
"""
import os
import struct
import sys
import zlib

from PIL import Image

sys.dont_write_bytecode = True  # keep the fixture folder to fixtures
from make_images import COLOURS, HOSTILE, W, H, pattern_index, pattern_p, pattern_rgb, \
    pil_bytes, quadrants, read, write

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6

# Adam7: first column and row, column and row steps of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def alpha(x, y):
    return {(0, 0): 0, (1, 0): 128}.get((x, y), 255)


def ramp(x, y, depth):
    i = x + W * y
    return i % (1 << depth) if depth < 8 else i * 17


def wide(v):
    """An 8-bit value as a 16-bit sample that reduces to it by the high byte and by rounding
    alike, and whose low byte differs from the high one (so a swapped order shows)."""
    return v * 257 + (0x30 if v < 128 else -0x30)


def chunk(tag, body):
    return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))


def scanlines(rows, depth):
    """Rows of pixels (tuples of samples), each after filter byte 0 (none)."""
    out = b""
    for row in rows:
        samples = [s for pixel in row for s in pixel]
        if depth < 8:
            bits = "".join(format(s, "0%db" % depth) for s in samples)
            bits += "0" * (-len(bits) % 8)
            data = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        else:
            data = b"".join(s.to_bytes(depth // 8, "big") for s in samples)
        out += b"\0" + data
    return out


def image_data(pixel, width, height, depth, interlace=False):
    if not interlace:
        return scanlines([[pixel(x, y) for x in range(width)] for y in range(height)], depth)
    data = b""
    for x0, y0, dx, dy in ADAM7:
        columns = range(x0, width, dx)
        if len(columns):
            data += scanlines([[pixel(x, y) for x in columns] for y in range(y0, height, dy)],
                              depth)
    return data


def ihdr(width, height, depth, colour_type, interlace=False):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0,
                                      int(interlace)))


def png(pixel, width, height, depth, colour_type, before_data=b"", interlace=False):
    data = zlib.compress(image_data(pixel, width, height, depth, interlace), 9)
    return (PNG_SIGNATURE + ihdr(width, height, depth, colour_type, interlace) + before_data +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


def plte(count):
    return chunk(b"PLTE", b"".join(bytes(c) for c in COLOURS[:count]))


def make_pngs():
    write("png_rgb8_pil.png", pil_bytes(pattern_rgb(), "PNG"))
    write("png_palette8_pil.png", pil_bytes(pattern_p(), "PNG"))
    rgba = pattern_rgb().convert("RGBA")
    for x, y in ((0, 0), (1, 0)):
        rgba.putpixel((x, y), rgba.getpixel((x, y))[:3] + (alpha(x, y),))
    write("png_rgba8_pil.png", pil_bytes(rgba, "PNG"))

    for depth in (1, 2, 4, 8):
        write("png_grey%d.png" % depth,
              png(lambda x, y: (ramp(x, y, depth),), W, H, depth, GREY))
    write("png_grey16.png", png(lambda x, y: (wide(ramp(x, y, 16)),), W, H, 16, GREY))
    write("png_rgb16.png", png(lambda x, y: tuple(wide(c) for c in COLOURS[pattern_index(x, y)]),
                               W, H, 16, RGB))
    for depth in (1, 2, 4):
        count = min(6, 1 << depth)
        write("png_palette%d.png" % depth,
              png(lambda x, y: (pattern_index(x, y) % count,), W, H, depth, PALETTE, plte(count)))
    write("png_grey_alpha8.png",
          png(lambda x, y: (ramp(x, y, 8), alpha(x, y)), W, H, 8, GREY_ALPHA))
    write("png_grey_alpha16.png",
          png(lambda x, y: (wide(ramp(x, y, 16)), wide(alpha(x, y))), W, H, 16, GREY_ALPHA))
    write("png_rgba16.png",
          png(lambda x, y: tuple(wide(c) for c in COLOURS[pattern_index(x, y)] + (alpha(x, y),)),
              W, H, 16, RGBA))

    # Transparency by tRNS: grey level 0 (pixel (0, 0)) and black are clear; of the palette,
    # green is half clear and black clear.
    write("png_grey8_trns.png", png(lambda x, y: (ramp(x, y, 8),), W, H, 8, GREY,
                                    chunk(b"tRNS", struct.pack(">H", 0))))
    write("png_rgb8_trns.png", png(lambda x, y: COLOURS[pattern_index(x, y)], W, H, 8, RGB,
                                   chunk(b"tRNS", struct.pack(">HHH", 0, 0, 0))))
    write("png_palette8_trns.png", png(lambda x, y: (pattern_index(x, y),), W, H, 8, PALETTE,
                                       plte(6) + chunk(b"tRNS", bytes([255, 128, 255, 0]))))

    # Interlaced, 11 x 9 so that every pass has pixels.
    write("png_adam7_rgb8.png", png(lambda x, y: COLOURS[pattern_index(x, y)], 11, 9, 8, RGB,
                                    interlace=True))
    write("png_adam7_palette2.png", png(lambda x, y: (pattern_index(x, y) % 4,), 11, 9, 2,
                                        PALETTE, plte(4), interlace=True))
    write("png_adam7_rgba16.png",
          png(lambda x, y: tuple(wide(c) for c in COLOURS[pattern_index(x, y)] + (alpha(x, y),)),
              11, 9, 16, RGBA, interlace=True))

    write("png_apng.png", apng(2))


def apng(frames, frame_chunks=None):
    """An animated PNG: the pattern as its default image (also its first frame), then frames
    of plain blue drawn over it."""
    def fctl(sequence):
        return chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, W, H, 0, 0, 1, 10, 0, 0))

    blue = zlib.compress(image_data(lambda x, y: (0, 0, 255), W, H, 8), 9)
    sequence = 1
    rest = b""
    for _ in range(frames - 1 if frame_chunks is None else frame_chunks):
        rest += fctl(sequence) + chunk(b"fdAT", struct.pack(">I", sequence + 1) + blue)
        sequence += 2
    default = zlib.compress(image_data(lambda x, y: COLOURS[pattern_index(x, y)], W, H, 8), 9)
    return (PNG_SIGNATURE + ihdr(W, H, 8, RGB) + chunk(b"acTL", struct.pack(">II", frames, 0)) +
            fctl(0) + chunk(b"IDAT", default) + rest + chunk(b"IEND", b""))


# --- WebP -------------------------------------------------------------------------------

def riff(chunks):
    body = b"WEBP" + chunks
    return b"RIFF" + struct.pack("<I", len(body)) + body


def webp_chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + b"\0" * (len(body) % 2)


def webp_chunks(data):
    """The (tag, payload) chunks of a RIFF WebP file."""
    out, at = [], 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        out.append((tag, data[at + 8:at + 8 + size]))
        at += 8 + size + size % 2
    return out


def u24(v):
    return struct.pack("<I", v)[:3]


def animation(canvas, frames):
    """frames: (x, y, width, height, bitstream chunks) tuples; offsets even."""
    width, height = canvas
    vp8x = webp_chunk(b"VP8X", bytes([0x02 | 0x10, 0, 0, 0]) + u24(width - 1) + u24(height - 1))
    anim = webp_chunk(b"ANIM", struct.pack("<IH", 0xFFFFFFFF, 0))
    body = b""
    for x, y, w, h, bitstream in frames:
        body += webp_chunk(b"ANMF", u24(x // 2) + u24(y // 2) + u24(w - 1) + u24(h - 1) +
                           u24(100) + bytes([0x02]) + bitstream)
    return riff(vp8x + anim + body)


def make_webps():
    write("webp_lossless.webp", pil_bytes(pattern_rgb(), "WEBP", lossless=True))
    rgba = pattern_rgb().convert("RGBA")
    for x, y in ((0, 0), (1, 0)):
        rgba.putpixel((x, y), rgba.getpixel((x, y))[:3] + (alpha(x, y),))
    write("webp_lossless_alpha.webp", pil_bytes(rgba, "WEBP", lossless=True, exact=True))
    write("webp_lossy.webp", pil_bytes(quadrants(), "WEBP", quality=95, method=6))
    clear = quadrants("RGBA")
    for y in range(8):
        for x in range(8):
            clear.putpixel((x, y), (255, 0, 0, 0))
    write("webp_lossy_alpha.webp", pil_bytes(clear, "WEBP", quality=95, method=6))
    blue = Image.new("RGB", (W, H), (0, 0, 255))
    write("webp_animated_pil.webp", pil_bytes(pattern_rgb(), "WEBP", save_all=True,
                                              append_images=[blue], lossless=True, duration=100))
    # A first frame smaller than the canvas: the pattern at (2, 2) of 8 x 6, a blue frame after.
    pattern_bits = webp_chunk(b"VP8L", dict(webp_chunks(read("webp_lossless.webp")))[b"VP8L"])
    blue_bits = webp_chunk(b"VP8L", dict(webp_chunks(pil_bytes(blue, "WEBP", lossless=True)))[
        b"VP8L"])
    write("webp_animated_offset.webp", animation((8, 6), [(2, 2, W, H, pattern_bits),
                                                          (0, 0, W, H, blue_bits)]))


# --- Hostile files: name.bad.ext must give 0, name.ok.ext a picture ------------------------

def make_hostile():
    def bad(name, data):
        write(name.replace(".", ".bad.", 1), data, HOSTILE)

    def ok(name, data):
        write(name.replace(".", ".ok.", 1), data, HOSTILE)

    def patch(data, offset, value):
        return data[:offset] + value + data[offset + len(value):]

    rgb = read("png_rgb8_pil.png")
    idat = rgb.find(b"IDAT") - 4
    idat_length = struct.unpack(">I", rgb[idat:idat + 4])[0]
    crc_at = idat + 8 + idat_length
    bad("png_bad_crc.png", patch(rgb, crc_at, bytes(b ^ 0xFF for b in rgb[crc_at:crc_at + 4])))
    bad("png_header_bad_crc.png", patch(rgb, 29, bytes(b ^ 0xFF for b in rgb[29:33])))
    bad("png_chunk_past_end.png", patch(rgb, idat, struct.pack(">I", 1_000_000)))
    bad("png_cut_in_data.png", rgb[:crc_at - 4])
    pixel = lambda x, y: COLOURS[pattern_index(x, y)]
    bad("png_1x1000000.png", PNG_SIGNATURE + ihdr(1, 1_000_000, 8, RGB) +
        chunk(b"IDAT", zlib.compress(b"\0\0\0\0" * 1_000_000, 9)) + chunk(b"IEND", b""))
    bad("png_40000_square.png", PNG_SIGNATURE + ihdr(40000, 40000, 8, RGB) +
        chunk(b"IDAT", zlib.compress(b"\0" * 1000, 9)) + chunk(b"IEND", b""))
    bad("png_over_64_mpx.png", PNG_SIGNATURE + ihdr(10000, 7000, 8, RGB) +
        chunk(b"IDAT", zlib.compress(b"\0" * 1000, 9)) + chunk(b"IEND", b""))
    bad("png_zero_width.png", PNG_SIGNATURE + ihdr(0, H, 8, RGB) + rgb[33:])
    bad("png_bad_depth.png", PNG_SIGNATURE + ihdr(W, H, 3, RGB) + rgb[33:])
    bad("png_no_data.png", PNG_SIGNATURE + ihdr(W, H, 8, RGB) + chunk(b"IEND", b""))
    bad("png_index_past_palette.png", png(lambda x, y: (pattern_index(x, y) + 2,), W, H, 8,
                                          PALETTE, plte(6)))
    bad("png_no_palette.png", png(lambda x, y: (0,), W, H, 8, PALETTE))
    bad("png_data_short.png", PNG_SIGNATURE + ihdr(W, H, 8, RGB) + chunk(
        b"IDAT", zlib.compress(image_data(pixel, W, H, 8)[:-4], 9)) + chunk(b"IEND", b""))
    bad("png_bad_filter.png", PNG_SIGNATURE + ihdr(W, H, 8, RGB) + chunk(
        b"IDAT", zlib.compress(b"\x07" + image_data(pixel, W, H, 8)[1:], 9)) +
        chunk(b"IEND", b""))
    # Side chunks that inflate to 10 MB: refused once past what libspng may keep of them.
    for tag, name in ((b"zTXt", "png_text_bomb.png"), (b"iCCP", "png_profile_bomb.png")):
        bad(name, PNG_SIGNATURE + ihdr(W, H, 8, RGB) +
            chunk(tag, b"k\0\0" + zlib.compress(b"\0" * 10_000_000, 9)) +
            chunk(b"IDAT", zlib.compress(image_data(pixel, W, H, 8), 9)) + chunk(b"IEND", b""))
    # Pixel data that inflates to a thousand times what the 5 x 3 header needs: the decoder
    # inflates what the header needs and never the rest.
    ok("png_data_overflow.png", PNG_SIGNATURE + ihdr(W, H, 8, RGB) + chunk(
        b"IDAT", zlib.compress(image_data(pixel, W, H, 8) * 1000, 9)) + chunk(b"IEND", b""))
    # An animated PNG claims two billion frames: only its default image is read, the frames
    # after it never. (The tests build one of 10,000 frames from png_apng.png.)
    ok("png_apng_many_frames.png", apng(2 ** 31 - 1, frame_chunks=50))
    apng_data = apng(2)
    default_at = apng_data.find(b"IDAT") + 8
    bad("png_apng_broken_default.png", patch(apng_data, default_at, b"\xFF\xFF"))

    lossless = read("webp_lossless.webp")
    bad("webp_riff_past_end.webp", patch(lossless, 4, struct.pack("<I", len(lossless) + 1000)))
    # The VP8L stream ends early, its chunk and the RIFF header saying so.
    bits = dict(webp_chunks(lossless))[b"VP8L"]
    bad("webp_vp8l_cut_short.webp", riff(webp_chunk(b"VP8L", bits[:len(bits) // 2])))
    bad("webp_cut.webp", lossless[:len(lossless) - 6])
    bad("webp_vp8l_huge.webp", riff(webp_chunk(b"VP8L", bytes([0x2F]) + struct.pack(
        "<I", (16383) | (16383 << 14)) + bits[5:])))
    vp8x = webp_chunk(b"VP8X", bytes(4) + u24(W * 2 - 1) + u24(H - 1))
    bad("webp_canvas_mismatch.webp", riff(vp8x + webp_chunk(b"VP8L", bits)))
    pattern_bits = webp_chunk(b"VP8L", bits)
    bad("webp_frame_outside.webp", animation((6, 4), [(2, 2, W, H, pattern_bits)]))
    # The frame header says 3 x 3, its bitstream 5 x 3: libwebp trusts the bitstream.
    ok("webp_frame_size_differs.webp", animation((8, 6), [(0, 0, 3, 3, pattern_bits)]))
    bad("webp_huge_canvas.webp", animation((16000, 16000), [(0, 0, W, H, pattern_bits)]))
    bad("webp_no_frame.webp", animation((8, 6), []))
    bad("webp_first_frame_cut.webp", animation((8, 6), [(0, 0, W, H, pattern_bits[:-6])]))


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    make_pngs()
    make_webps()
    make_hostile()
