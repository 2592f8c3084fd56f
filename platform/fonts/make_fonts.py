#!/usr/bin/env python3
"""Writes font8x16.cpp and font8x8.cpp, the code page 437 glyphs of the
emulated adapter, from the VGA-style console fonts of Debian's
console-setup-linux (see LICENSE here):

  8x16: Uni2-VGA16, 8x8: Uni2-VGA8, each looked up through its Unicode table.

Those fonts stand one glyph in for several characters: the double and mixed
line-drawing characters share the single-line glyphs, the triangles share the
arrows. A character whose glyph belongs to another code page 437 character,
or that has no glyph at all, gets one made here: line drawing in the font's
own stroke positions, blocks and shades, the pointers and the symbols the
8x8 font lacks; the 8x16 font's missing symbols are the 8x8 glyphs with their
rows doubled.

Run it only to remake the sources: the build uses the committed .cpp files.
  python3 make_fonts.py [--preview]
"""
import gzip
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PSF16 = "/usr/share/consolefonts/Uni2-VGA16.psf.gz"
PSF8 = "/usr/share/consolefonts/Uni2-VGA8.psf.gz"

LOW = [0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
CP437 = LOW + list(range(0x20, 0x7F)) + [0x2302] + [ord(bytes([i]).decode("cp437")) for i in range(128, 256)]
BLANK = {0x00, 0x20, 0xFF}  # the null, the space and the no-break space
# Slots of the 8x8 font's Greek letters that hold other pictures, and whose
# picture each is (None: a fragment of no character): alpha shows the sharp s,
# Gamma a tee, pi the triple bar, delta the capital sigma, epsilon the small
# sigma, Omega a corner, phi the division sign. The letters are drawn here.
WRONG8 = {0xE0: 0xE1, 0xE2: 0xC3, 0xE3: 0xF0, 0xE4: None, 0xE5: None, 0xE7: None,
          0xE8: None, 0xE9: None, 0xEA: 0xD9, 0xEB: 0xE4, 0xED: 0xF6, 0xEE: 0xE5}


def read_psf(path):
    """Glyph rows by Unicode character, each character mapped to the glyph
    that lists it first, and for each glyph the character it lists first."""
    data = gzip.open(path).read()
    assert data[:2] == b"\x36\x04", path
    mode, height = data[2], data[3]
    assert mode & 2, "no Unicode table in " + path
    count = 512 if mode & 1 else 256
    glyphs = [list(data[4 + i * height:4 + (i + 1) * height]) for i in range(count)]
    pos = 4 + count * height
    by_char, first_of = {}, {}
    for i in range(count):
        seq = False
        while True:
            (u,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if u == 0xFFFF:
                break
            if u == 0xFFFE:
                seq = True  # what follows are combining sequences
            elif not seq:
                first_of.setdefault(i, u)
                by_char.setdefault(u, i)
    return glyphs, by_char, first_of, height


def own_glyphs(path):
    """The code page 437 glyphs the font really has: the glyph a character maps
    to counts only when no other code page 437 character is listed before it."""
    glyphs, by_char, first_of, height = read_psf(path)
    cp437 = set(CP437)
    found = {}
    for code, u in enumerate(CP437):
        if code in BLANK or u not in by_char:
            continue
        first = first_of[by_char[u]]
        if first == u or first not in cp437:
            found[code] = glyphs[by_char[u]]
    return found, height


# Line drawing: for each character the weight of its arms (0 none, 1 single,
# 2 double) as left, right, up, down.
ARMS = {
    0xB3: "0011", 0xB4: "1011", 0xB5: "2011", 0xB6: "1022", 0xB7: "1002", 0xB8: "2001",
    0xB9: "2022", 0xBA: "0022", 0xBB: "2002", 0xBC: "2020", 0xBD: "1020", 0xBE: "2010",
    0xBF: "1001", 0xC0: "0110", 0xC1: "1110", 0xC2: "1101", 0xC3: "0111", 0xC4: "1100",
    0xC5: "1111", 0xC6: "0211", 0xC7: "0122", 0xC8: "0220", 0xC9: "0202", 0xCA: "2220",
    0xCB: "2202", 0xCC: "0222", 0xCD: "2200", 0xCE: "2222", 0xCF: "2210", 0xD0: "1120",
    0xD1: "2201", 0xD2: "1102", 0xD3: "0120", 0xD4: "0210", 0xD5: "0201", 0xD6: "0102",
    0xD7: "1122", 0xD8: "2211", 0xD9: "1010", 0xDA: "0101",
}


def stroke_geometry(font, height):
    """The columns of the font's vertical line and the rows of its horizontal
    line; a double line is two of them, one stroke's width either side."""
    vertical = font[0xB3]
    cols = [x for x in range(8) if vertical[0] & (0x80 >> x)]
    assert all(row == vertical[0] for row in vertical), "vertical line not straight"
    horizontal = font[0xC4]
    rows = [y for y in range(height) if horizontal[y]]
    assert all(horizontal[y] == 0xFF for y in rows), "horizontal line not through"
    w, h = len(cols), len(rows)
    return ({1: [cols], 2: [[x - w for x in cols], [x + w for x in cols]]},
            {1: [rows], 2: [[y - h for y in rows], [y + h for y in rows]]})


def draw_box(arms, height, geometry):
    """A line-drawing glyph. Each stroke runs from the cell edge to the strokes
    of the other direction; a double line's inner stroke stops at the first of
    them, its outer stroke at the far one, so that corners and tees close."""
    left, right, up, down = arms
    col_sets, row_sets = geometry
    grid = [[0] * 8 for _ in range(height)]
    hw, vw = max(left, right), max(up, down)
    rows = row_sets.get(hw, [])
    cols = col_sets.get(vw, [])

    def fill(x0, x1, y0, y1):
        for y in range(max(0, y0), min(height - 1, y1) + 1):
            for x in range(max(0, x0), min(7, x1) + 1):
                grid[y][x] = 1

    if vw == 0:
        for r in rows:
            fill(0, 7, min(r), max(r))
    elif hw == 0:
        for c in cols:
            fill(min(c), max(c), 0, height - 1)
    elif hw == 2 and vw == 2:
        (lc, rc), (tr, br) = cols, rows
        # Each of the four strokes is broken where an arm leaves through it.
        for r, arm in ((tr, up), (br, down)):
            if arm:
                if left:
                    fill(0, max(lc), min(r), max(r))
                if right:
                    fill(min(rc), 7, min(r), max(r))
            else:
                fill(0 if left else min(lc), 7 if right else max(rc), min(r), max(r))
        for c, arm in ((lc, left), (rc, right)):
            if arm:
                if up:
                    fill(min(c), max(c), 0, max(tr))
                if down:
                    fill(min(c), max(c), min(br), height - 1)
            else:
                fill(min(c), max(c), 0 if up else min(tr), height - 1 if down else max(br))
    elif hw >= vw:
        # Horizontal strokes meet a single vertical one; where the horizontal
        # runs through, the vertical stops at its near stroke.
        (c,) = cols
        through = left and right
        for r in rows:
            fill(0 if left else min(c), 7 if right else max(c), min(r), max(r))
        top = 0 if up else min(rows[-1] if through else rows[0])
        bottom = height - 1 if down else max(rows[0] if through else rows[-1])
        fill(min(c), max(c), top, bottom)
    else:
        (r,) = rows
        through = up and down
        for c in cols:
            fill(min(c), max(c), 0 if up else min(r), height - 1 if down else max(r))
        first = 0 if left else min(cols[-1] if through else cols[0])
        last = 7 if right else max(cols[0] if through else cols[-1])
        fill(first, last, min(r), max(r))
    return [sum(0x80 >> x for x in range(8) if grid[y][x]) for y in range(height)]


def pictures(rows):
    return [sum(0x80 >> x for x, c in enumerate(row) if c == "#") for row in rows]


def symbols(height, font):
    """The four pointers, and the symbols and letters the 8x8 font lacks, drawn in an
    8x8 cell; in 8x16 the pointers are the same with their rows doubled."""
    made = {
        0x1E: pictures(["........", "...#....", "..###...", ".#####..", "#######.",
                        "........", "........", "........"]),
        0x1F: pictures(["........", "#######.", ".#####..", "..###...", "...#....",
                        "........", "........", "........"]),
        0x10: pictures(["#.......", "###.....", "#####...", "#######.", "#####...",
                        "###.....", "#.......", "........"]),
        0x11: pictures(["......#.", "....###.", "..#####.", "#######.", "..#####.",
                        "....###.", "......#.", "........"]),
    }
    if height == 16:
        return {code: double_rows(g) for code, g in made.items()}
    made.update({
        0x9E: pictures(["#####...", "##..##..", "##..##..", "#####.#.", "##...###",
                        "##....#.", "##....##", "........"]),
        0xE0: pictures(["........", "........", ".###.##.", "##..##..", "##..##..",
                        "##..##..", ".###.##.", "........"]),
        0xE2: pictures(["#######.", ".##...#.", ".##.....", ".##.....", ".##.....",
                        ".##.....", "####....", "........"]),
        0xE3: pictures(["........", "........", "#######.", ".##.##..", ".##.##..",
                        ".##.##..", ".##.##..", "........"]),
        0xE7: pictures(["........", "........", ".######.", "...##...", "...##...",
                        "...##...", "....###.", "........"]),
        0xE8: pictures(["...#....", ".#####..", "##.#.##.", "##.#.##.", "##.#.##.",
                        ".#####..", "...#....", "........"]),
        0xE9: pictures([".#####..", "##...##.", "##...##.", "#######.", "##...##.",
                        "##...##.", ".#####..", "........"]),
        0xEA: pictures([".#####..", "##...##.", "##...##.", "##...##.", ".##.##..",
                        ".##.##..", "###.###.", "........"]),
        0xEB: pictures(["..####..", ".##.....", "..##....", ".#####..", "##...##.",
                        "##...##.", ".#####..", "........"]),
        0xEC: pictures(["........", "........", ".###.##.", "##.##.##", "##.##.##",
                        ".##.###.", "........", "........"]),
        0xED: pictures(["........", "........", ".##.##..", "##.#.##.", "##.#.##.",
                        ".#####..", "...#....", "...#...."]),
        0xEE: pictures(["........", "........", ".#####..", "##......", ".####...",
                        "##......", ".#####..", "........"]),
        0xEF: pictures(["........", ".#####..", "##...##.", "##...##.", "##...##.",
                        "##...##.", "##...##.", "........"]),
        # The reversed not sign: the font's own not sign turned round.
        0xA9: [int("{:07b}".format(b >> 1)[::-1], 2) << 1 for b in font[0xAA]],
    })
    return made


def blocks(height, font):
    """Half blocks, and the dark shade as the light shade inverted."""
    half = height // 2
    made = {
        0xDB: [0xFF] * height,
        0xDC: [0] * half + [0xFF] * (height - half),
        0xDF: [0xFF] * half + [0] * (height - half),
        0xDD: [0xF0] * height,
        0xDE: [0x0F] * height,
    }
    if 0xB0 in font:
        made[0xB2] = [~b & 0xFF for b in font[0xB0]]
    return made


def double_rows(rows8):
    return [rows8[y // 2] for y in range(16)]


def complete(font, height, other, made):
    """All 256 glyphs of one size: the font's own, then what is drawn here for
    line drawing, blocks and symbols, then the 8x8 glyph with its rows doubled."""
    geometry = stroke_geometry(font, height)
    for code, text in ARMS.items():
        drawn = draw_box([int(c) for c in text], height, geometry)
        if code in font and "2" not in text:
            # The single-line glyphs are the font's; drawing them again must
            # give the same pixels, or the doubles would not join them.
            assert font[code] == drawn, "0x%02X drawn unlike the font's" % code
        font.setdefault(code, drawn)
    for code, glyph in list(blocks(height, font).items()) + list(symbols(height, font).items()):
        font.setdefault(code, glyph)
    glyphs, made_here = [], []
    for code in range(256):
        if code in BLANK:
            glyphs.append([0] * height)
        elif code in font:
            glyphs.append(font[code])
        elif code in other:
            made_here.append("%02X" % code)
            glyphs.append(double_rows(other[code]))
        else:
            raise SystemExit("no glyph for 0x%02X in %d rows" % (code, height))
    made.extend(made_here)
    return glyphs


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


def main():
    f16, h16 = own_glyphs(PSF16)
    f8, h8 = own_glyphs(PSF8)
    assert (h16, h8) == (16, 8)
    moved = {real: f8.pop(code) for code, real in WRONG8.items()}
    for real, picture in moved.items():
        if real is not None:
            assert f8.setdefault(real, picture) == picture, "0x%02X differs" % real
    sources16 = set(f16)
    sources8 = set(f8)
    # The 8x8 set is finished first: the 8x16 font borrows from it.
    borrowed8, borrowed16 = [], []
    g8 = complete(dict(f8), 8, {}, borrowed8)
    g16 = complete(dict(f16), 16, {c: g8[c] for c in range(256)}, borrowed16)
    for glyphs in (g8, g16):
        pictures_seen = {}
        for code, glyph in enumerate(glyphs):
            if code not in BLANK:
                other = pictures_seen.setdefault(tuple(glyph), code)
                assert other == code, "0x%02X looks like 0x%02X" % (code, other)
    write_cpp(os.path.join(HERE, "font8x16.cpp"), "kFont8x16", 16, g16)
    write_cpp(os.path.join(HERE, "font8x8.cpp"), "kFont8x8", 8, g8)
    drawn16 = sorted(set(range(256)) - sources16 - set(int(c, 16) for c in borrowed16) - BLANK)
    drawn8 = sorted(set(range(256)) - sources8 - set(int(c, 16) for c in borrowed8) - BLANK)
    print("8x8 drawn here:", " ".join("%02X" % c for c in drawn8), file=sys.stderr)
    print("8x16 drawn here:", " ".join("%02X" % c for c in drawn16), file=sys.stderr)
    print("8x16 from the 8x8 glyphs:", " ".join(borrowed16), file=sys.stderr)
    if "--preview" in sys.argv:
        for rows, glyphs in ((16, g16), (8, g8)):
            for start in range(0, 256, 16):
                for y in range(rows):
                    print(" ".join("".join("#" if g[y] & (0x80 >> x) else "." for x in range(8))
                                   for g in glyphs[start:start + 16]))
                print()


if __name__ == "__main__":
    main()
