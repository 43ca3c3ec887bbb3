"""Decodes what mosaro-collage writes with an independent reader (Pillow) and compares it with
the canvas, which the BMP output holds byte for byte: PNG and lossless WebP exactly; JPEG and
lossy WebP by PSNR, at most 0.5 dB below Pillow's own file of the same canvas at the same
quality and chroma subsampling, and no more than 5% larger.

usage: check_written_pictures.py MOSARO_COLLAGE
"""
import io
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageStat, JpegImagePlugin
except ImportError:
    print("Pillow is missing: skipped")
    sys.exit(77)

program = sys.argv[1]
failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)


def psnr(a, b):
    mse = sum(v * v for v in ImageStat.Stat(ImageChops.difference(a, b)).rms) / 3
    return float("inf") if mse == 0 else 10 * math.log10(255**2 / mse)


def make_avatars(folder):
    """Photo-like avatars: gradients, shapes with sharp edges, a little noise, in odd sizes."""
    rng = random.Random(14)
    for i in range(11):
        w, h = rng.randint(60, 140), rng.randint(60, 140)
        img = Image.linear_gradient("L").resize((w, h)).convert("RGB")
        img = Image.merge("RGB", [img.getchannel(0).rotate(rng.randint(0, 359)),
                                  img.getchannel(1).transpose(Image.FLIP_LEFT_RIGHT),
                                  Image.effect_noise((w, h), 40).convert("L")])
        draw = ImageDraw.Draw(img)
        for _ in range(6):
            box = sorted(rng.sample(range(w), 2)), sorted(rng.sample(range(h), 2))
            draw.ellipse((box[0][0], box[1][0], box[0][1], box[1][1]),
                         fill=tuple(rng.randrange(256) for _ in range(3)))
        img.filter(ImageFilter.SMOOTH).save(os.path.join(folder, f"{i:02}.jpg"), quality=95)


def run(folder, output, *options):
    result = subprocess.run([program, "--from-dir", folder, "--per-row", "4", "--size", "77",
                             "--output", output, *options], capture_output=True, text=True)
    written = result.returncode == 0
    check(written, f"{os.path.basename(output)} {' '.join(options)} written"
          + ("" if written else ": " + result.stderr.strip()))


with tempfile.TemporaryDirectory() as work:
    avatars = os.path.join(work, "avatars")
    os.mkdir(avatars)
    make_avatars(avatars)
    out = lambda name: os.path.join(work, name)
    run(avatars, out("canvas.bmp"))
    canvas = Image.open(out("canvas.bmp")).convert("RGB")

    # Exact formats, the name's extension in any case or --format deciding.
    for name, options in [("default.png", []), ("stored.PNG", ["--png-level", "0"]),
                          ("best.png", ["--png-level", "9"]), ("named.bmp", ["--format", "png"]),
                          ("lossless.webp", ["--quality", "100"])]:
        run(avatars, out(name), *options)
        with Image.open(out(name)) as written:
            expected_format = "WEBP" if name.endswith("webp") else "PNG"
            check(written.format == expected_format and written.mode == "RGB"
                  and written.size == canvas.size, f"{name}: {written.format} {written.mode} "
                  f"{written.size}, canvas {canvas.size}")
            check(written.convert("RGB").tobytes() == canvas.tobytes(),
                  f"{name}: the canvas's exact pixels")

    # A tall picture is encoded band by band while its later rows are still being drawn; every
    # cell must be in it exactly as in the BMP, which is written once all are drawn.
    many = os.path.join(work, "many")
    os.mkdir(many)
    for copy in range(30):
        for name in sorted(os.listdir(avatars)):
            shutil.copy(os.path.join(avatars, name), os.path.join(many, f"{copy:02}{name}"))
    run(many, out("many.bmp"))
    tall = Image.open(out("many.bmp")).convert("RGB")
    for name, options in [("many.png", []), ("many.webp", ["--quality", "100"])]:
        run(many, out(name), *options)
        with Image.open(out(name)) as written:
            check(written.convert("RGB").tobytes() == tall.tobytes(),
                  f"{name}: {tall.size[1]} rows written while drawn, the BMP's exact pixels")

    # Lossy formats against Pillow's own file of the same canvas.
    for name, quality, options in [("q90.jpg", 90, []), ("q50.jpeg", 50, ["--quality", "50"]),
                                   ("q90.webp", 90, []), ("q40.webp", 40, ["--quality", "40"])]:
        run(avatars, out(name), *options)
        reference = io.BytesIO()
        if name.endswith("webp"):
            canvas.save(reference, "WEBP", quality=quality, method=4)
        else:
            canvas.save(reference, "JPEG", quality=quality, subsampling=2, optimize=True)
        reference_size = reference.tell()
        reference.seek(0)
        with Image.open(out(name)) as written, Image.open(reference) as theirs:
            if written.format == "JPEG":
                check(JpegImagePlugin.get_sampling(written) == 2, f"{name}: 4:2:0")
            ours_psnr = psnr(written.convert("RGB"), canvas)
            their_psnr = psnr(theirs.convert("RGB"), canvas)
            check(ours_psnr >= their_psnr - 0.5,
                  f"{name}: PSNR {ours_psnr:.2f} dB, Pillow's {their_psnr:.2f} dB")
        size = os.path.getsize(out(name))
        check(size <= reference_size * 1.05, f"{name}: {size} bytes, Pillow's {reference_size}")

sys.exit(1 if failures else 0)
