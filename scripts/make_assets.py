#!/usr/bin/env python3
"""Makes Pictora's supplied files in assets/: the preview backgrounds, the two zoom
cursors and the standard options. Standard library only, so it runs anywhere."""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")


def bmp24(width, height, pixel):
    """A bottom-up 24-bit BMP; pixel(x, y) gives (r, g, b) with y counted from the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


def preview_background(x, y):
    """Deep night blue fading to black, with a fine lime grid like a light table."""
    w, h = 210, 158
    dx, dy = (x - w / 2) / w, (y - h / 2) / h
    t = min(1.0, math.sqrt(dx * dx + dy * dy) * 1.6)
    colour = mix((18, 40, 78), (0, 0, 0), t)
    if x % 15 == 0 or y % 15 == 0:
        colour = mix(colour, (0, 160, 0), 0.25)
    if x in (0, w - 1) or y in (0, h - 1):
        colour = (0, 200, 0)
    return colour


def no_picture(x, y):
    """A grey photo frame with a mountain, struck through in red."""
    w, h = 210, 158
    colour = mix((40, 40, 40), (10, 10, 10), y / h)
    fx0, fy0, fx1, fy1 = 55, 34, 155, 114
    if fx0 <= x <= fx1 and fy0 <= y <= fy1:
        colour = (70, 70, 70)
        if fx0 + 4 <= x <= fx1 - 4 and fy0 + 4 <= y <= fy1 - 4:
            colour = (150, 170, 190)
            peak = fy1 - 4 - max(0, 40 - abs(x - 95) * 0.9)
            if y >= peak:
                colour = (90, 110, 90)
            if (x - 132) ** 2 + (y - 52) ** 2 <= 60:
                colour = (230, 210, 90)
    for sign in (1, -1):
        cx = w / 2 + sign * (y - h / 2) * 1.1
        if abs(x - cx) <= 3.5 and 22 <= y <= h - 22:
            colour = (210, 30, 30)
    return colour


def options_backdrop(x, y):
    """A small desktop: teal sky over a darker ground, with a thin frame."""
    w, h = 67, 50
    colour = mix((0, 128, 128), (0, 64, 96), y / h)
    if y > h * 0.72:
        colour = mix((0, 80, 60), (0, 40, 30), (y - h * 0.72) / (h * 0.28))
    if x in (0, w - 1) or y in (0, h - 1):
        colour = (0, 0, 0)
    return colour


def cursor(plus):
    """A 32x32 magnifier cursor, hotspot at the lens centre, as 32-bit colour with alpha."""
    size = 32
    cx, cy, radius = 12, 12, 9
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - cx, y - cy)
            a = (0, 0, 0, 0)
            if d <= radius - 2:
                a = (200, 235, 255, 200)
            if radius - 2 < d <= radius + 0.5:
                a = (20, 20, 20, 255)
            if 0 <= (x - cx) - (y - cy) <= 0 and False:
                pass
            # the handle, down and to the right
            if x > cx + 5 and y > cy + 5 and abs((x - cx) - (y - cy)) <= 2 and x < 30 and y < 30:
                a = (120, 70, 20, 255)
            # the sign in the lens
            if abs(y - cy) <= 1 and abs(x - cx) <= 4:
                a = (0, 0, 0, 255)
            if plus and abs(x - cx) <= 1 and abs(y - cy) <= 4:
                a = (0, 0, 0, 255)
            row.append(a)
        pixels.append(row)
    colour = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = pixels[y][x]
            colour += bytes((b, g, r, a))
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = 0
        for x in range(size):
            bits = (bits << 1) | (1 if pixels[y][x][3] == 0 else 0)
        mask += struct.pack(">I", bits)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = info + bytes(colour) + bytes(mask)
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, cx, cy, len(image), 6 + 16)
    return header + entry + image


def write(name, data):
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    write("pics/fon.bmp", bmp24(210, 158, preview_background))
    write("pics/not.bmp", bmp24(210, 158, no_picture))
    write("pics/fon2.bmp", bmp24(67, 50, options_backdrop))
    write("zoom in.cur", cursor(plus=True))
    write("zoom out.cur", cursor(plus=False))
    lines = ["[Attribute]", "B", "[Show Size]", "true", "[Working Area]", "Scan", "Scan",
             "[Resolution]", "Scan", "Scan"]
    write("def_options.ini", "".join(line + "\r\n" for line in lines).encode("ascii"))


if __name__ == "__main__":
    main()
