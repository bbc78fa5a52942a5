"""Writes 400 x 240 BMP files of every depth and layout into a folder, each
with a .rgb file beside it: the picture's colours as Pillow decodes them
(3 bytes a pixel, top row first), the reference for the tool's decoder.
For 16-bit files the reference is the colour meant, its 5 and 6 bits
widened by repeating them, which Pillow matches to within its rounding.

The files are written byte by byte here rather than by an image library, so
that depths and layouts that libraries do not write (4 and 16 bit, RLE,
top-down) are covered; Pillow's decode is checked against the colours that
were meant, so a fault in this writer cannot pass unseen."""

import struct
import sys
from pathlib import Path

from PIL import Image

W, H = 400, 240


def palette(n):
    # Distinct, asymmetric colours: a wrong index or channel order shows.
    return [((37 * i + 11) % 256, (91 * i + 200) % 256, (53 * i + 7) % 256) for i in range(n)]


def index_at(x, y, n):
    # Differs when the picture is flipped either way; has runs and single pixels.
    return (x // 7 + (y // 5) * 3 + (x * y % 3 if x % 50 < 5 else 0)) % n


def true_colour(x, y):
    return (x * 255 // 399, y * 255 // 239, (x * 3 ^ y * 5) & 255)


def row_bytes(bits):
    return (W * bits + 31) // 32 * 4


def pack_indexes(row, bits):
    out = bytearray()
    per = 8 // bits
    for i in range(0, W, per):
        b = 0
        for k in range(per):
            b |= row[i + k] << (8 - bits * (k + 1))
        out.append(b)
    return bytes(out)


def rle8_line(row):
    out, i = bytearray(), 0
    while i < W:
        j = i
        while j < W and row[j] == row[i] and j - i < 255:
            j += 1
        if j - i >= 2:
            out += bytes([j - i, row[i]])
            i = j
            continue
        k = i
        while k < W and k - i < 255 and not (k + 1 < W and row[k] == row[k + 1]):
            k += 1
        lit = bytes(row[i:k])
        if len(lit) >= 3:  # absolute mode, padded to a word
            out += bytes([0, len(lit)]) + lit + (b"\0" if len(lit) % 2 else b"")
        else:
            for b in lit:
                out += bytes([1, b])
        i = k
    return bytes(out + b"\0\0")


def rle4_line(row):
    out, i = bytearray(), 0
    while i < W:
        j = i
        while j < W and row[j] == row[i] and j - i < 255:
            j += 1
        out += bytes([j - i, row[i] << 4 | row[i]])
        i = j
    return bytes(out + b"\0\0")


def write_bmp(path, bits, rows, *, pal=None, compression=0, masks=None, top_down=False):
    """rows: file rows, top row of the picture first, already encoded."""
    stored = rows if top_down else rows[::-1]
    data = b"".join(stored)
    if compression in (1, 2):
        data += b"\0\1"
    extra = b""
    if masks:
        extra = struct.pack("<3I", *masks)
    if pal:
        extra += b"".join(bytes([b, g, r, 0]) for r, g, b in pal)
    offset = 14 + 40 + len(extra)
    info = struct.pack("<IiiHHIIiiII", 40, W, -H if top_down else H, 1, bits, compression, len(data), 2835, 2835,
                       len(pal) if pal else 0, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    Path(path).write_bytes(head + info + extra + data)


def indexed(name, folder, bits, n, *, compression=0, top_down=False):
    pal = palette(n)
    idx = [[index_at(x, y, n) for x in range(W)] for y in range(H)]
    if compression == 1:
        rows = [rle8_line(r) for r in idx]
    elif compression == 2:
        rows = [rle4_line(r) for r in idx]
    elif bits == 8:
        rows = [bytes(r).ljust(row_bytes(8), b"\0") for r in idx]
    else:
        rows = [pack_indexes(r, bits).ljust(row_bytes(bits), b"\0") for r in idx]
    write_bmp(folder / name, bits, rows, pal=pal, compression=compression, top_down=top_down)
    return [[pal[i] for i in r] for r in idx]


def direct(name, folder, bits, *, fmt=None, top_down=False):
    rows, meant = [], []
    for y in range(H):
        row, colours = bytearray(), []
        for x in range(W):
            r, g, b = true_colour(x, y)
            if bits == 24:
                row += bytes([b, g, r])
            elif bits == 32:
                row += bytes([b, g, r, (x * 7 + y) & 255])  # the fourth byte means nothing
            elif fmt == "555":
                r, g, b = r >> 3, g >> 3, b >> 3
                row += struct.pack("<H", r << 10 | g << 5 | b)
                r, g, b = r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2
            else:
                r, g, b = r >> 3, g >> 2, b >> 3
                row += struct.pack("<H", r << 11 | g << 5 | b)
                r, g, b = r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2
            colours.append((r, g, b))
        rows.append(bytes(row).ljust(row_bytes(bits), b"\0"))
        meant.append(colours)
    masks = (0xF800, 0x07E0, 0x001F) if fmt == "565" else None
    write_bmp(folder / name, bits, rows, compression=3 if masks else 0, masks=masks, top_down=top_down)
    return meant


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    made = {
        "1bit.bmp": indexed("1bit.bmp", folder, 1, 2),
        "4bit.bmp": indexed("4bit.bmp", folder, 4, 16),
        "8bit.bmp": indexed("8bit.bmp", folder, 8, 256),
        "8bit-topdown.bmp": indexed("8bit-topdown.bmp", folder, 8, 256, top_down=True),
        "rle8.bmp": indexed("rle8.bmp", folder, 8, 256, compression=1),
        "rle4.bmp": indexed("rle4.bmp", folder, 4, 16, compression=2),
        "16bit-555.bmp": direct("16bit-555.bmp", folder, 16, fmt="555"),
        "16bit-565.bmp": direct("16bit-565.bmp", folder, 16, fmt="565"),
        "24bit.bmp": direct("24bit.bmp", folder, 24),
        "24bit-topdown.bmp": direct("24bit-topdown.bmp", folder, 24, top_down=True),
        "32bit.bmp": direct("32bit.bmp", folder, 32),
        "32bit-topdown.bmp": direct("32bit-topdown.bmp", folder, 32, top_down=True),
    }
    for name, meant in made.items():
        with Image.open(folder / name) as im:
            decoded = im.convert("RGB").tobytes()
        want = b"".join(bytes(c) for row in meant for c in row)
        if name.startswith("16bit"):
            # Pillow scales 5 and 6 bits by 255/31 and 255/63, rounding
            # down; the reference is the meant value, widened by repeating
            # its bits, once Pillow agrees with it to within that rounding.
            ok = all(abs(a - b) <= 1 for a, b in zip(decoded, want))
            reference = want
        else:
            ok = decoded == want
            reference = decoded
        if not ok:
            sys.exit(f"{name}: Pillow reads other colours than were written")
        (folder / (name + ".rgb")).write_bytes(reference)
        print(name)


main()
