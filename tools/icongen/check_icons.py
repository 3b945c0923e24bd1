#!/usr/bin/env python3
"""Checks the packaging icons with a reader independent of icongen.

Usage: check_icons.py ICON_DIR ICON_PIXELS_SOURCE

Every PNG (alone, inside icon.ico and inside icon.icns) must have valid
chunk CRCs, a zlib stream that Python's zlib accepts and the announced
size; 32x32.png must hold exactly the pixels compiled into the program.
"""
import re
import struct
import sys
import zlib
from pathlib import Path


CHECKED = []  # removed on failure, so the next build writes them again


def fail(message):
    print(f"check_icons: {message}", file=sys.stderr)
    for path in CHECKED:
        path.unlink(missing_ok=True)
    sys.exit(1)


def decode_png(data, where):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{where}: no PNG signature")
    pos, header, idat, ended = 8, None, b"", False
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail(f"{where}: bad CRC in {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
        pos += 12 + length
    if header is None or not ended:
        fail(f"{where}: missing IHDR or IEND")
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        fail(f"{where}: not 8-bit RGBA")
    raw = zlib.decompress(idat)
    stride = width * 4
    if len(raw) != height * (stride + 1):
        fail(f"{where}: {len(raw)} bytes of image data for {width}x{height}")
    rows = [raw[y * (stride + 1):(y + 1) * (stride + 1)] for y in range(height)]
    if any(row[0] != 0 for row in rows):
        fail(f"{where}: unexpected row filter")
    pixels = b"".join(row[1:] for row in rows)
    return width, height, pixels


def check_picture(width, pixels, where):
    # Transparent corners, an opaque near-black interior and the chart line.
    if pixels[3] != 0 or pixels[(width * width - 1) * 4 + 3] != 0:
        fail(f"{where}: corner pixels are not transparent")
    top_centre = (3 * width // 32 * width + width // 2) * 4
    if pixels[top_centre:top_centre + 4] != b"\x0a\x0a\x0a\xff":
        fail(f"{where}: background is not #0a0a0a")
    if not any(pixels[i:i + 3] == b"\x5d\xa1\xe5" for i in range(0, len(pixels), 4)):
        fail(f"{where}: no pixel of the line colour")


def main():
    icons, source = Path(sys.argv[1]), Path(sys.argv[2])
    CHECKED.extend(icons / name for name in
                   ["32x32.png", "128x128.png", "128x128@2x.png", "icon.ico", "icon.icns"])
    CHECKED.append(source)
    for name, size in [("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)]:
        width, height, pixels = decode_png((icons / name).read_bytes(), name)
        if (width, height) != (size, size):
            fail(f"{name}: {width}x{height}, expected {size}x{size}")
        check_picture(width, pixels, name)
        if size == 32:
            text = source.read_text()
            body = text[text.index("default_window_icon_rgba"):]
            compiled = bytes(int(v) for v in re.findall(r"\b\d+\b", body[body.index("{"):]))
            if compiled != pixels:
                fail("32x32.png differs from the compiled-in window icon")

    ico = (icons / "icon.ico").read_bytes()
    reserved, kind, count = struct.unpack("<HHH", ico[:6])
    if (reserved, kind) != (0, 1) or count == 0:
        fail("icon.ico: bad header")
    for i in range(count):
        w, h, _, _, planes, bpp, size, offset = struct.unpack("<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
        width, height, pixels = decode_png(ico[offset:offset + size], f"icon.ico[{i}]")
        if (width, height) != (w or 256, h or 256) or (planes, bpp) != (1, 32):
            fail(f"icon.ico[{i}]: directory entry does not match its image")
        check_picture(width, pixels, f"icon.ico[{i}]")

    icns = (icons / "icon.icns").read_bytes()
    if icns[:4] != b"icns" or struct.unpack(">I", icns[4:8])[0] != len(icns):
        fail("icon.icns: bad header")
    sizes = {b"icp4": 16, b"icp5": 32, b"ic11": 32, b"icp6": 64, b"ic12": 64, b"ic07": 128,
             b"ic08": 256, b"ic13": 256, b"ic09": 512, b"ic14": 512, b"ic10": 1024}
    pos, seen = 8, set()
    while pos < len(icns):
        kind = icns[pos:pos + 4]
        (length,) = struct.unpack(">I", icns[pos + 4:pos + 8])
        if kind not in sizes or length < 8 or pos + length > len(icns):
            fail(f"icon.icns: bad entry {kind!r}")
        width, height, pixels = decode_png(icns[pos + 8:pos + length], f"icon.icns {kind!r}")
        if (width, height) != (sizes[kind], sizes[kind]):
            fail(f"icon.icns {kind!r}: {width}x{height}")
        seen.add(kind)
        pos += length
    if not {b"ic07", b"ic08"} <= seen:
        fail("icon.icns: the 128 and 256 pixel entries are missing")


if __name__ == "__main__":
    main()
