#!/usr/bin/env python3
"""Writes font8x16.cpp and font8x8.cpp, the code page 437 glyphs of the
emulated adapter, from openly licensed Debian fonts (see LICENSE here).

  8x16: Terminus 16 from console-setup-linux (SIL Open Font License 1.1).
  8x8:  the public-domain misc-fixed 5x8 from xfonts-base, placed in the
        8x8 cell; line-drawing and block characters are drawn here so they
        join their neighbours; characters 5x8 lacks are taken from the 8x16
        glyph by merging pairs of rows.

Run it only to remake the sources: the build uses the committed .cpp files.
  python3 make_fonts.py [--preview]
"""
import gzip
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PSF16 = "/usr/share/consolefonts/Uni2-Terminus16.psf.gz"
PSF16_MORE = "/usr/share/consolefonts/Uni3-Terminus16.psf.gz"
PCF8 = "/usr/share/fonts/X11/misc/5x8.pcf.gz"

LOW = [0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
CP437 = LOW + list(range(0x20, 0x7F)) + [0x2302] + [ord(bytes([i]).decode("cp437")) for i in range(128, 256)]
# Stand-ins the fonts may hold instead of the character itself.
ALIASES = {0x2302: [0x0394], 0x00A0: [0x0020], 0x25AC: [0x2584], 0x221F: [0x2514],
           0x25BA: [0x25B6], 0x25C4: [0x25C0], 0x21A8: [0x2195], 0x2219: [0x00B7],
           0x00B5: [0x03BC], 0x03B2: [0x00DF]}


def read_psf(path):
    data = gzip.open(path).read()
    glyphs, table = [], {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        pos = 4 + count * height
        if mode & 6:
            for i in range(count):
                seq = False
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:
                        seq = True
                    elif not seq:
                        table.setdefault(u, i)
    else:
        _, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data, 0)
        assert width == 8
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        pos = header + count * size
        if flags & 1:
            for i in range(count):
                end = data.index(b"\xff", pos)
                entry = data[pos:end].split(b"\xfe")[0].decode("utf-8")
                for ch in entry:
                    table.setdefault(ord(ch), i)
                pos = end + 1
    return {u: list(glyphs[i]) for u, i in table.items()}, len(glyphs[0])


def read_pcf(path):
    data = gzip.open(path).read()
    assert data[:4] == b"\x01fcp"
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<4I", data, 8 + 16 * i)
        tables[kind] = (fmt, offset)

    def byte_order(offset):
        (fmt,) = struct.unpack_from("<I", data, offset)
        order = ">" if fmt & 4 else "<"
        return fmt, order

    # Accelerators: the font's ascent.
    fmt, off = tables.get(1 << 8, tables.get(1 << 1))
    _, order = byte_order(off)
    ascent, descent = struct.unpack_from(order + "ii", data, off + 4 + 8)
    # Metrics.
    fmt, off = tables[1 << 2]
    _, order = byte_order(off)
    metrics = []
    if fmt & 0x100:
        (n,) = struct.unpack_from(order + "h", data, off + 4)
        for i in range(n):
            lb, rb, w, a, d = (b - 0x80 for b in data[off + 6 + 5 * i:off + 11 + 5 * i])
            metrics.append((lb, rb, w, a, d))
    else:
        (n,) = struct.unpack_from(order + "i", data, off + 4)
        for i in range(n):
            lb, rb, w, a, d, _ = struct.unpack_from(order + "hhhhhH", data, off + 8 + 12 * i)
            metrics.append((lb, rb, w, a, d))
    # Bitmaps.
    fmt, off = tables[1 << 3]
    _, order = byte_order(off)
    (n,) = struct.unpack_from(order + "i", data, off + 4)
    offsets = struct.unpack_from(order + "%di" % n, data, off + 8)
    base = off + 8 + 4 * n + 16
    pad = 1 << (fmt & 3)
    msb_bits = bool(fmt & 8)
    # Encodings.
    efmt, eoff = tables[1 << 5]
    _, eorder = byte_order(eoff)
    min2, max2, min1, max1, _ = struct.unpack_from(eorder + "5h", data, eoff + 4)
    span = max2 - min2 + 1
    total = span * (max1 - min1 + 1)
    indices = struct.unpack_from(eorder + "%dH" % total, data, eoff + 14)
    font = {}
    for k, index in enumerate(indices):
        if index == 0xFFFF:
            continue
        code = ((k // span + min1) << 8) | (k % span + min2)
        lb, rb, w, a, d = metrics[index]
        width = rb - lb
        stride = max(pad, (width + 7) // 8 + (-((width + 7) // 8)) % pad)
        rows = [0] * 8
        for y in range(a + d):
            row_start = base + offsets[index] + y * stride
            bits = 0
            for x in range(width):
                byte = data[row_start + x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if msb_bits else (byte >> (x % 8)) & 1
                if bit:
                    bits |= 0x80 >> (x + lb + 1)  # one column of margin on the left
            cell_y = ascent - a + y
            if 0 <= cell_y < 8:
                rows[cell_y] |= bits & 0xFF
        font[code] = rows
    return font


# Line drawing: for each character the weight of its four arms (0 none,
# 1 single, 2 double) as left, right, up, down.
def box_arms():
    arms = {}
    names = {
        0x2500: "1100", 0x2502: "0011", 0x250C: "0101", 0x2510: "1001", 0x2514: "0110",
        0x2518: "1010", 0x251C: "0111", 0x2524: "1011", 0x252C: "1101", 0x2534: "1110",
        0x253C: "1111", 0x2550: "2200", 0x2551: "0022", 0x2552: "0201", 0x2553: "0102",
        0x2554: "0202", 0x2555: "2001", 0x2556: "1002", 0x2557: "2002", 0x2558: "0210",
        0x2559: "0120", 0x255A: "0220", 0x255B: "2010", 0x255C: "1020", 0x255D: "2020",
        0x255E: "0211", 0x255F: "0122", 0x2560: "0222", 0x2561: "2011", 0x2562: "1022",
        0x2563: "2022", 0x2564: "2201", 0x2565: "1102", 0x2566: "2202", 0x2567: "2210",
        0x2568: "1120", 0x2569: "2220", 0x256A: "2211", 0x256B: "1122", 0x256C: "2222",
    }
    for code, text in names.items():
        arms[code] = [int(c) for c in text]
    return arms


def draw_box(arms, height):
    """Arms of a line-drawing character in a cell 8 wide and `height` tall."""
    left, right, up, down = arms
    cx, cy = 3, height // 2 - 1 if height == 8 else 7
    grid = [[0] * 8 for _ in range(height)]
    horizontal_double = left == 2 or right == 2
    vertical_double = up == 2 or down == 2
    hy = [cy - 1, cy + 1] if horizontal_double else [cy]
    vx = [cx - 1, cx + 1] if vertical_double else [cx]

    def hline(y, x0, x1):
        for x in range(max(0, x0), min(7, x1) + 1):
            grid[y][x] = 1

    def vline(x, y0, y1):
        for y in range(max(0, y0), min(height - 1, y1) + 1):
            grid[y][x] = 1

    # Each horizontal line reaches the far vertical line when it ends at the
    # centre, so corners close; double lines leave their inner gap open.
    for i, y in enumerate(hy):
        inner = horizontal_double and ((i == 0 and up) or (i == 1 and down))
        if left:
            reach = vx[0] if (inner and len(vx) == 2) else vx[-1]
            if not up and not down:
                reach = 7
            hline(y, 0, reach)
        if right:
            reach = vx[-1] if (inner and len(vx) == 2) else vx[0]
            if not up and not down:
                reach = 0
            hline(y, reach, 7)
    for i, x in enumerate(vx):
        inner = vertical_double and ((i == 0 and left) or (i == 1 and right))
        if up:
            reach = hy[0] if (inner and len(hy) == 2) else hy[-1]
            if not left and not right:
                reach = height - 1
            vline(x, 0, reach)
        if down:
            reach = hy[-1] if (inner and len(hy) == 2) else hy[0]
            if not left and not right:
                reach = 0
            vline(x, reach, height - 1)
    return [sum(0x80 >> x for x in range(8) if grid[y][x]) for y in range(height)]


def blocks(height):
    full = [0xFF] * height
    half = height // 2
    shade = lambda a, b: [a if y % 2 == 0 else b for y in range(height)]
    return {
        0x2588: full,
        0x2584: [0] * half + [0xFF] * (height - half),
        0x2580: [0xFF] * half + [0] * (height - half),
        0x258C: [0xF0] * height,
        0x2590: [0x0F] * height,
        0x2591: shade(0x88, 0x22) if height == 8 else [(0x88, 0x22)[y % 2] for y in range(height)],
        0x2592: shade(0xAA, 0x55),
        0x2593: shade(0x77, 0xDD),
        0x25A0: [0] * 2 + [0x7C] * 4 + [0] * 2 if height == 8 else [0] * 4 + [0x7E] * 7 + [0] * 5,
    }


def halve(rows16):
    """8x16 to 8x8: each pair of rows merged, so strokes survive."""
    return [rows16[2 * y] | rows16[2 * y + 1] for y in range(8)]


def write_cpp(path, name, rows, glyphs):
    lines = [
        "// Generated by make_fonts.py from openly licensed fonts (see LICENSE).",
        "// Code page 437, one byte per pixel row, bit 7 the leftmost pixel.",
        '#include "platform/internal.h"',
        "",
        "namespace pc::detail {",
        "",
        "const uint8_t %s[256][%d] = {" % (name, rows),
    ]
    for code, glyph in enumerate(glyphs):
        lines.append("    {%s},  // 0x%02X" % (", ".join("0x%02X" % b for b in glyph), code))
    lines += ["};", "", "}  // namespace pc::detail", ""]
    with open(path, "w") as out:
        out.write("\n".join(lines))


def lookup(font, u):
    for candidate in [u] + ALIASES.get(u, []):
        if candidate in font:
            return font[candidate]
    return None


def main():
    f16, height = read_psf(PSF16)
    assert height == 16
    more, _ = read_psf(PSF16_MORE)
    for u, g in more.items():
        f16.setdefault(u, g)
    f8 = read_pcf(PCF8)
    arms = box_arms()
    block16, block8 = blocks(16), blocks(8)
    g16, g8, missing = [], [], []
    for code, u in enumerate(CP437):
        glyph16 = lookup(f16, u)
        if u in arms:
            glyph16 = glyph16 or draw_box(arms[u], 16)
        if glyph16 is None:
            glyph16 = block16.get(u)
        small = lookup(f8, u) or block8.get(u)
        if glyph16 is None and small is not None:
            missing.append("16:%02X" % code)
            glyph16 = [small[y // 2] for y in range(16)]  # rows doubled
        if glyph16 is None:
            missing.append("16:%02X!" % code)
            glyph16 = [0] * 3 + [0x7E] + [0x42] * 8 + [0x7E] + [0] * 3  # an empty box
        g16.append(glyph16)
        if u in arms:
            glyph8 = draw_box(arms[u], 8)
        elif u in block8:
            glyph8 = block8[u]
        else:
            glyph8 = lookup(f8, u)
            if glyph8 is None:
                missing.append("8:%02X" % code)
                glyph8 = halve(glyph16)
        g8.append(glyph8)
    g8[0] = [0] * 8
    g16[0] = [0] * 16
    write_cpp(os.path.join(HERE, "font8x16.cpp"), "kFont8x16", 16, g16)
    write_cpp(os.path.join(HERE, "font8x8.cpp"), "kFont8x8", 8, g8)
    print("taken from the 8x16 glyphs or boxes:", " ".join(missing), file=sys.stderr)
    if "--preview" in sys.argv:
        for rows, glyphs in ((16, g16), (8, g8)):
            for start in range(0, 256, 16):
                for y in range(rows):
                    print(" ".join("".join("#" if g[y] & (0x80 >> x) else "." for x in range(8))
                                   for g in glyphs[start:start + 16]))
                print()


if __name__ == "__main__":
    main()
