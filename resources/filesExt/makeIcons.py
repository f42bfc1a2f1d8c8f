#!/usr/bin/env python3
"""Draws the file-type pictures of this collection (simple one-colour silhouettes).

The SVG files are written as text; the PNG files are rasterised here with plain
Python (alpha only matters: the client paints each picture's shape in one colour).
Run from this folder: python3 makeIcons.py
"""
import os
import struct
import zlib

DOC = '<path d="M14 5 H40 L52 17 V59 H14 Z" fill="none" stroke="#000" stroke-width="4" stroke-linejoin="round"/>' \
      '<path d="M40 5 V17 H52" fill="none" stroke="#000" stroke-width="3"/>'


def label(text, y=48):
    size = {1: 24, 2: 20, 3: 15, 4: 12}.get(len(text), 10)
    return ('<text x="33" y="%d" font-family="DejaVu Sans, Arial, sans-serif" font-weight="bold" '
            'font-size="%d" text-anchor="middle" fill="#000">%s</text>' % (y, size, text))


def svg(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">\n'
            + body + '\n</svg>\n')


SPECIAL = {
    'dev/terminal.svg': '<rect x="5" y="10" width="54" height="44" rx="4" fill="none" stroke="#000" stroke-width="4"/>'
                        '<path d="M14 24 L24 32 L14 40" fill="none" stroke="#000" stroke-width="4"/>'
                        '<rect x="28" y="38" width="16" height="4"/>',
    'dev/windows.svg': '<rect x="8" y="8" width="22" height="22"/><rect x="34" y="8" width="22" height="22"/>'
                       '<rect x="8" y="34" width="22" height="22"/><rect x="34" y="34" width="22" height="22"/>',
    'dev/git.svg': '<path d="M32 3 L61 32 L32 61 L3 32 Z" fill="none" stroke="#000" stroke-width="4"/>'
                   '<circle cx="24" cy="24" r="5"/><circle cx="40" cy="40" r="5"/><circle cx="24" cy="44" r="5"/>'
                   '<path d="M24 24 V44 M24 24 L40 40" stroke="#000" stroke-width="4"/>',
    'web/database.svg': '<ellipse cx="32" cy="14" rx="22" ry="8" fill="none" stroke="#000" stroke-width="4"/>'
                        '<path d="M10 14 V50 A22 8 0 0 0 54 50 V14 M10 32 A22 8 0 0 0 54 32" fill="none" '
                        'stroke="#000" stroke-width="4"/>',
    'img/image.svg': '<rect x="5" y="10" width="54" height="44" rx="3" fill="none" stroke="#000" stroke-width="4"/>'
                     '<circle cx="20" cy="24" r="5"/><path d="M9 50 L26 32 L36 42 L44 34 L55 50 Z"/>',
    'music.svg': '<path d="M22 10 L54 4 V44 M22 10 V50" fill="none" stroke="#000" stroke-width="5"/>'
                 '<ellipse cx="15" cy="50" rx="9" ry="7"/><ellipse cx="47" cy="44" rx="9" ry="7"/>',
}

LABELS = {
    'dev/Arduino.svg': 'INO', 'dev/cpp.svg': 'C++', 'dev/c.svg': 'C', 'dev/cs.svg': 'C#',
    'dev/css3.svg': 'CSS', 'dev/Fortran.svg': 'F', 'dev/Go.svg': 'GO', 'dev/python.svg': 'PY',
    'dev/rails.svg': 'RLS', 'dev/ruby.svg': 'RB', 'dev/java-alt.svg': 'JAVA', 'dev/Vue.svg': 'V',
    'dev/YAML.svg': 'YML', 'office/adobe-acrobat.svg': 'PDF', 'office/Microsoft-Excel.svg': 'X',
    'office/Microsoft-PowerPoint.svg': 'P', 'office/Microsoft-Word.svg': 'W', 'web/css3.svg': '#',
    'web/javascript_1.svg': 'JS', 'web/html5.svg': '5', 'web/html.svg': '&lt;&gt;', 'web/less.svg': 'LS',
    'web/Lua.svg': 'LUA', 'web/PHP.svg': 'PHP',
}


def write(path, data):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


# ---- PNG pictures: shapes given as functions inside(x, y) on a 64 x 64 grid ----

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def circle(cx, cy, r, inner=0):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def doc_outline(x, y):
    if not (13 <= x < 53 and 4 <= y < 60):
        return False
    if x - 13 > 0 and y < 4 + (x - 40) and x >= 40:  # cut corner
        return abs(y - (4 + (x - 40))) < 3
    border = x < 17 or x >= 49 or y < 8 or y >= 56
    fold = (40 <= x < 43 and y < 17) or (40 <= x < 53 and 15 <= y < 18)
    return border or fold


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                c = not c
        return c
    return inside


PNG = {
    'file.png': doc_outline,
    'folder.png': union(polygon([(4, 14), (24, 14), (30, 20), (60, 20), (60, 54), (4, 54)])),
    'dev/h.png': union(doc_outline, rect(23, 26, 28, 50), rect(38, 26, 43, 50), rect(23, 36, 43, 40)),
    'file-zip.png': union(doc_outline, *[rect(29 + (i % 2) * 4, 8 + i * 4, 33 + (i % 2) * 4, 11 + i * 4)
                                         for i in range(8)], rect(27, 42, 39, 52)),
    '3d/pcb.png': union(rect(4, 8, 60, 12), rect(4, 52, 60, 56), rect(4, 8, 8, 56), rect(56, 8, 60, 56),
                        circle(20, 24, 5), circle(44, 40, 5), rect(20, 22, 44, 26), rect(42, 24, 46, 40)),
    '3d/sch.png': union(rect(4, 30, 20, 34), rect(44, 30, 60, 34),
                        polygon([(20, 18), (44, 32), (20, 46)]), rect(40, 18, 44, 46)),
    'dev/license.png': union(doc_outline, circle(33, 30, 9), polygon([(27, 36), (31, 52), (33, 46), (35, 52),
                                                                      (39, 36)])),
    'dev/cmake.png': union(polygon([(32, 4), (60, 58), (4, 58)])),
}

HUNK = {
    'iconPlus.png': union(rect(27, 8, 37, 56), rect(8, 27, 56, 37)),
    'iconMinus.png': rect(8, 27, 56, 37),
    'iconRemove.png': union(polygon([(8, 16), (16, 8), (56, 48), (48, 56)]),
                            polygon([(48, 8), (56, 16), (16, 56), (8, 48)])),
}


def png(inside, size=64):
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            # 2 x 2 samples for soft edges
            hits = sum(inside(x + dx, y + dy) for dx in (0.25, 0.75) for dy in (0.25, 0.75))
            raw += bytes((40, 40, 40, hits * 255 // 4))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    for name, body in SPECIAL.items():
        write(os.path.join(here, 'icons', name), svg(body).encode())
    for name, text in LABELS.items():
        write(os.path.join(here, 'icons', name), svg(DOC + label(text)).encode())
    for name, shape in PNG.items():
        write(os.path.join(here, 'icons', name), png(shape))
    for name, shape in HUNK.items():
        write(os.path.join(here, '..', 'hunkIcon', name), png(shape))
