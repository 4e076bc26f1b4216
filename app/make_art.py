#!/usr/bin/env python3
"""Draws the program's icon (morven.ico) and its pointing-hand pointer (pointing_hand.cur), and
the installer's side picture.

The pictures are described here as shapes and pixel sets and written straight into the Windows
icon, cursor and bitmap formats, so that they can be redrawn without an image editor:

    python3 app/make_art.py               (writes the icon and the pointer next to this script)
    python3 app/make_art.py --wizard DIR  (writes wizard-96.bmp, wizard-144.bmp, wizard-192.bmp)

The icon: an isometric cube, the modeller's solid, with a green check mark, for a file that was
put right, at every size Windows asks for: 16 and 32 pixels in the 16 standard colours (the About
window shows the 32-pixel one); 20, 24, 40, 48 and 64 pixels in 32-bit colour with smooth edges,
each drawn at its own size, because Windows enlarges the nearest smaller image when its size is
missing (at 150 % the title bar wants 24 pixels, at 125 % 20); 256 pixels as PNG, as Explorer's
large views expect it.
The pointer: 32 x 32 monochrome, a hand pointing up, hot spot at the fingertip (column 13, row 9).
The side picture of the installer's welcome and finish pages: the icon's cube large on a blue
gradient, drawn at each scaling the installer picks from (96, 144 and 192 dots per inch) at the
size its place has there, so that the page shows it pixel for pixel. release.sh draws them.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16 standard colours of the Windows palette, by index.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREEN, NAVY, TEAL, BLUE, LIME, AQUA, WHITE = 0, 2, 4, 6, 12, 10, 14, 15


def inside_polygon(points, x, y):
    """Even-odd rule."""
    result = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def distance_to_segment(x, y, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def near_polyline(points, width):
    return lambda x, y: any(distance_to_segment(x, y, points[i], points[i + 1]) <= width / 2
                            for i in range(len(points) - 1))


# The icon in a 32-unit square: layers from the back, each (covers(x, y), palette index).
TOP = [(16, 3), (29, 9.5), (16, 16), (3, 9.5)]
LEFT = [(3, 9.5), (16, 16), (16, 29.5), (3, 23)]
RIGHT = [(16, 16), (29, 9.5), (29, 23), (16, 29.5)]
EDGES = [TOP + [TOP[0]], [(3, 9.5), (3, 23), (16, 29.5), (29, 23), (29, 9.5)], [(16, 16), (16, 29.5)]]
CHECK = [(16.5, 20.5), (21, 25.5), (30, 13.5)]

LAYERS = [
    (lambda x, y: inside_polygon(TOP, x, y), AQUA),
    (lambda x, y: inside_polygon(LEFT, x, y), BLUE),
    (lambda x, y: inside_polygon(RIGHT, x, y), NAVY),
] + [(near_polyline(edge, 1.2), BLACK) for edge in EDGES] + [
    (near_polyline(CHECK, 6.0), BLACK),
    (near_polyline(CHECK, 3.4), LIME),
]


def colour_at(x, y):
    """Palette index of the topmost layer at a point of the 32-unit square, or None."""
    found = None
    for covers, colour in LAYERS:
        if covers(x, y):
            found = colour
    return found


def render_16_colours(size):
    """Rows of palette indexes (None: transparent), sampled at the pixel centres."""
    scale = 32 / size
    return [[colour_at((px + 0.5) * scale, (py + 0.5) * scale) for px in range(size)] for py in range(size)]


def render_true_colour(size, samples=4):
    """Rows of (r, g, b, a), each pixel averaged over samples x samples points."""
    scale = 32 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * scale, (py + (sy + 0.5) / samples) * scale)
                    if c is not None:
                        cr, cg, cb = PALETTE[c]
                        r, g, b, a = r + cr, g + cg, b + cb, a + 1
            if a:
                row.append((r // a, g // a, b // a, 255 * a // (samples * samples)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def and_mask(rows):
    """1 where transparent; bottom-up rows padded to 32 bits."""
    out = b""
    for row in reversed(rows):
        bits = bytearray((len(row) + 7) // 8)
        for x, transparent in enumerate(row):
            if transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += padded(bytes(bits))
    return out


def dib_header(size, bits, colours):
    # The height counts the colour bitmap and the mask.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def icon_image_16_colours(size):
    rows = render_16_colours(size)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    pixels = b""
    for row in reversed(rows):
        line = bytearray(size // 2)
        for x, c in enumerate(row):
            line[x // 2] |= (c or 0) << (0 if x % 2 else 4)
        pixels += padded(bytes(line))
    mask = and_mask([[c is None for c in row] for row in rows])
    return dib_header(size, 4, 16) + palette + pixels + mask, 16, 4


def icon_image_true_colour(size):
    rows = render_true_colour(size)
    pixels = b"".join(struct.pack("<BBBB", b, g, r, a) for row in reversed(rows) for r, g, b, a in row)
    mask = and_mask([[a == 0 for _, _, _, a in row] for row in rows])
    return dib_header(size, 32, 0) + pixels + mask, 0, 32


def png_image(size):
    """A 32-bit PNG: no time or text chunks, so the same picture gives the same bytes."""
    rows = render_true_colour(size)
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", r, g, b, a) for r, g, b, a in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return data, 0, 32


def write_resource_file(path, kind, images):
    """images: (size, data, colour count, planes or hot spot x, bit count or hot spot y)."""
    header = struct.pack("<HHH", 0, kind, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data, colours, field1, field2 in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, field1, field2, len(data), offset)
        blobs += data
        offset += len(data)
    with open(path, "wb") as f:
        f.write(header + entries + blobs)


def write_icon():
    images = []
    for size in (16, 20, 24, 32, 40, 48, 64, 256):
        if size in (16, 32):
            data, colours, bits = icon_image_16_colours(size)
        elif size == 256:
            data, colours, bits = png_image(size)
        else:
            data, colours, bits = icon_image_true_colour(size)
        images.append((size, data, colours, 1, bits))
    write_resource_file(os.path.join(HERE, "morven.ico"), 1, images)


# The hand: filled pixels, as (x from, x to, y from, y to) spans, inclusive; the outline is every
# pixel next to the hand (left, right, above, below); the separators mark the fingers.
HAND_FILL = [
    (12, 14, 10, 26),   # index finger, pointing up
    (16, 18, 15, 26),   # middle finger
    (20, 22, 16, 26),   # ring finger
    (24, 25, 18, 26),   # little finger
    (12, 25, 19, 27),   # palm
    (8, 11, 19, 21),    # thumb
    (9, 11, 22, 23),
    (10, 11, 24, 24),
    (13, 24, 28, 29),   # wrist
]
HAND_SEPARATORS = [(15, 15, 15, 20), (19, 19, 16, 20), (23, 23, 18, 21)]
HOT_SPOT = (13, 9)


def hand_pixels():
    filled = set()
    for x0, x1, y0, y1 in HAND_FILL:
        filled |= {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}
    for x0, x1, y0, y1 in HAND_SEPARATORS:
        filled |= {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}
    black = {(x + dx, y + dy) for x, y in filled for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))} - filled
    for x0, x1, y0, y1 in HAND_SEPARATORS:
        black |= {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}
    white = filled - black
    assert HOT_SPOT in black and (HOT_SPOT[0], HOT_SPOT[1] - 1) not in black | white, "hot spot not at the tip"
    return black, white


def write_cursor():
    black, white = hand_pixels()
    size = 32
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    colour_rows = []
    for y in range(size):
        bits = bytearray(size // 8)
        for x in range(size):
            if (x, y) in white:
                bits[x // 8] |= 0x80 >> (x % 8)
        colour_rows.append(padded(bytes(bits)))
    pixels = b"".join(reversed(colour_rows))
    mask = and_mask([[(x, y) not in black | white for x in range(size)] for y in range(size)])
    data = dib_header(size, 1, 2) + palette + pixels + mask
    write_resource_file(os.path.join(HERE, "pointing_hand.cur"), 2, [(size, data, 2, HOT_SPOT[0], HOT_SPOT[1])])


# The side picture's place on the page, 109 x 193 dialog units, in pixels at each scaling with the
# Japanese pages' font (ＭＳ Ｐゴシック, 9 points; dialog base units 7 x 13, 11 x 20, 14 x 26), as
# measured on the installer's pages: the font's widths do not grow in step with the scaling. A
# place a few pixels off gets the picture fitted to it.
WIZARD_SIZES = {96: (191, 314), 144: (300, 483), 192: (382, 627)}


def wizard_pixels(width, height):
    """Rows of (r, g, b): a gradient from navy at the top to teal at the bottom, the cube over it
    in the upper third, antialiased against the gradient."""
    top, bottom = (0, 0, 96), (0, 112, 128)
    side = width * 0.72
    left, upper = (width - side) / 2, height * 0.16
    samples = 3
    rows = []
    for py in range(height):
        t = py / max(1, height - 1)
        back = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
        row = []
        for px in range(width):
            if not (left - 1 <= px <= left + side + 1 and upper - 1 <= py <= upper + side + 1):
                row.append(back)
                continue
            r = g = b = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples - left) / side * 32
                    y = (py + (sy + 0.5) / samples - upper) / side * 32
                    c = colour_at(x, y) if 0 <= x < 32 and 0 <= y < 32 else None
                    cr, cg, cb = PALETTE[c] if c is not None else back
                    r, g, b = r + cr, g + cg, b + cb
            n = samples * samples
            row.append((r // n, g // n, b // n))
        rows.append(row)
    return rows


def write_bitmap(path, rows):
    """A 24-bit BMP, bottom-up."""
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) // 4 * 4
    pixels = b"".join(padded(b"".join(struct.pack("BBB", b, g, r) for r, g, b in row)) for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 3780, 3780, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def write_wizard(folder):
    for dpi, (width, height) in WIZARD_SIZES.items():
        write_bitmap(os.path.join(folder, f"wizard-{dpi}.bmp"), wizard_pixels(width, height))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--wizard":
        write_wizard(sys.argv[2])
    else:
        write_icon()
        write_cursor()
