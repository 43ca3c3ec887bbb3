#!/usr/bin/python3
"""Makes the picture fixtures of the decoder tests, and the hostile corpus beside them.

Run from anywhere: ./make_images.py. Needs Pillow and ImageMagick's convert. The output is
deterministic; the files are committed so that the tests need neither tool.

Lossless fixtures show the "pattern": 5 x 3 pixels, pixel (x, y) = COLOURS[(x - y) % 6];
1-bit fixtures the "checker": white where x + y is odd. JPEG fixtures are 16 x 16 with
four 8 x 8 quadrants: red, green / blue, white. Files of the hostile/ folder named
NAME.bad.EXT must be refused, NAME.ok.EXT decoded.
"""
import io
import os
import struct
import subprocess
import tempfile
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
HOSTILE = os.path.join(HERE, "hostile")

COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0), (255, 255, 255), (255, 255, 0)]
W, H = 5, 3


def pattern_index(x, y):
    return (x - y) % 6


def checker(x, y):
    return (x + y) % 2


def write(name, data, folder=HERE):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def pil_bytes(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


def pattern_rgb():
    image = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            image.putpixel((x, y), COLOURS[pattern_index(x, y)])
    return image


def pattern_p():
    image = Image.new("P", (W, H))
    image.putpalette([c for rgb in COLOURS for c in rgb] + [0] * (768 - 18))
    for y in range(H):
        for x in range(W):
            image.putpixel((x, y), pattern_index(x, y))
    return image


def quadrants(mode="RGB"):
    image = Image.new("RGB", (16, 16))
    for y in range(16):
        for x in range(16):
            image.putpixel((x, y), [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)][
                (y // 8) * 2 + x // 8])
    return image.convert(mode)


# --- BMP, written field by field --------------------------------------------------------

def pack_rows(rows, bpp):
    """Packs rows of pixel values (indices, or raw little-endian pixel ints) padded to 4."""
    out = b""
    for row in rows:
        if bpp < 8:
            bits = "".join(format(v, "0%db" % bpp) for v in row)
            bits += "0" * (-len(bits) % 8)
            data = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        else:
            data = b"".join(v.to_bytes(bpp // 8, "little") for v in row)
        out += data + b"\0" * (-len(data) % 4)
    return out


def info_header(width, height, bpp, compression=0, colours=0, size=40, masks=None):
    header = struct.pack("<IiiHHIIiiII", size, width, height, 1, bpp, compression, 0, 2835,
                         2835, colours, 0)
    if size > 40:
        extra = struct.pack("<IIII", *(masks or (0, 0, 0, 0)))
        header += extra + b"\0" * (size - 40 - len(extra))
    return header


def bmp_file(dib_header, palette, pixels, after_header=b""):
    offset = 14 + len(dib_header) + len(after_header) + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + dib_header +
            after_header + palette + pixels)


def palette_bytes(colours, entry=4):
    return b"".join(bytes([b, g, r]) + b"\0" * (entry - 3) for r, g, b in colours)


def pattern_rows(value, top_down=False):
    rows = [[value(x, y) for x in range(W)] for y in range(H)]
    return rows if top_down else rows[::-1]


def rgb_value(x, y):
    r, g, b = COLOURS[pattern_index(x, y)]
    return b | g << 8 | r << 16


def rle8(rows):
    out = b""
    for row in rows:
        out += b"".join(bytes([1, v]) for v in row) + b"\0\0"
    return out + b"\0\1"


def rle4(rows):
    # A run of two pixels of the same colour for the first pair, a literal stretch after it.
    out = b""
    for row in rows:
        out += bytes([2, row[0] << 4 | row[1]])
        rest = row[2:]
        nibbles = rest + [0] * (len(rest) % 2)
        literal = bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))
        literal += b"\0" * (len(literal) % 2)
        out += bytes([0, len(rest)]) + literal + b"\0\0"
    return out + b"\0\1"


def make_bmps():
    write("bmp24_pil.bmp", pil_bytes(pattern_rgb(), "BMP"))
    write("bmp8_pil.bmp", pil_bytes(pattern_p(), "BMP"))
    one = Image.new("1", (W, H))
    for y in range(H):
        for x in range(W):
            one.putpixel((x, y), 255 * checker(x, y))
    write("bmp1_pil.bmp", pil_bytes(one, "BMP"))
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "pattern.png")
        pattern_p().save(source)
        target = os.path.join(tmp, "rle.bmp")
        subprocess.run(["convert", source, "-compress", "RLE", "BMP3:" + target], check=True)
        with open(target, "rb") as f:
            write("bmp8_rle_magick.bmp", f.read())

    index = lambda x, y: pattern_index(x, y)
    pal6 = palette_bytes(COLOURS)
    write("bmp4.bmp", bmp_file(info_header(W, H, 4, colours=6), pal6,
                               pack_rows(pattern_rows(index), 4)))
    write("bmp8_rle.bmp", bmp_file(info_header(W, H, 8, 1, colours=6), pal6,
                                   rle8(pattern_rows(index))))
    write("bmp4_rle.bmp", bmp_file(info_header(W, H, 4, 2, colours=6), pal6,
                                   rle4(pattern_rows(index))))
    write("bmp24_topdown.bmp", bmp_file(info_header(W, -H, 24), b"",
                                        pack_rows(pattern_rows(rgb_value, top_down=True), 24)))

    def rgb555(x, y):
        r, g, b = COLOURS[pattern_index(x, y)]
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3

    def rgb565(x, y):
        r, g, b = COLOURS[pattern_index(x, y)]
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3

    write("bmp16_555.bmp", bmp_file(info_header(W, H, 16), b"", pack_rows(pattern_rows(rgb555), 16)))
    write("bmp16_565.bmp", bmp_file(info_header(W, H, 16, 3), b"",
                                    pack_rows(pattern_rows(rgb565), 16),
                                    after_header=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))

    # V5 header with an alpha mask: (0, 0) fully clear, (1, 0) half clear, the rest opaque.
    def argb(x, y):
        alpha = {(0, 0): 0, (1, 0): 128}.get((x, y), 255)
        return rgb_value(x, y) | alpha << 24

    write("bmp32_v5_alpha.bmp", bmp_file(
        info_header(W, H, 32, 3, size=124, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)), b"",
        pack_rows(pattern_rows(argb), 32)))
    # The OS/2 core header: 16-bit sizes and 3-byte palette entries.
    core = struct.pack("<IHHHH", 12, W, H, 1, 8)
    write("bmp8_os2.bmp", bmp_file(core, palette_bytes(COLOURS + [(0, 0, 0)] * 250, entry=3),
                                   pack_rows(pattern_rows(index), 8)))


# --- ICO and CUR ------------------------------------------------------------------------

def and_mask(transparent):
    rows = [[1 if (x, y) in transparent else 0 for x in range(W)] for y in range(H)][::-1]
    return pack_rows(rows, 1)


def icon_file(kind, entries, hotspot=(0, 0)):
    """entries: (width, height, depth, data) tuples, laid out after the directory."""
    head = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    directory, body = b"", b""
    for width, height, depth, data in entries:
        planes, bits = (1, depth) if kind == 1 else hotspot
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, planes, bits,
                                 len(data), offset + len(body))
        body += data
    return head + directory + body


def dib_entry(width, height, bpp, palette, pixels, mask):
    return info_header(width, height * 2, bpp) + palette + pixels + mask


def make_icons():
    index = lambda x, y: pattern_index(x, y)
    pal16 = palette_bytes(COLOURS + [(0, 0, 0)] * 10)
    pal256 = palette_bytes(COLOURS + [(0, 0, 0)] * 250)
    eight = dib_entry(W, H, 8, pal256, pack_rows(pattern_rows(index), 8), and_mask({(0, 0)}))

    def argb(x, y):
        return rgb_value(x, y) | (0 if (x, y) == (2, 1) else 255) << 24

    deep = dib_entry(W, H, 32, b"", pack_rows(pattern_rows(argb), 32), and_mask(set()))
    small = dib_entry(2, 2, 24, b"", pack_rows([[0x0000FF] * 2] * 2, 24), pack_rows([[0, 0]] * 2, 1))
    # Same area, deeper wins: the 32-bit entry, whose pixel (2, 1) is clear.
    write("icon_bmp.ico", icon_file(1, [(W, H, 8, eight), (W, H, 32, deep), (2, 2, 24, small)]))
    four = dib_entry(W, H, 4, pal16, pack_rows(pattern_rows(index), 4), and_mask({(4, 2)}))
    write("cursor.cur", icon_file(2, [(W, H, 4, four)], hotspot=(2, 1)))

    rgba = quadrants("RGBA")
    for y in range(8):
        for x in range(8):
            rgba.putpixel((x, y), (255, 0, 0, 0))  # the red quadrant, clear
    png = pil_bytes(rgba, "PNG")
    write("icon_png.ico", icon_file(1, [(16, 16, 32, png), (2, 2, 24, small)]))


# --- GIF, with a literal-only LZW encoder -----------------------------------------------

def lzw_literal(indices, min_code_size):
    """Codes every pixel as a literal, clearing often enough that the width never grows."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    codes = []
    for i, v in enumerate(indices):
        if i % 4 == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(end)
    bits, nbits, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255])
                      for i in range(0, len(out), 255))
    return bytes([min_code_size]) + blocks + b"\0"


def gif_file(screen, frame, indices, global_colours=COLOURS + [(0, 0, 0)] * 2, local=None,
             interlace=False, transparent=None, code_size=3):
    sw, sh = screen
    left, top, fw, fh = frame
    out = b"GIF89a" + struct.pack("<HH", sw, sh)
    if global_colours is not None:
        bits = max(1, (len(global_colours) - 1).bit_length())
        out += bytes([0x80 | (bits - 1), 0, 0])
        out += b"".join(bytes(c) for c in global_colours) + b"\0" * 3 * ((1 << bits) - len(global_colours))
    else:
        out += bytes([0, 0, 0])
    if transparent is not None:
        out += bytes([0x21, 0xF9, 4, 1, 0, 0, transparent, 0])
    flags = 0x40 if interlace else 0
    table = b""
    if local is not None:
        bits = max(1, (len(local) - 1).bit_length())
        flags |= 0x80 | (bits - 1)
        table = b"".join(bytes(c) for c in local) + b"\0" * 3 * ((1 << bits) - len(local))
    out += b"," + struct.pack("<HHHH", left, top, fw, fh) + bytes([flags]) + table
    return out + lzw_literal(indices, code_size) + b";"


def pattern_indices(rows=None):
    order = rows if rows is not None else range(H)
    return [pattern_index(x, y) for y in order for x in range(W)]


def make_gifs():
    p = pattern_p()
    write("gif_pil.gif", pil_bytes(p, "GIF", transparency=3))
    # A 5 x 3 frame at (2, 1) on an 8 x 6 screen, rows stored interlaced: 0, 2, 1.
    write("gif_frame_interlaced.gif",
          gif_file((8, 6), (2, 1, W, H), pattern_indices([0, 2, 1]), interlace=True))
    write("gif_local_map.gif", gif_file((W, H), (0, 0, W, H), pattern_indices(),
                                        global_colours=None, local=COLOURS))


# --- PCX --------------------------------------------------------------------------------

def pcx_header(version, bits, width, height, bytes_per_line, planes=1):
    header = struct.pack("<BBBBHHHHHH", 0x0A, version, 1, bits, 0, 0, width - 1, height - 1,
                         72, 72)
    header += b"\0" * 48 + bytes([0, planes]) + struct.pack("<HH", bytes_per_line, 1)
    return header + b"\0" * (128 - len(header))


def pcx_rle(line):
    out = bytearray()
    i = 0
    while i < len(line):
        run = 1
        while i + run < len(line) and line[i + run] == line[i] and run < 63:
            run += 1
        if run > 1 or line[i] >= 0xC0:
            out += bytes([0xC0 | run, line[i]])
        else:
            out.append(line[i])
        i += run
    return bytes(out)


def make_pcx():
    write("pcx8_pil.pcx", pil_bytes(pattern_p(), "PCX"))
    one = Image.new("1", (W, H))
    for y in range(H):
        for x in range(W):
            one.putpixel((x, y), 255 * checker(x, y))
    # Pillow writes 1-bit pictures as version 2: not a start the sniffer takes.
    write("pcx1_version2_pil.pcx", pil_bytes(one, "PCX"))
    lines = b""
    for y in range(H):
        bits = "".join(str(checker(x, y)) for x in range(W)).ljust(16, "0")
        lines += pcx_rle(bytes([int(bits[:8], 2), int(bits[8:], 2)]))
    write("pcx1.pcx", pcx_header(3, 1, W, H, 2) + lines)


# --- JPEG -------------------------------------------------------------------------------

def make_jpegs():
    q = quadrants()
    write("jpeg_baseline.jpg", pil_bytes(q, "JPEG", quality=95, subsampling=0))
    write("jpeg_progressive.jpg", pil_bytes(q, "JPEG", quality=95, subsampling=0, progressive=True))
    write("jpeg_gray.jpg", pil_bytes(q.convert("L"), "JPEG", quality=95))
    write("jpeg_cmyk.jpg", pil_bytes(q.convert("CMYK"), "JPEG", quality=95))
    write("jpeg_420.jpg", pil_bytes(q, "JPEG", quality=95, subsampling=2))


# --- The hostile corpus: name.bad.ext must give 0, name.ok.ext a picture -------------------

def read(name):
    with open(os.path.join(HERE, name), "rb") as f:
        return f.read()


def patch(data, offset, value):
    return data[:offset] + value + data[offset + len(value):]


def jpeg_segments(data):
    """(marker, start, end) of each segment up to SOS; the scan data runs to the next marker."""
    i, out = 2, []
    while i < len(data):
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        out.append((marker, i, i + 2 + length))
        if marker == 0xDA:
            j = i + 2 + length
            while not (data[j] == 0xFF and data[j + 1] not in (0x00, *range(0xD0, 0xD8))):
                j += 1
            out[-1] = (marker, i, j)
            i = j
        else:
            i += 2 + length
        if marker == 0xD9 or data[i + 1] == 0xD9:
            break
    return out


def make_hostile():
    def bad(name, data):
        write(name.replace(".", ".bad.", 1), data, HOSTILE)

    def ok(name, data):
        write(name.replace(".", ".ok.", 1), data, HOSTILE)

    bmp = read("bmp24_pil.bmp")
    bmp8 = read("bmp8_pil.bmp")
    bad("bmp_offset_past_end.bmp", patch(bmp, 10, struct.pack("<I", 10 ** 6)))
    bad("bmp_zero_width.bmp", patch(bmp, 18, struct.pack("<i", 0)))
    bad("bmp_negative_width.bmp", patch(bmp, 18, struct.pack("<i", -5)))
    bad("bmp_zero_height.bmp", patch(bmp, 22, struct.pack("<i", 0)))
    bad("bmp_min_height.bmp", patch(bmp, 22, struct.pack("<i", -2 ** 31)))
    bad("bmp_row_overflow.bmp", patch(bmp, 18, struct.pack("<i", 0x7FFFFFFF)))
    bad("bmp_huge_claim.bmp", patch(bmp, 18, struct.pack("<ii", 20000, 20000)))
    bad("bmp_truncated_pixels.bmp", bmp[:-8])
    bad("bmp_bad_depth.bmp", patch(bmp, 28, struct.pack("<H", 7)))
    bad("bmp_embedded_jpeg.bmp", patch(bmp, 30, struct.pack("<I", 4)))
    bad("bmp_header_size.bmp", patch(bmp, 14, struct.pack("<I", 200)))
    bad("bmp_header_cut.bmp", bmp[:30])
    bad("bmp_fields_24bit.bmp", patch(bmp, 30, struct.pack("<I", 3)))
    # Two palette entries, pixels that use six.
    pal6 = palette_bytes(COLOURS)
    rows = pack_rows(pattern_rows(pattern_index), 8)
    bad("bmp_short_palette.bmp", bmp_file(info_header(W, H, 8, colours=2), pal6[:8], rows))
    bad("bmp_palette_past_end.bmp", bmp8[:14 + 40 + 20])
    rle_rows = pattern_rows(pattern_index)
    ok("bmp_rle_run_past_row.bmp", bmp_file(info_header(W, H, 8, 1, colours=6), pal6,
                                            bytes([40, 1]) + rle8(rle_rows)[2 * W:]))
    ok("bmp_rle_delta_past_picture.bmp", bmp_file(info_header(W, H, 8, 1, colours=6), pal6,
                                                  bytes([0, 2, 0, 200, 3, 1]) + b"\0\1"))
    bad("bmp_rle_cut_short.bmp", bmp_file(info_header(W, H, 8, 1, colours=6), pal6,
                                          rle8(rle_rows)[:9]))
    bad("bmp_rle_index_past_palette.bmp", bmp_file(info_header(W, H, 8, 1, colours=6), pal6,
                                                   bytes([3, 9, 0, 1])))
    bad("bmp_rle_literal_past_end.bmp", bmp_file(info_header(W, H, 8, 1, colours=6), pal6,
                                                 bytes([0, 200, 1, 2])))
    # A few bytes claiming 8000 x 8000, cut short: refused before the picture is allocated.
    bad("bmp_rle_huge_cut_short.bmp", bmp_file(info_header(8000, 8000, 8, 1, colours=6), pal6,
                                               bytes([0, 0]) * 20))
    bad("bmp_rle_top_down.bmp", bmp_file(info_header(W, -H, 8, 1, colours=6), pal6,
                                         rle8(rle_rows)))
    ok("bmp_top_down.bmp", read("bmp24_topdown.bmp"))

    ico = read("icon_bmp.ico")
    sizes_out = bytearray(ico)
    for i in range(3):
        sizes_out[6 + 16 * i + 8:6 + 16 * i + 12] = struct.pack("<I", 10 ** 6)
    bad("ico_sizes_past_end.ico", bytes(sizes_out))
    entries_out = bytearray(ico)
    for i in range(3):
        entries_out[6 + 16 * i + 12:6 + 16 * i + 16] = struct.pack("<I", len(ico) - 4)
    bad("ico_entries_outside.ico", bytes(entries_out))
    bad("ico_huge_count.ico", patch(ico, 4, struct.pack("<H", 65535)))
    bad("ico_zero_count.ico", patch(ico, 4, struct.pack("<H", 0)))
    png_ico = read("icon_png.ico")
    png_at = png_ico.find(b"\x89PNG")
    huge_png = patch(png_ico[png_at:], 16, struct.pack(">II", 40000, 40000))
    bad("ico_png_huge.ico", icon_file(1, [(0, 0, 32, huge_png)]))
    # The lying PNG entry is passed over for the small bitmap entry beside it.
    ok("ico_png_huge_beside_small.ico", patch(png_ico, png_at + 16, struct.pack(">II", 40000, 40000)))
    # A 1 x 1 PNG whose pixel data inflates to 4 MB: its one pixel is read, and the rest of
    # the stream is never inflated.
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    bomb = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\0" * 4_000_000, 9)) + chunk(b"IEND", b""))
    ok("ico_png_inflate_bomb.ico", icon_file(1, [(1, 1, 32, bomb)]))
    bad("ico_png_corrupt.ico", png_ico[:png_at + 40] + b"\0" * (len(png_ico) - png_at - 40))
    cur = read("cursor.cur")
    # The entry ends 6 bytes into its AND mask, and the directory says so.
    bad("cur_and_mask_cut.cur", patch(cur, 6 + 8, struct.pack("<I", len(cur) - 22 - 6))[:-6])
    bad("cur_bad_depth.cur", patch(cur, 22 + 14, struct.pack("<H", 3)))

    gif = read("gif_frame_interlaced.gif")
    bad("gif_huge_screen.gif", b"GIF89a" + struct.pack("<HH", 30000, 30000) + bytes([0, 0, 0]) +
        b"," + struct.pack("<HHHH", 0, 0, 30000, 30000) + bytes([0, 2, 1, 0x44, 0, 0x3B]) +
        b"\0" * 13)
    bad("gif_frame_outside.gif", gif_file((4, 4), (2, 2, W, H), pattern_indices()))
    bad("gif_index_past_map.gif", gif_file((W, H), (0, 0, W, H), [7] * (W * H),
                                           global_colours=COLOURS[:2]))
    bad("gif_no_colour_map.gif", gif_file((W, H), (0, 0, W, H), [0] * (W * H),
                                          global_colours=None))
    bad("gif_code_size_12.gif", gif_file((W, H), (0, 0, W, H), [0] * (W * H), code_size=12))
    bad("gif_truncated.gif", gif[:len(gif) // 2 + 8])
    bad("gif_no_frame.gif", gif[:13 + 24] + b";")
    bad("gif_zero_frame.gif", gif_file((W, H), (0, 0, 0, 0), []))

    pcx8 = read("pcx8_pil.pcx")
    pcx1 = read("pcx1.pcx")
    bad("pcx_run_past_line.pcx", pcx_header(3, 1, W, H, 2) + bytes([0xC5, 0xFF]) * 3)
    bad("pcx_24bit.pcx", patch(pcx8, 65, bytes([3])))
    bad("pcx_four_planes.pcx", patch(pcx1, 65, bytes([4])))
    bad("pcx_no_palette.pcx", pcx8[:-769])
    bad("pcx_palette_marker.pcx", patch(pcx8, len(pcx8) - 769, b"\0"))
    bad("pcx_inverted_window.pcx", patch(pcx1, 4, struct.pack("<HHHH", 10, 0, 2, 2)))
    bad("pcx_huge.pcx", patch(pcx1, 8, struct.pack("<HH", 65535, 65535)))
    bad("pcx_truncated.pcx", pcx1[:-2])
    bad("pcx_short_line.pcx", patch(pcx1, 66, struct.pack("<H", 0)))

    jpeg = read("jpeg_baseline.jpg")
    segments = jpeg_segments(jpeg)
    sof = next(start for marker, start, _ in segments if marker == 0xC0)
    bad("jpeg_huge_frame.jpg", patch(jpeg, sof + 5, struct.pack(">HH", 65535, 65535)))
    bad("jpeg_zero_frame.jpg", patch(jpeg, sof + 5, struct.pack(">HH", 0, 16)))
    sos_end = next(end for marker, _, end in segments if marker == 0xDA)
    sos_start = next(start for marker, start, _ in segments if marker == 0xDA)
    bad("jpeg_truncated_scan.jpg", jpeg[:(sos_start + sos_end) // 2])
    bad("jpeg_header_only.jpg", jpeg[:sos_start])
    progressive = read("jpeg_progressive.jpg")
    scans = [(s, e) for marker, s, e in jpeg_segments(progressive) if marker == 0xDA]
    last = progressive[scans[-1][0]:scans[-1][1]]
    bad("jpeg_many_scans.jpg", progressive[:scans[-1][1]] + last * 2000 + b"\xFF\xD9")
    bad("jpeg_garbage.jpg", b"\xFF\xD8" + bytes(range(256)) * 4)


if __name__ == "__main__":
    make_bmps()
    make_icons()
    make_gifs()
    make_pcx()
    make_jpegs()
    make_hostile()
