#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the bar's laid-out pictures and writes them as uncompressed, palettized BMP files.

Every picture is drawn here, pixel by pixel: a grid of characters, one character a pixel,
read through the colour key below (each picture may add colours of its own), or built from a
raised square and a few small grids stamped onto it. Run it after changing a drawing and
commit the pictures with it:

    tools/drawpictures/drawpictures.py                  # writes bar/layout/pictures/*.bmp
    tools/drawpictures/drawpictures.py --check          # fails if a file differs from its drawing
    tools/drawpictures/drawpictures.py --sheet FILE.png # every picture enlarged 8 times

It also draws the program's icon for the desktop's menus, in the hicolor theme's layout
(packaging/icons/hicolor/): scalable SVG and PNG sizes 16 to 256.

Standard library only.
"""

import argparse
import pathlib
import struct
import sys
import zlib

# The sixteen colours of a 16-colour picture, in the order of the Windows palette.
KEY = {
    "K": (0, 0, 0),
    "r": (128, 0, 0),
    "g": (0, 128, 0),
    "y": (128, 128, 0),
    "b": (0, 0, 128),
    "m": (128, 0, 128),
    "c": (0, 128, 128),
    ".": (192, 192, 192),
    "#": (128, 128, 128),
    "R": (255, 0, 0),
    "G": (0, 255, 0),
    "Y": (255, 255, 0),
    "B": (0, 0, 255),
    "M": (255, 0, 255),
    "C": (0, 255, 255),
    "W": (255, 255, 255),
}


class Picture:
    def __init__(self, file, depth, rows, extra=None):
        self.file, self.depth, self.rows = file, depth, [list(r) for r in rows]
        self.key = dict(KEY, **(extra or {}))
        self.width, self.height = len(self.rows[0]), len(self.rows)
        for i, row in enumerate(self.rows):
            if len(row) != self.width:
                raise SystemExit(f"{file}: row {i} is {len(row)} wide, not {self.width}")
            for ch in row:
                if ch not in self.key:
                    raise SystemExit(f"{file}: row {i} has {ch!r}, which the key lacks")
        if depth == 4 and extra:
            raise SystemExit(f"{file}: a 16-colour picture has only the standard colours")


def grid(text):
    return [line.strip() for line in text.strip().splitlines()]


def square(width, height):
    """A raised light gray square: white top and left edge, dark gray bottom and right edge."""
    rows = []
    for y in range(height):
        row = ""
        for x in range(width):
            if x == width - 1 or y == height - 1:
                row += "#"
            elif x == 0 or y == 0:
                row += "W"
            else:
                row += "."
        rows.append(row)
    return rows


def stamp(rows, art, x, y):
    """Draws `art` over `rows` with its top-left at x, y; a blank in `art` leaves what is there."""
    rows = [list(r) for r in rows]
    for dy, line in enumerate(art):
        for dx, ch in enumerate(line):
            if ch != " ":
                rows[y + dy][x + dx] = ch
    return ["".join(r) for r in rows]


def raised(inside):
    """`inside` on a raised square one pixel larger all round, like the buttons' numbers."""
    return stamp(square(len(inside[0]) + 2, len(inside) + 2), inside, 1, 1)


# Bold digits, nine pixels high, for the ZentroKeys' numbers.
DIGITS = {
    "0": grid("""
        .KKKK.
        KK..KK
        KK..KK
        KK..KK
        KK..KK
        KK..KK
        KK..KK
        KK..KK
        .KKKK.
    """),
    "1": grid("""
        ..KK
        .KKK
        KKKK
        ..KK
        ..KK
        ..KK
        ..KK
        ..KK
        ..KK
    """),
    "2": grid("""
        .KKKK.
        KK..KK
        ....KK
        ....KK
        ...KK.
        ..KK..
        .KK...
        KK....
        KKKKKK
    """),
    "3": grid("""
        .KKKK.
        KK..KK
        ....KK
        ....KK
        ..KKK.
        ....KK
        ....KK
        KK..KK
        .KKKK.
    """),
    "4": grid("""
        ....KK.
        ...KKK.
        ..KKKK.
        .KK.KK.
        KK..KK.
        KKKKKKK
        ....KK.
        ....KK.
        ....KK.
    """),
    "5": grid("""
        KKKKKK
        KK....
        KK....
        KKKKK.
        ....KK
        ....KK
        ....KK
        KK..KK
        .KKKK.
    """),
    "6": grid("""
        .KKKK.
        KK..KK
        KK....
        KKKKK.
        KK..KK
        KK..KK
        KK..KK
        KK..KK
        .KKKK.
    """),
    "7": grid("""
        KKKKKK
        ....KK
        ....KK
        ...KK.
        ...KK.
        ..KK..
        ..KK..
        .KK...
        .KK...
    """),
    "8": grid("""
        .KKKK.
        KK..KK
        KK..KK
        KK..KK
        .KKKK.
        KK..KK
        KK..KK
        KK..KK
        .KKKK.
    """),
    "9": grid("""
        .KKKK.
        KK..KK
        KK..KK
        KK..KK
        .KKKKK
        ....KK
        ....KK
        KK..KK
        .KKKK.
    """),
}


def number(n):
    width = 26 if n in (2, 4) else 25
    height = 25 if n in (6, 8) else 24
    glyphs = [DIGITS[d] for d in str(n)]
    # One pixel apart; light gray in a glyph is left to the square beneath.
    text = [" ".join(g[y] for g in glyphs).replace(".", " ") for y in range(9)]
    x = (width - len(text[0])) // 2
    y = (height - len(text)) // 2
    return Picture(f"number{n}.bmp", 8, stamp(square(width, height), text, x, y))


# MINCHAR: the minimize arrow, on a raised square.
MINIMIZE_ARROW = grid("""
    KKKKKKKKKKK
    .KKKKKKKKK.
    ..KKKKKKK..
    ...KKKKK...
    ....KKK....
    .....K.....
""")

# ZENTRKEY1's stored picture: a yellow painter's palette with four paints and a brush.
PALETTE = grid("""
    ........................
    .....................rr.
    ....................rrr.
    ...................rrr..
    ........yyyyyyyy..rrr...
    ......yyYYYYYYYYyrrr....
    ....yyYYGGGYYYYYrrryy...
    ...yYYYGGGGYYYY###YYYy..
    ..yYRRYYGGYYYY###YYYYYy.
    ..yRRRRYYYYYYKKYYBBBYYy.
    .yYRRRYYYYYYKKYYBBBBBYy.
    .yYYYYYYYYYKKYYYYBBBYYy.
    .yYYYYYYYYYYYYYYYYYYYYy.
    .yYYYYYYYYYYYYYMMMYYYYy.
    .yYYYYYYYYYYYYMMMMMYYYy.
    .yYYYyyyyYYYYYYMMMYYYYy.
    ..yYy....yYYYYYYYYYYYy..
    ..yYy....yYYYYYYYYYYYy..
    ...yYyyyyYYYYYYYYYYYy...
    ....yyYYYYYYYYYYYYyy....
    ......yyYYYYYYYYyy......
    ........yyyyyyyy........
    ........................
    ........................
""")

# ZENTRKEY2's: a desktop computer, its screen in colour, with a clock at top left, on bright green.
COMPUTER = grid("""
    GGKKKKKGGGGGGGGGGGGGGGGGG
    GKWWKWWKGGGGGGGGGGGGGGGGG
    KWWWKWWWKKKKKKKKKKKKKKGGG
    KWWWKWWWK............KGGG
    KWWWKKKWK############WKGG
    KWWWWWWWKCCCCCCCCCCC#WKGG
    KWWWWWWWKBBBBBBBBBBB#WKGG
    .KWWWWWKBWWWWWBBRBBB#WKGG
    GGKKKKKBBWKKKWBBBBBB#WKGG
    GGGGGGK.BWWWWWBYYYBB#WKGG
    GGGGGGK.BBBBBBBBYYBB#WKGG
    GGGGGGK.BBBBBBBBBBBB#WKGG
    GGGGGGK.WWWWWWWWWWWWWWKGG
    GGGGGGK...............KGG
    GGGGGGKKKKKKKKKKKKKKKKKGG
    GGGGGGGGGGGK#####KGGGGGGG
    GGGGGGGGGKKKKKKKKKKKGGGGG
    GGGGGGGGGGGGGGGGGGGGGGGGG
    GGGGGKKKKKKKKKKKKKKKKGGGG
    GGGGK.#.#.#.#.#.#.#.KGGGG
    GGGK.#.#.#.#.#.#.#.#.KGGG
    GGK.#.#.#########.#.#.KGG
    GGKKKKKKKKKKKKKKKKKKKKKGG
    GGGGGGGGGGGGGGGGGGGGGGGGG
""")

# ZENTRKEY3's: two gray shoe prints on a light gray oval, on dark green.
SHOE_PRINTS = grid("""
    ggggggggggg...ggggggggggg
    ggggggg...........ggggggg
    ggggg.###...........ggggg
    gggg.#####...........gggg
    ggg.#######...........ggg
    gg..#######............gg
    g...#######.............g
    g....######.............g
    .....#####......###......
    ......####.....#####.....
    ......###.....#######....
    ..............#######....
    ......####....#######....
    .....#####....######.....
    .....#####.....#####.....
    ......###......####......
    g...............###.....g
    g.......................g
    gg.............####....gg
    ggg............#####..ggg
    gggg...........#####.gggg
    ggggg...........###.ggggg
    ggggggg...........ggggggg
    ggggggggggg...ggggggggggg
""")

# ZENTRKEY4's: a yellow lightning bolt and a small black S, on blue and white checks.
LIGHTNING = grid("""
    BBBWWWBBBWWWBKKKKKKKKWWWB
    BBBWWWBBBWWWKYYYYYYKBWWWB
    BBBWWWBBBWWKYYYYYYKBBWWWB
    WWWBBBWWWBBKYYYYYYKWWBBBW
    WWWBBBWWWBKYYYYYYKWWWBBBW
    WWWBBBWWWBKYYYYYKBWWWBBBW
    BBBWWWBBBKYYYYYYKWBBBWWWB
    BBBWWWBBKYYYYYYKWWBBBWWWB
    BBBWWWBBKYYYYYKWWWBBBWWWB
    WWWBBBWKYYYYYYYKKKKKWBBBW
    WWWBBBWKYYYYYYYYYYKWWBBBW
    WWWBBBKYYYYYYYYYYKWWWBBBW
    BBBWWKKKKKYYYYYYKWBBBWWWB
    BBBWWWBBBWKYYYYKWWBBBWWWB
    BBBWWWBBBWKYYYKWWWBBBWWWB
    WWWBBBWWWKYYYKWBBWWWWWWWW
    WWWBBBWWWKYYKWWBBWWKKKKWW
    WWWBBBWWWKYYKWWBBWKKWWWWW
    BBBWWWBBKYYKBBBWWWKKWWWWB
    BBBWWWBBKYKWBBBWWWWKKKWWB
    BBBWWWBBKKWWBBBWWWWWWKKWB
    WWWBBBWWKBBBWWWBBWWWWKKWW
    WWWBBBWKWBBBWWWBBWKKKKWWW
    WWWBBBWWWBBBWWWBBWWWWWWWW
""")

# INFO: a blue italic i with a gray shadow (inside its raised square).
INFO_SIGN = grid("""
    .......................
    .......................
    .............BBB.......
    ............BBBB#......
    ............BBB##......
    .............###.......
    .......................
    ..........BBBBB........
    .........BBBBBB#.......
    ..........##BBB#.......
    ...........BBB##.......
    ...........BBB#........
    ..........BBB##........
    ..........BBB#.........
    .........BBB##.........
    .........BBB#.BB.......
    ........BBBB#BBB#......
    ........BBBBBBBB#......
    .........BBBBBB##......
    ..........######.......
    .......................
    .......................
""")

# TOOLS: a cyan pot holding a yellow pencil, scissors and a red and white chequered brush.
TOOL_POT = grid("""
    .....K............KKK...
    ....KsK...KKK.KKK.KKK...
    ....sss..K..KK..K.KKK...
    ...KYYYK.K..KK..K.###...
    ...KYYyK.K..KK..K.###...
    ...KYYyK..KKKKKK..KRWK..
    ...KYYyK...K##K..KRWRK..
    ...KYYyK...K##K..KWRWK..
    ...KYYyK...K##K..KRWRK..
    ...KYYyK...K##K..KWRWK..
    ..KKKKKKKKKKKKKKKKKKKKK.
    .KcCCCCCCCCCCCCCCCCCCCcK
    .KccCCCCCCCCCCCCCCCCCccK
    ..KKKKKKKKKKKKKKKKKKKKK.
    ..KcCCWCCCCCCCCCCCCCcK..
    ..KcCCWCCCCCCCCCCCCCcK..
    ..KcCCWCCCCCCCCCCCCCcK..
    ..KcCCCCCCCCCCCCCCCCcK..
    ..KcCCCCCCCCCCCCCCCCcK..
    ..KccCCCCCCCCCCCCCCccK..
    ...KcccccccccccccccK....
    ....KKKKKKKKKKKKKKK.....
""")

# RECORDER: a gray video camera with red, green and blue lights above a yellow tape cassette.
CAMERA_AND_TAPE = grid("""
    ........KKKKKK.........
    ........K####K.........
    ...KKKKKKKKKKKKKKKKKKK.
    KKKK.................K.
    K.WK.###RR#GG#BB####.K.
    KW#K.###############.K.
    K##K.###############.K.
    K##K.###############.K.
    KKKK.................K.
    ...KKKKKKKKKKKKKKKKKKK.
    .......................
    KKKKKKKKKKKKKKKKKKKKKK.
    KYYYYYYYYYYYYYYYYYYYYK.
    KYWWWWWWWWWWWWWWWWWWYK.
    KYWKKKWWWWWWWWWWKKKWYK.
    KYWK.KKKKKKKKKKKK.KWYK.
    KYWKKKWWWWWWWWWWKKKWYK.
    KYWWWWWWWWWWWWWWWWWWYK.
    KYYYYYYYYYYYYYYYYYYYYK.
    KYYYYKKKKKKKKKKKKYYYYK.
    KYYYK..K......K..KYYYK.
    KKKKKKKKKKKKKKKKKKKKKK.
""")

# MOVER: a green frog with yellow spots, seen from above.
FROG = grid("""
    .......ddd...ddd.......
    ......dYKYdddYKYd......
    ......dYKYdfdYKYd......
    .......dfffffffd.......
    .......dfffffffd.......
    ..d....dfffffffd....d..
    .dfd..dfffffffffd..dfd.
    ..dfddfffffffffffddfd..
    ...dfffYfffffffffffd...
    .....dffffffffYffd.....
    .....dfffffffffffd.....
    ....dfffffYfffffffd....
    ....dfffffffffffffd....
    ...dfffffffffYfffffd...
    ..dfddffYffffffffddfd..
    .dffdfffffffffffffdffd.
    .dfdffffffffYffffffdfd.
    .dfddffffffffffYffddfd.
    ..dffdfffYfffffffdffd..
    ...dffddfffffffddffd...
    .ddfffd.ddddddd.dfffdd.
    dfdfdfd.........dfdfdfd
""")

# SAVECLOSE: a control-menu box, a white bar outlined in black with a dark gray shadow;
# its outer two pixels lie under the button's black frame.
CONTROL_MENU_BOX = grid("""
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
    ......KKKKKKKKKKKKK......
    ......KWWWWWWWWWWWK#.....
    ......KWWWWWWWWWWWK#.....
    ......KKKKKKKKKKKKK#.....
    .......#############.....
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
    .........................
""")

# DONT: a red X with a dark shadow, drawn at half its size.
RED_X = grid("""
    ........................
    ........................
    ..RRRR...........RRRR...
    ..RRRRR.........RRRRRs..
    ..RRRRRR.......RRRRRRs..
    ..sRRRRRR.....RRRRRRRs..
    ...sRRRRRR...RRRRRRRs...
    ....sRRRRRR.RRRRRRRs....
    .....sRRRRRRRRRRRRs.....
    ......sRRRRRRRRRRs......
    .......sRRRRRRRRs.......
    ........RRRRRRRs........
    .......RRRRRRRRRs.......
    ......RRRRRRRRRRRs......
    .....RRRRRRRRRRRRRs.....
    ....RRRRRRRsRRRRRRRs....
    ...RRRRRRRs..RRRRRRRs...
    ..RRRRRRRs....sRRRRRRs..
    ..RRRRRRs......sRRRRRs..
    ..RRRRRs........sRRRRs..
    ..RRRRs..........sRRRs..
    ...ssss...........ssss..
    ........................
    ........................
""")

# DOIT: a green tick with a blue shadow, drawn reduced.
TICK = grid("""
    ................................
    ................................
    .........................g......
    ........................gGg.....
    .......................gGGGg....
    ......................gGGGGGg...
    .....................gGGGGGGGg..
    ....................gGGGGGGGgBB.
    ...................gGGGGGGGgBB..
    ..................gGGGGGGGgBB...
    ......g..........gGGGGGGGgBB....
    .....gGg........gGGGGGGGgBB.....
    ....gGGGg......gGGGGGGGgBB......
    ...gGGGGGg....gGGGGGGGgBB.......
    ..gGGGGGGGg..gGGGGGGGgBB........
    ..gGGGGGGGGggGGGGGGGgBB.........
    ...gGGGGGGGGGGGGGGGgBB..........
    ....gGGGGGGGGGGGGGgBB...........
    .....gGGGGGGGGGGGgBB............
    ......gGGGGGGGGGgBB.............
    .......gGGGGGGGgBB..............
    ........gGGGGGgBB...............
    .........gGGGgBB................
    ..........gGgBB.................
    ...........gBB..................
    ............B...................
    ................................
    ................................
    ................................
""")

# DISKCHAR: a red floppy disk, for the save indicator.
FLOPPY = grid("""
    RRRRRRRRRRRRRR..
    RRR........RRRR.
    RRR.....RR.RRRRR
    RRR.....RR.RRRRR
    RRR.....RR.RRRRR
    RRR........RRRRR
    RRRRRRRRRRRRRRRR
    RRRRRRRRRRRRRRRR
    RR............RR
    RR............RR
    RR.RRRRRRRRRR.RR
    RR............RR
    RR.RRRRRRRRRR.RR
    RR............RR
    RR............RR
    RRRRRRRRRRRRRRRR
""")


def pictures():
    out = [number(n) for n in range(1, 17)]
    out += [
        Picture("palette.bmp", 4, PALETTE),
        Picture("computer.bmp", 8, COMPUTER),
        Picture("shoeprints.bmp", 4, SHOE_PRINTS),
        Picture("lightning.bmp", 4, LIGHTNING),
        Picture("blank.bmp", 8, square(24, 24)),
        Picture("minimize.bmp", 8, stamp(square(24, 24), [r.replace(".", " ") for r in MINIMIZE_ARROW], 6, 9)),
        Picture("info.bmp", 8, raised(INFO_SIGN)),
        Picture("tools.bmp", 8, raised(TOOL_POT), {"s": (224, 184, 128)}),
        # The last column lies under the TOOLS button; it carries on the shadow.
        Picture("recorder.bmp", 8, [row + "#" for row in raised(CAMERA_AND_TAPE)]),
        Picture("frog.bmp", 8, raised(FROG), {"f": (40, 176, 40), "d": (0, 88, 0)}),
        Picture("close.bmp", 4, CONTROL_MENU_BOX),
        Picture("redx.bmp", 8, RED_X, {"s": (96, 0, 0)}),
        Picture("tick.bmp", 4, TICK),
        # DISKCHAR's floppy disk, which its font would draw on Windows.
        Picture("floppy.bmp", 4, FLOPPY),
    ]
    return out


# The program's icon: a bar of raised buttons, as the bar looks on the desktop. Drawn on a
# 32-pixel grid; " " is transparent.
def icon_rows():
    size, top, bottom = 32, 8, 23
    rows = [[" "] * size for _ in range(size)]
    for y in range(top, bottom + 1):
        for x in range(size):
            edge = y in (top, bottom) or x in (0, size - 1)
            rows[y][x] = "K" if edge else "W" if y == top + 1 or x == 1 else "#" if y == bottom - 1 or x == size - 2 else "."
    for left, colour in ((4, "R"), (13, "G"), (22, "B")):
        for y in range(top + 3, bottom - 2):
            for x in range(left, left + 7):
                last_x, last_y = x == left + 6, y == bottom - 3
                rows[y][x] = "K" if last_x or last_y else "W" if x == left or y == top + 3 else colour
    return ["".join(r) for r in rows]


ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def icon_rgba(rows, size):
    # Nearest pixel of the grid, so the edges stay crisp at every size.
    n = len(rows)
    out = []
    for y in range(size):
        line = []
        for x in range(size):
            ch = rows[y * n // size][x * n // size]
            line.append((0, 0, 0, 0) if ch == " " else KEY[ch] + (255,))
        out.append(line)
    return out


def icon_svg(rows):
    n = len(rows)
    rects = []
    for y, row in enumerate(rows):
        x = 0
        while x < n:
            ch, start = row[x], x
            while x < n and row[x] == ch:
                x += 1
            if ch != " ":
                r, g, b = KEY[ch]
                rects.append(f'  <rect x="{start}" y="{y}" width="{x - start}" height="1" fill="#{r:02x}{g:02x}{b:02x}"/>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 {n} {n}" '
            f'shape-rendering="crispEdges">\n' + "\n".join(rects) + "\n</svg>\n").encode()


def icon_files():
    rows = icon_rows()
    files = {"scalable/apps/zentrova.svg": icon_svg(rows)}
    for size in ICON_SIZES:
        files[f"{size}x{size}/apps/zentrova.png"] = png(size, size, icon_rgba(rows, size))
    return files


def palette(pic):
    colours = list(KEY.values())
    colours += [c for ch, c in pic.key.items() if ch not in KEY]
    return colours + [(0, 0, 0)] * ((1 << pic.depth) - len(colours))


def bmp(pic):
    colours = palette(pic)
    index = {ch: colours.index(rgb) for ch, rgb in pic.key.items()}
    stride = ((pic.width * pic.depth + 31) // 32) * 4
    pixels = b""
    for row in reversed(pic.rows):  # bottom-up
        idx = [index[ch] for ch in row]
        if pic.depth == 4:
            idx += [0] * (len(idx) % 2)
            line = bytes(idx[i] << 4 | idx[i + 1] for i in range(0, len(idx), 2))
        else:
            line = bytes(idx)
        pixels += line.ljust(stride, b"\0")
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, pic.width, pic.height, 1, pic.depth, 0, len(pixels), 3780, 3780,
                       len(colours), 0)
    return header + info + table + pixels


def png(width, height, rgb_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    # Rows of (r, g, b) or of (r, g, b, a).
    alpha = len(rgb_rows[0][0]) == 4
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rgb_rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def sheet(pics, scale=8, columns=6, gap=8):
    cell_w = max(p.width for p in pics) * scale + gap
    cell_h = max(p.height for p in pics) * scale + gap
    rows_n = (len(pics) + columns - 1) // columns
    width, height = columns * cell_w + gap, rows_n * cell_h + gap
    canvas = [[(0, 128, 128)] * width for _ in range(height)]
    for i, p in enumerate(pics):
        ox, oy = gap + (i % columns) * cell_w, gap + (i // columns) * cell_h
        for y in range(p.height * scale):
            for x in range(p.width * scale):
                canvas[oy + y][ox + x] = p.key[p.rows[y // scale][x // scale]]
    return png(width, height, canvas)


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=here.parent.parent / "bar/layout/pictures")
    parser.add_argument("--icons", type=pathlib.Path, default=here.parent.parent / "packaging/icons/hicolor")
    parser.add_argument("--check", action="store_true", help="compare with the files instead of writing them")
    parser.add_argument("--sheet", type=pathlib.Path, help="also write a contact sheet (PNG)")
    args = parser.parse_args()

    pics = pictures()
    files = {args.out / pic.file: bmp(pic) for pic in pics}
    files.update({args.icons / name: data for name, data in icon_files().items()})
    stale = []
    for path, data in files.items():
        if args.check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(path.name if path.parent == args.out else str(path.relative_to(args.icons)))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
    if args.sheet:
        args.sheet.write_bytes(sheet(pics))
    if stale:
        print("not as drawn: " + ", ".join(stale) + " (run tools/drawpictures/drawpictures.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
