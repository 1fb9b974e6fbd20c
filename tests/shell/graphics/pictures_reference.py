#!/usr/bin/python3
"""Reference decodes of the PNG test pictures, and WebP pictures made from them.

    pictures_reference.py <pngsuite folder> <output folder>

For every valid PNG of the suite (names not starting with "x") writes <name>.rgb: three
little-endian uint32 (width, height, channels 3 or 4) and the pixels, top row first, as PIL
decodes them after the expansion the shell's decoder applies: palette and grey pictures to
RGB, 16-bit samples to their high byte, a transparency chunk (or an alpha channel) to RGBA.
Transparency keys of grey and RGB pictures are compared with the raw samples, read here from
the PNG data with zlib (PIL compares them with 8-bit values, which is wrong at other depths).

With cwebp present, also writes WebP pictures made from a few of them: <name>.lossless.webp
(exact), <name>.lossy.webp, each with <...>.webp.rgb (PIL's decode as RGBA); damaged
copies: <...>.trunc<N>.webp (cut) and <...>.flip<N>.webp (bits flipped); and pictures of
given sizes, sized<W>x<H>.webp. A file
"webp.available" says whether they were made.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

from PIL import Image


def chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def raw_samples(data):
    """The samples of a non-interlaced PNG, unfiltered: (width, height, depth, channels, rows)."""
    ihdr = None
    idat = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = ihdr
    assert interlace == 0, "transparency keys of interlaced pictures are not read here"
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = max(1, depth * channels // 8)
    stride = (width * depth * channels + 7) // 8
    raw = zlib.decompress(idat)
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    samples = []
    for line in rows:
        values = []
        if depth == 16:
            values = [struct.unpack(">H", line[i:i + 2])[0] for i in range(0, width * channels * 2, 2)]
        elif depth == 8:
            values = list(line[:width * channels])
        else:
            per = 8 // depth
            for i in range(width * channels):
                values.append((line[i // per] >> (8 - depth * (i % per + 1))) & ((1 << depth) - 1))
        samples.append(values)
    return width, height, depth, channels, colour, samples


def expand(path):
    data = open(path, "rb").read()
    trns = next((body for kind, body in chunks(data) if kind == b"tRNS"), None)
    colour = data[25]
    image = Image.open(path)
    image.load()
    mode = image.mode
    if mode in ("I", "I;16", "I;16B"):
        # 16-bit grey: the high byte of each sample.
        grey = Image.frombytes("L", image.size, bytes((v >> 8) & 255 for v in image.getdata()))
        rgb = grey.convert("RGB")
    elif mode == "P":
        return image.convert("RGBA" if trns is not None else "RGB"), data
    elif mode in ("LA", "RGBA", "PA"):
        return image.convert("RGBA"), data
    else:
        rgb = image.convert("RGB")
    if trns is None or colour not in (0, 2):
        return rgb, data
    # A transparency key: alpha 0 where the raw samples equal it.
    width, height, depth, channels, _, samples = raw_samples(data)
    key = struct.unpack(">H", trns[:2]) if colour == 0 else struct.unpack(">HHH", trns[:6])
    rgba = rgb.convert("RGBA")
    pixels = rgba.load()
    for y in range(height):
        for x in range(width):
            if tuple(samples[y][x * channels:(x + 1) * channels]) == key:
                r, g, b, _ = pixels[x, y]
                pixels[x, y] = (r, g, b, 0)
    return rgba, data


def write_reference(image, path):
    channels = 4 if image.mode == "RGBA" else 3
    with open(path, "wb") as out:
        out.write(struct.pack("<III", image.size[0], image.size[1], channels))
        out.write(image.tobytes())


def main():
    suite, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    names = sorted(n for n in os.listdir(suite) if n.endswith(".png") and not n.startswith("x"))
    for name in names:
        image, _ = expand(os.path.join(suite, name))
        write_reference(image, os.path.join(output, name[:-4] + ".rgb"))
    cwebp = shutil.which("cwebp")
    with open(os.path.join(output, "webp.available"), "w") as flag:
        flag.write("1" if cwebp else "0")
    if not cwebp:
        return 0
    for base in ("basn2c08", "basn6a08", "basn3p08", "tbrn2c08", "basi4a16", "PngSuite"):
        source = os.path.join(suite, base + ".png")
        for kind, options in (("lossless", ["-lossless", "-exact"]), ("lossy", ["-q", "80"])):
            target = os.path.join(output, "%s.%s.webp" % (base, kind))
            subprocess.run([cwebp, "-quiet"] + options + [source, "-o", target], check=True)
            decoded = Image.open(target)
            decoded.load()
            write_reference(decoded.convert("RGBA"), target + ".rgb")
            data = open(target, "rb").read()
            for cut in (len(data) // 2, 40, 12):
                open(target[:-5] + ".trunc%d.webp" % cut, "wb").write(data[:cut])
            for n, at in enumerate((len(data) // 3, len(data) // 2, 2 * len(data) // 3, 30)):
                flipped = bytearray(data)
                flipped[at] ^= 0x5A
                open(target[:-5] + ".flip%d.webp" % n, "wb").write(bytes(flipped))
    # Pictures of given sizes: 301 x 200 (halved to 150 x 100 by the native converter) and
    # 200 x 100 (drawn at 100 x 50).
    for width, height in ((301, 200), (200, 100)):
        target = os.path.join(output, "sized%dx%d.webp" % (width, height))
        subprocess.run([cwebp, "-quiet", "-resize", str(width), str(height), os.path.join(suite, "basn2c08.png"),
                        "-o", target], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
