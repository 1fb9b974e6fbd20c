#!/usr/bin/python3
"""Golden graphic streams, encoded from the format's tables with Python's struct module.

Writes one file <name>.gs per case into the folder given as the only argument. The graphic
stream tests compare the writers' output with these bytes and walk them into a recording
engine. Addresses of data blocks by pointer are written as 0 (the tests blank them in the
writers' output before comparing). Also used to seed the fuzz target of the walk.
"""
import math
import os
import struct
import sys


def fourcc(text):
    """A code that reads as the text from its most significant byte (vertex modes, alignment)."""
    return struct.unpack('>I', text.encode('latin-1'))[0]


def instream(text):
    """A code whose bytes read as the text in stream order (element types and tags)."""
    return struct.unpack('<I', text.encode('latin-1'))[0]


BSTM, ESTM = 0x4D545342, 0x4D545345
BFRM, EFRM = 0x4D524642, 0x4D524645
FTOR = 0x524F5446
EPNG, MPNG = 0x474E5065, 0x474E506D
DPNG, CPNG, SPNG = 0x474E5064, 0x474E5063, 0x474E5073
DTXT, OVAL = 0x54585464, 0x4F76616C
DVIN, CVIN = 0x4E495664, 0x4E495663
CRIN, CRIM = 0x4E495263, 0x4D495263
FONT, CDSO, IGNORE = 0x666F6E74, 0x6F736463, 0x69676E6F
DATA_HERE, DATA_PTR = 0x3E3E3E0D, 0x2A2A2A2A

ELEMENT = {  # element type -> (struct code, size)
    instream('char'): ('s', 1), instream('flot'): ('f', 4), instream('8int'): ('b', 1),
    instream('8uin'): ('B', 1), instream('16in'): ('h', 2), instream('32in'): ('i', 4),
    instream('tcer'): ('iiii', 16),
}
CHAR, FLOAT, INT8, UINT8 = instream('char'), instream('flot'), instream('8int'), instream('8uin')
INT16, INT32, RECT = instream('16in'), instream('32in'), instream('tcer')
TEXT, PNT2, PNT3 = instream('text'), instream('pnt2'), instream('pnt3')
ABGR, RPLC, RSID = instream('abgr'), instream('rplc'), instream('rsid')
REMARK, META = instream('#REM'), instream('META')
POLYGON, LINE_STRIP, POINTS = fourcc('poly'), fourcc('strp'), fourcc('pnts')
LEFT, HCENTER, RIGHT = fourcc('hlft'), fourcc('hctr'), fourcc('hrit')
TOP, VCENTER, BOTTOM = fourcc('vtop'), fourcc('vctr'), fourcc('vbtm')
NO_ANTIALIAS, COLORS_IN_DATA, XOR = 1, 2, 4
BLACK = 0xFF000000


def rec(code, fmt, *fields):
    body = struct.pack('<' + fmt, *fields)
    return struct.pack('<Ii', code, 8 + len(body)) + body


def begin_stream(x, y, w, h, name):
    raw = name if isinstance(name, bytes) else name.encode()
    return struct.pack('<IiQiiii16s64s', BSTM, 112, 0, x, y, w, h, b'', raw)


def end(code):
    return struct.pack('<Ii', code, 8)


def begin_frame(x, y, w, h):
    return rec(BFRM, 'Qiiii', 0, x, y, w, h)


def frame_from_rect(top, left, bottom, right):
    return begin_frame(left, top, right - left, bottom - top)


def inline(tag, etype, values):
    code, size = ELEMENT.get(etype, ('', 0))
    if etype == CHAR:
        data, count = values, len(values)
    elif size == 0:
        data, count = b'', len(values)
    else:
        count = len(values)
        flat = [v for item in values for v in (item if isinstance(item, tuple) else (item,))]
        data = struct.pack('<' + code * count, *flat)
    padded = data + b'\0' * (-len(data) % 4)
    return struct.pack('<IiIIiQ', DATA_HERE, 28 + len(padded), etype, tag, count, 0) + padded


def pointer(tag, etype, count):
    return struct.pack('<IiIIiQ', DATA_PTR, 28, etype, tag, count, 0)


def image(ident, x=0, y=0, w=0, h=0, vis=(0, 0, 0, 0), flags=0, length=56):
    full = rec(EPNG, 'iiiiiiiiiiiI', ident, x, y, w, h, *vis, -1, -1, flags)
    return struct.pack('<Ii', EPNG, length) + full[8:length]


def vis_of(top, left, bottom, right):
    return (left, top, right - left, bottom - top)


def vertices(code, mode, width, stipple, flags, color, offset=0, scales=(1.0, 1.0, 1.0)):
    return rec(code, 'IfHHIIii3f', mode, width, stipple, 0, flags, color, 0, offset, *scales)


def font(name, size, color, style):
    return rec(FONT, '32siIi', name.encode()[:31], size, color, style)


def text_record(key, horizontal, vertical):
    return rec(DTXT, 'QII', key, horizontal, vertical)


def radial(color, degrees, top, left, bottom, right, width, antialias, stipple):
    r = (right - left) / 2.0
    a = math.radians(degrees)
    cx, cy = left + r, top + r
    pts = [int(cx), int(cy), int(cx + r * math.sin(a)), int(cy - r * math.cos(a))]  # int() truncates
    return inline(PNT2, INT16, pts) + vertices(DVIN, LINE_STRIP, width, stipple, 0 if antialias else NO_ANTIALIAS, color)


def corners(top, left, bottom, right, closed=False):
    pts = [left, top, right, top, right, bottom, left, bottom]
    return pts + [left, top] if closed else pts


CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


@case
def begin_end():
    return b''


@case
def frame_image():
    return frame_from_rect(0, 100, 50, 300) + image(5, 10, 20) + end(EFRM)


@case
def images():
    return (image(3, flags=1) + image(4, 2, 1, 40, 30) +
            image(6, 0, 0, 100, 100, vis=vis_of(10, 20, 30, 40), flags=1) +
            image(7, 5, 6, vis=vis_of(1, 2, 3, 4)))


@case
def images_by_name():
    def name(text):
        return inline(TEXT, CHAR, text.encode())
    return (name('a.png') + image(-100) +
            name('knob/b.png') + image(-100, 3, 4) +
            name('c.webp') + image(-100, 0, 0, 20, 10) +
            name('d.png') + image(-100, 1, 1, vis=vis_of(0, 0, 5, 5)) +
            name('e.png') + image(-100, 0, 0, 8, 8, vis=vis_of(1, 1, 4, 4)))


@case
def images_through_rects():
    return (image(9, 3, 4) + image(9, 3, 4, vis=vis_of(0, 0, 10, 10)) +
            inline(RPLC, RECT, [vis_of(0, 0, 10, 10), vis_of(20, 30, 40, 60)]) +
            rec(MPNG, 'iiiiiiiI', 9, 3, 4, 0, 0, -1, -1, 1))


@case
def legacy_images():
    return (rec(DPNG, 'iiiii', 11, 1, 2, 3, 4) + rec(CPNG, 'iiiii', 12, 5, 6, 7, 8) +
            rec(SPNG, 'iiiii', 13, 9, 10, 11, 12) + image(14, 1, 2, flags=0, length=52) +
            struct.pack('<Ii', MPNG, 36) + rec(MPNG, 'iiiiiiiI', 15, 1, 2, 3, 4, 200, 100, 0)[8:36])


@case
def rotate_and_callback():
    return rec(FTOR, 'iii', -30, 15, 25) + rec(CDSO, 'QQ', 0x0102030405060708, 0xA0B0C0D0E0F00010)


@case
def text():
    return (font('Arial', 14, 0xFF0000FF, 1) + inline(TEXT, CHAR, b'Gain') +
            text_record(0x1122334455667788, HCENTER, VCENTER) + text_record(0x99, RIGHT, BOTTOM) +
            font('A font name that is longer than thirty-one characters', 9, BLACK, 2) +
            inline(TEXT, CHAR, b'') + text_record(7, LEFT, TOP))


@case
def oval():
    return rec(OVAL, 'ffffiiiiII', 360.0, 0.0, 1.5, 0.0, 1, 2, 30, 40, 32, 0xFF00FF00)


@case
def shapes():
    return (inline(PNT2, INT16, corners(1, 2, 11, 22)) + vertices(DVIN, POLYGON, 1.0, 0xFFFF, NO_ANTIALIAS, 0xFF112233) +
            inline(PNT2, FLOAT, corners(0.5, 1.5, 10.25, 20.75)) + vertices(DVIN, POLYGON, 1.0, 0xFFFF, 0, 0x80FFFFFF) +
            inline(PNT2, INT16, corners(0, 0, 5, 5, True)) + vertices(DVIN, LINE_STRIP, 2.0, 0xF0F0, NO_ANTIALIAS, BLACK) +
            inline(PNT2, FLOAT, corners(0.5, 0.5, 4.5, 4.5, True)) + vertices(DVIN, LINE_STRIP, 1.5, 0xFFFF, 0, BLACK) +
            inline(PNT2, INT16, corners(3, 4, 13, 14)) +
            vertices(DVIN, POLYGON, 1.0, 0xFFFF, NO_ANTIALIAS | XOR, 0xFFFFFFFF))


@case
def lines():
    return (radial(BLACK, 0, 0, 0, 20, 20, 1.0, True, 0xFFFF) +
            radial(BLACK, 45, 0, 0, 20, 20, 1.0, False, 0xFFFF) +
            radial(0xFF0000FF, 225, 0, 0, 20, 20, 2.0, True, 0x0F0F) +
            radial(BLACK, 45, -20, -20, 0, 0, 1.0, True, 0xFFFF) +
            inline(PNT2, INT16, [1, 2, 30, 40]) + vertices(DVIN, LINE_STRIP, 2.5, 0x00FF, NO_ANTIALIAS, 0xFF0000FF))


@case
def clips():
    return (rec(CRIN, 'iiii', 6, 5, 40, 20) +
            inline(RPLC, RECT, [(15, 8, 40, 20), (-5, -2, 5, 5)]) + end(CRIM) +
            inline(PNT2, INT16, [0, 0, 10, 0, 10, 10]) + vertices(CVIN, POLYGON, 1.0, 0xFFFF, 0, 0))


@case
def data_blocks():
    head = struct.pack('<IiIIiQ', DATA_HERE, 32, CHAR, META, 3, 0)
    return (inline(REMARK, CHAR, b'note') + inline(META, CHAR, b'v=1') +
            inline(ABGR, UINT8, [1, 2, 3, 4, 5, 6, 7, 8]) + inline(PNT2, FLOAT, [0.5, 1.5]) +
            inline(RSID, INT32, [-7]) + inline(PNT3, INT8, [-1, 2, -3]) +
            inline(TEXT, 0x12345678, [0, 0, 0]) + inline(TEXT, CHAR, b'hello') +
            head + b'xyz' + b'_' +
            end(IGNORE) + struct.pack('<IiI', 0x12345678, 12, 0) +
            vertices(DVIN, POINTS, 3.0, 0xFFFF, COLORS_IN_DATA, 0) +
            pointer(PNT2, INT16, 4) + pointer(TEXT, CHAR, 8) +
            vertices(DVIN, fourcc('pnsq'), 1.0, 0xFFFF, 0, 0))


@case
def nested():
    return (frame_from_rect(0, 20, 100, 120) + font('Verdana', 10, BLACK, 0) + inline(TEXT, CHAR, b'outer') +
            begin_stream(10, 5, 50, 50, 'inner') + text_record(1, LEFT, TOP) +
            begin_stream(1, 1, 2, 2, b'N' * 64) + end(ESTM) + end(ESTM) +
            text_record(2, LEFT, TOP) + end(EFRM) + text_record(3, LEFT, TOP))


def stream(body):
    return begin_stream(0, 0, 400, 300, 'golden') + body + end(ESTM)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, fn in CASES.items():
        with open(os.path.join(out, name + '.gs'), 'wb') as f:
            f.write(stream(fn()))


if __name__ == '__main__':
    main()
