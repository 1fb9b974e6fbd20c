#!/usr/bin/env python3
"""The example host's run with --snapshot: the shell in floating-window mode shows the
instance's "Primary" view in a window of its own (headless here) and the host saves its
pixels as PNG. The PNG is read back with a decoder of its own (zlib and the PNG filters,
independent of the libpng that wrote it) and compared with the reference under
references/ with a tolerance. Without --snapshot the same run keeps the host's windows.
Usage: check_example_host_snapshot.py <kpapi-host>"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCES = os.path.join(HERE, "references")


def read_png(path):
    """(width, height, rows of RGBA bytes) of an 8-bit RGBA or RGB, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, head = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"{path}: bad CRC in {kind!r}")
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = head
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}")
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        kind, line = raw[base], bytearray(raw[base + 1:base + 1 + stride])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        if bpp == 3:
            line = bytearray(b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        rows.append(bytes(line))
    return width, height, rows


def compare(actual, reference):
    """'' when the images match within the tolerance, else what differs: the same size, a
    mean channel difference below 2 and at most 0.5 % of the pixels off by more than 24."""
    (aw, ah, arows), (rw, rh, rrows) = actual, reference
    if (aw, ah) != (rw, rh):
        return f"size {aw} x {ah}, the reference is {rw} x {rh}"
    total, off = 0, 0
    for a, r in zip(arows, rrows):
        for x in range(0, len(a), 4):
            d = [abs(a[x + i] - r[x + i]) for i in range(4)]
            total += sum(d)
            off += max(d) > 24
    mean = total / (aw * ah * 4)
    if mean >= 2 or off > aw * ah * 0.005:
        return f"mean channel difference {mean:.2f}, {off} pixels off"
    return ""


def main():
    host = sys.argv[1]
    failures = []
    # The decoder and the comparison themselves: the reference against itself, and against
    # a copy with a block of changed pixels.
    ref = read_png(os.path.join(REFERENCES, "Api3Demo-Primary.png"))
    if compare(ref, ref):
        failures.append("the reference does not match itself")
    w, h, rows = ref
    changed = [bytearray(r) for r in rows]
    for y in range(h // 4):
        for x in range(0, w * 4 // 4, 4):
            changed[y][x:x + 3] = bytes(255 - v for v in changed[y][x:x + 3])
    if not compare(ref, (w, h, [bytes(r) for r in changed])):
        failures.append("a changed block passes the comparison")

    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "root")
        env = dict(os.environ, KORVEL_SYSTEM_ROOT=root)
        env.pop("DISPLAY", None)  # headless: the shell's window stays in the process

        def run(name, *extra, log=None):
            e = dict(env, KORVEL_EXAMPLE_CALL_LOG=log) if log else env
            return subprocess.run([host, "run", name, *extra], env=e, capture_output=True, text=True, timeout=300)

        # Api3Demo: the floating Primary view is drawn and saved; it matches the reference.
        png = os.path.join(tmp, "Api3Demo.png")
        log = os.path.join(tmp, "Api3Demo.log")
        p = run("Api3Demo", "--snapshot", png, log=log)
        out = p.stdout

        def expect(cond, what):
            if not cond:
                failures.append(f"{what}\n--- output ---\n{out}\n--- errors ---\n{p.stderr}")
        expect(p.returncode == 0, f"Api3Demo --snapshot: exit code {p.returncode}")
        expect('Primary view in the shell\'s window "Api3Demo": 300 x 120' in out, "Api3Demo: the window line")
        # In floating-window mode the shell idles the view itself: the host's idles never
        # report a new view size (-3520), and the host is asked where the view goes (86).
        expect(re.search(r"^  DoIdle\s+-> -3520$", out, re.M) is None, "Api3Demo: no -3520 in floating mode")
        expect("host callback 86 -> 0" in out, "Api3Demo: callback 86")
        expect(re.search(r"^  (ActivateWindow \(the shell's own window\)|DeactivateWindow)\s+-> 0$", out, re.M)
               is not None, "Api3Demo: window activation")
        if os.path.exists(png):
            why = compare(read_png(png), ref)
            expect(not why, f"Api3Demo: the snapshot differs from the reference: {why}")
        else:
            expect(False, "Api3Demo: no snapshot written")
        with open(log) as f:
            lines = f.read().splitlines()
        for pattern in (r'Api3Demo KP_ActivateWindowForGui "Primary" view=set -> 0',
                        r'Api3Demo API3 GetDrawInstructions \{"gui_name":"Primary"\} -> 0'):
            expect(any(re.fullmatch(pattern, l) for l in lines),
                   f"Api3Demo: the call log has no line {pattern!r}:\n" + "\n".join(lines))

        # NativeDemo has no API3 view rectangle: the shell makes no view, nothing is drawn,
        # no file is written and the run says so.
        png = os.path.join(tmp, "NativeDemo.png")
        p = run("NativeDemo", "--snapshot", png)
        out = p.stdout
        expect(p.returncode == 1, f"NativeDemo --snapshot: exit code {p.returncode}")
        expect('Primary view in the shell\'s window "NativeDemo": nothing drawn' in out, "NativeDemo: the message")
        expect(not os.path.exists(png), "NativeDemo: a snapshot was written")
        expect(re.search(r"^  DeleteInstance\s+-> 0$", out, re.M) is not None, "NativeDemo: the instance deleted")

        # A file that cannot be written fails the run, with the instance still deleted.
        p = run("Api3Demo", "--snapshot", os.path.join(tmp, "no-such-folder", "x.png"))
        out = p.stdout
        expect(p.returncode == 1 and "cannot write" in p.stderr, f"unwritable file: exit code {p.returncode}")
        expect(re.search(r"^  DeleteInstance\s+-> 0$", out, re.M) is not None, "unwritable file: the instance deleted")

        # --snapshot needs a file name.
        p = run("Api3Demo", "--snapshot")
        out = p.stdout
        expect(p.returncode == 2 and "usage:" in p.stderr, f"--snapshot without a file: exit code {p.returncode}")
    if failures:
        print("\n\n".join(failures))
        return 1
    print("the Primary view of Api3Demo saved and matched; NativeDemo has none")
    return 0


if __name__ == "__main__":
    sys.exit(main())
