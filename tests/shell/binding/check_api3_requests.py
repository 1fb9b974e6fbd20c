#!/usr/bin/env python3
"""Every API3 request text the shell writes is strict JSON for Python's json module (no raw
control characters in strings, no NaN or Infinity, no duplicate keys), with the envelope
members "method", "jsonrpc", ("id",) "params" in that order."""
import json
import subprocess
import sys


def no_constants(name):
    raise ValueError("non-JSON constant " + name)


def pairs(items):
    keys = [k for k, _ in items]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate keys %r" % keys)
    return items


def main():
    out = subprocess.run([sys.argv[1]], check=True, stdout=subprocess.PIPE).stdout
    lines = out.split(b"\n")
    assert lines[-1] == b"", "output does not end with a line feed"
    lines = lines[:-1]
    assert len(lines) > 100, "too few requests written"
    failures = 0
    for number, raw in enumerate(lines, 1):
        try:
            text = raw.decode("utf-8")
            members = json.loads(text, strict=True, object_pairs_hook=pairs, parse_constant=no_constants)
            keys = [k for k, _ in members]
            if keys not in (["method", "jsonrpc", "id", "params"], ["method", "jsonrpc", "params"]):
                raise ValueError("envelope members %r" % keys)
            envelope = dict(members)
            if envelope["jsonrpc"] != "2.0" or not isinstance(envelope["method"], str):
                raise ValueError("envelope values")
            if len(raw) > 1023:
                raise ValueError("request longer than 1023 bytes")
        except (ValueError, UnicodeDecodeError) as error:
            failures += 1
            print("line %d: %s\n  %r" % (number, error, raw))
    print("%d requests checked, %d failed" % (len(lines), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
