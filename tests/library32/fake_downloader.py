#!/usr/bin/env python3
"""A stand-in downloader that records how it was started. With the output file OUT
(the argument after "-o"), it writes its arguments, one per line as [argument], to
OUT.args, then follows OUT.fake when it exists: lines "status N" (printed instead of
200), "sleep S" (seconds to wait first) and "exit N" (its exit code, 0 by default)."""
import os
import sys
import time

args = sys.argv[1:]
out = args[args.index("-o") + 1] if "-o" in args[:-1] else None
settings = {"status": "200", "sleep": "0", "exit": "0"}
if out:
    with open(out + ".args", "w") as f:
        f.write("".join("[%s]\n" % a for a in args))
    if os.path.exists(out + ".fake"):
        with open(out + ".fake") as f:
            for line in f:
                key, _, value = line.strip().partition(" ")
                settings[key] = value
time.sleep(float(settings["sleep"]))
sys.stdout.write(settings["status"])
sys.stdout.flush()
sys.exit(int(settings["exit"]))
