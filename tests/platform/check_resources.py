#!/usr/bin/env python3
"""tests/platform/check_resources.py: the resources that the platform layer reads from a
module file, against binutils' own reading of the same resources.

The ELF module's ".rsrc" section is extracted with objcopy, turned by windres into an
object and by the MinGW linker into a PE image, whose resource directory objdump lists.
A PE module is listed by objdump directly. Both listings must equal resdump's.
Usage: check_resources.py RESDUMP OBJCOPY WINDRES LD OBJDUMP MODULE [MODULE...]"""
import os
import re
import subprocess
import sys
import tempfile


def objdump_listing(objdump, pe):
    text = subprocess.run([objdump, "-p", pe], check=True, capture_output=True, text=True).stdout
    text = text[text.index("The .rsrc Resource Directory section"):]
    entries = []
    stack = {}
    for line in text.splitlines():
        m = re.match(r"^[0-9a-f]+( +)Entry: (?:name: \[[^\]]*\]: (\S+)|ID: 0x([0-9a-f]+)), Value", line)
        if m:
            depth = len(m.group(1))
            ident = m.group(2) if m.group(2) is not None else "#%d" % int(m.group(3), 16)
            stack[depth] = ident
            for d in list(stack):
                if d > depth:
                    del stack[d]
            continue
        m = re.match(r"^[0-9a-f]+ +Leaf: Addr: 0x[0-9a-f]+, Size: 0x([0-9a-f]+)", line)
        if m:
            t, n, lang = [stack[d] for d in sorted(stack)][:3]
            entries.append("%s %s %d %d" % (t, n, int(lang[1:]), int(m.group(1), 16)))
    return sorted(entries)


def resdump_listing(resdump, module):
    out = subprocess.run([resdump, module], check=True, capture_output=True, text=True).stdout
    return sorted(out.split("\n")[:-1])


def main():
    resdump, objcopy, windres, ld, objdump = sys.argv[1:6]
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for module in sys.argv[6:]:
            with open(module, "rb") as f:
                magic = f.read(4)
            pe = module
            if magic == b"\x7fELF":
                res = os.path.join(tmp, "module.res")
                obj = os.path.join(tmp, "module.o")
                pe = os.path.join(tmp, "module.dll")
                subprocess.run([objcopy, "--dump-section", ".rsrc=" + res, module, os.path.join(tmp, "copy")], check=True)
                subprocess.run([windres, "-J", "res", "-O", "coff", res, obj], check=True)
                subprocess.run([ld, "--dll", "-e", "0", "-o", pe, obj], check=True)
            expected = objdump_listing(objdump, pe)
            actual = resdump_listing(resdump, module)
            if not expected:
                print("%s: binutils found no resources" % module)
                failed += 1
            elif expected != actual:
                print("%s: differs\n  binutils: %s\n  platform: %s" % (module, expected, actual))
                failed += 1
            else:
                print("%s: %d resources agree" % (module, len(expected)))
    print("%d passed, %d failed" % (len(sys.argv) - 6 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
