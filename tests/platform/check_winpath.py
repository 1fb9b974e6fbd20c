#!/usr/bin/env python3
# tests/platform/check_winpath.py: checks the Windows path grammar of the platform layer
# against Python's ntpath and pathlib.PureWindowsPath, an independent implementation.
#
# Usage: check_winpath.py <winpath_dump program>
# The grammar follows Boost.Filesystem (version 3) where it differs from Python; each
# such rule is applied below by name, so every other answer must match Python exactly.
import ntpath
import subprocess
import sys
from pathlib import PureWindowsPath

SEPS = "\\/"

CASES = [
    r"C:\a\b.txt", r"C:/a/./b/../c", r"C:\a", r"C:\a\b\c\d.e.f", r"c:\Program Files\x y\z",
    r"C:\a\b\\", r"C:\a\\\b", r"C:\\\a", r"C:\a\.", r"C:\a\..", r"C:\a\b\..\..\c",
    r"C:a", r"C:a\b", r"C:a\..\..\b", r"C:", r"C:\\",
    r"\dir", r"\dir\file.txt", r"dir\file", r"a\..", r"..\..\a", r"a\.\b", r".\a",
    r"\\server\share\x", r"\\server\share\x\y.z", r"//server/share/./x",
    r"\\server\share\..\other\x", r"\\server\share\a\..\..\b",
    r"C:\a\.profile", r"C:\a\b.", r"C:\a.b\c", r"C:\a\b.tar.gz", "C:\\Donn\u00e9es\\\u00e9t\u00e9.txt",
    r"C:\a b\c", r"C:/mixed\seps/x", r"D:\x\y\..\z\.\w",
]

APPENDS = [
    (r"C:\a", "b"), (r"C:\a\\", "b"), (r"C:\a", r"b\c"), (r"C:\a", r"..\x"), (r"\\srv\share", "x"),
]


# (start, target) pairs for the file manager's relative difference: ntpath.relpath.
RELATIVE = [
    (r"C:\a\b", r"C:\a\b\c\d"), (r"C:\a\b\c", r"C:\a\x\y"), (r"C:\a\b", r"C:\a\bc\d"),
    (r"C:\a\b\c", r"C:\a"), (r"C:\a", r"C:\b"), (r"C:\a b\c", r"C:\a b\d e\f"),
    (r"C:\x\y\z", r"C:\x\y\z\..\w"), (r"\\srv\share\a", r"\\srv\share\b\c"),
    ("C:\\a\\b\\", r"C:\a\c"), (r"C:\a\b", r"C:\a\b"),
]

# Paths for the POSIX text: "/" + the path with "/" separators and no ":".
POSIX = [r"C:\dir\file.txt", r"C:\a b\c", r"D:/x/./y", r"C:\a\..\b"]


def is_unc(p):
    return len(p) > 2 and p[0] in SEPS and p[1] in SEPS and p[2] not in SEPS + "?."


def main():
    dump = sys.argv[1]
    lines = (["split\t" + c for c in CASES] + ["append\t%s\t%s" % a for a in APPENDS] +
             ["reldiff\t%s\t%s" % r for r in RELATIVE] + ["posix\t" + p for p in POSIX])
    out = subprocess.run([dump], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         encoding="utf-8", check=True).stdout.split("\n")
    failures = []

    def check(what, case, ours, theirs):
        if ours != theirs:
            failures.append("%s of %r: ours %r, Python %r" % (what, case, ours, theirs))

    for i, case in enumerate(CASES):
        root_name, root_dir, relative, filename, stem, ext, parent, normal = out[i].split("\t")
        drive, rest = ntpath.splitdrive(case)
        pure = PureWindowsPath(case)

        # Root name: Python counts the share into the drive of a network path.
        if is_unc(case):
            share = relative.split("\\")[0].split("/")[0]
            check("drive", case, (root_name + "\\" + share).replace("/", "\\"), drive.replace("/", "\\"))
        else:
            check("root name", case, root_name, drive)
        check("root directory", case, root_dir == "1", bool(pure.root) or bool(rest[:1] and rest[0] in SEPS))

        # Normal form. Rules of version 3: a trailing separator or "." leaves a last
        # element "."; an empty path stays empty.
        theirs = ntpath.normpath(case) if case else ""
        mine = normal
        ends_with_dot = case.rstrip(SEPS) != case or case.endswith(("\\.", "/."))
        if ends_with_dot and mine.endswith("\\.") and len(mine) > len(root_name) + 2:
            mine = mine[:-2]
        check("normal form", case, mine, theirs)

        # A path that is only a root: version 3 names the root itself as its filename
        # and stem, and the root name as the parent of the root directory.
        if relative == "":
            continue

        # Parent: ntpath.dirname, except that it keeps a separator after a network share
        # and every redundant separator after a root directory.
        theirs = ntpath.dirname(case)
        if is_unc(case) and theirs.rstrip(SEPS) != theirs and len(theirs.rstrip(SEPS)) == len(drive):
            theirs = theirs.rstrip(SEPS)
        if theirs.rstrip(SEPS) == drive and len(theirs) > len(drive) + 1:
            theirs = drive + theirs[len(drive)]
        check("parent", case, parent, theirs)

        # Filename, stem and extension. Version 3: a trailing separator names ".", and a
        # leading dot starts the extension (".profile" is all extension).
        base = ntpath.basename(case)
        if base == "" and case.rstrip(SEPS) != case and relative:
            base = "."
        check("filename", case, filename, base)
        root, theirs_ext = ntpath.splitext(base)
        if base.startswith(".") and base not in (".", "..") and "." not in base[1:]:
            root, theirs_ext = "", base
        if base in (".", ".."):
            root, theirs_ext = base, ""
        check("extension", case, ext, theirs_ext)
        check("stem", case, stem, root)

    # Appending a relative part: ntpath.join.
    for j, (base, part) in enumerate(APPENDS):
        check("append", (base, part), out[len(CASES) + j], ntpath.join(base, part))

    # The file manager's relative difference: ntpath.relpath(target, start), except
    # that a path to itself gives "" rather than ".".
    at = len(CASES) + len(APPENDS)
    for j, (start, target) in enumerate(RELATIVE):
        code, text = out[at + j].split("\t")
        theirs = ntpath.relpath(target, start)
        check("relative difference", (start, target), (code, text), ("0", "" if theirs == "." else theirs))

    # The POSIX text: "/" + the normal form in forward slashes, without ":".
    at += len(RELATIVE)
    for j, path in enumerate(POSIX):
        code, text = out[at + j].split("\t")
        theirs = "/" + PureWindowsPath(ntpath.normpath(path)).as_posix().replace(":", "")
        check("POSIX text", path, (code, text), ("0", theirs))

    for f in failures:
        print(f)
    print("%d paths, %d appends, %d relative paths, %d POSIX texts checked against ntpath: %d differences"
          % (len(CASES), len(APPENDS), len(RELATIVE), len(POSIX), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
