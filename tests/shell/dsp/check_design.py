#!/usr/bin/python3
"""Checks the design functions against numpy and mpmath, independent implementations.

Usage: check_design.py DUMP_PROGRAM. Prints one line per failed comparison and a closing
'N passed, N failed' line; exits 1 when anything failed.
"""
import json
import subprocess
import sys

import mpmath
import numpy as np

mpmath.mp.dps = 30


def i0(x):
    return float(mpmath.besseli(0, x))


def main():
    lines = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout.splitlines()
    passed = failed = 0

    def check(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAILED:", what)

    def rel(a, b):
        return abs(a - b) / max(abs(b), 1e-300)

    for line in lines:
        r = json.loads(line)
        v = np.array(r["values"])
        kind = r["kind"]
        if kind == "i0":
            # Abramowitz and Stegun 9.8.1 and 9.8.2: about 2e-7 relative up to 20, a few 1e-7 beyond.
            tol = 2e-7 if abs(r["x"]) <= 20 else 6e-7
            check(rel(v[0], i0(r["x"])) < tol, f"I0({r['x']}) = {v[0]} against {i0(r['x'])}")
        elif kind == "kaiser":
            n, beta = r["length"], r["beta"]
            ref = np.kaiser(n, beta)[: (n + 1) // 2] if n > 1 else np.ones(1)
            err = np.max(np.abs(v - ref) / np.maximum(np.abs(ref), 1e-300))
            check(err < 4e-7, f"Kaiser window L={n} beta={beta}: relative error {err}")
        elif kind == "table20":
            i = np.arange(5000)
            u = 1.0 - i / 5000.0
            ref = np.array([i0(20.0 * np.sqrt(1.0 - x * x)) for x in u]) / i0(20.0)
            ref32 = ref.astype(np.float32).astype(np.float64)
            err = np.max(np.abs(v - ref32) / ref32)
            check(err < 6e-7, f"stored Kaiser table: relative error {err}")
        elif kind == "halfband":
            h, beta = r["h"], r["beta"]
            # Direct design: ideal half-band taps sin(pi n / 2) / (pi n) on numpy's Kaiser
            # window of 2h + 1 taps, scaled to unit gain at 0 Hz.
            n = np.arange(-h, h + 1)
            ideal = np.where(n == 0, 0.5, np.sin(np.pi * n / 2) / (np.pi * np.where(n == 0, 1, n)))
            taps = ideal * np.kaiser(2 * h + 1, beta)
            taps /= taps.sum()
            odd = [taps[h + d] for d in range(1, h + 1, 2)]
            ref = np.array([taps[h]] + odd)
            check(np.max(np.abs(v - ref)) < 1e-6, f"half-band h={h} beta={beta}: {v} against {ref}")
        elif kind == "butterworth":
            hp, order, f, fs = r["hp"], r["order"], r["f"], r["fs"]
            sections = v.reshape(-1, 5)
            freqs = np.concatenate([np.geomspace(10.0, fs / 2 * 0.999, 200), [f]])
            z = np.exp(-1j * 2 * np.pi * freqs / fs)
            h = np.ones_like(z)
            for b0, b1, b2, a1, a2 in sections:
                h *= (b0 + b1 * z + b2 * z * z) / (1 + a1 * z + a2 * z * z)
            ratio = np.tan(np.pi * freqs / fs) / np.tan(np.pi * f / fs)
            if hp:
                ratio = 1.0 / ratio
            ref = 1.0 / (1.0 + ratio ** (2 * order))
            err = np.max(np.abs(np.abs(h) ** 2 - ref))
            check(err < 1e-9, f"Butterworth hp={hp} N={order} f={f}: |H|^2 error {err}")
            # Poles inside the unit circle: the sections are stable.
            stable = all(max(abs(np.roots([1, a1, a2]))) < 1 for _, _, _, a1, a2 in sections)
            check(stable, f"Butterworth hp={hp} N={order} f={f}: unstable section")
        elif kind == "section":
            hp, f, fs = r["hp"], r["f"], r["fs"]
            b0, b1, b2, a1, a2, omega, ret = v
            # Low-pass to low-pass transformation of a quarter-rate prototype is the same
            # second-order Butterworth: |H|^2 = 1 / (1 + (tan(pi f'/fs) / tan(pi f/fs))^4).
            check(rel(omega, 2 * np.pi * min(0.49999999, f / fs)) < 1e-15, f"section omega f={f}")
            freqs = np.geomspace(10.0, fs / 2 * 0.999, 200)
            z = np.exp(-1j * 2 * np.pi * freqs / fs)
            h = (b0 + b1 * z + b2 * z * z) / (1 + a1 * z + a2 * z * z)
            ratio = np.tan(np.pi * freqs / fs) / np.tan(np.pi * f / fs)
            if hp:
                ratio = 1.0 / ratio
            ref = 1.0 / (1.0 + ratio ** 4)
            err = np.max(np.abs(np.abs(h) ** 2 - ref))
            check(err < 1e-9, f"section hp={hp} f={f}: |H|^2 error {err}")
            t = (np.tan(omega / 2) - 1) / (np.tan(omega / 2) + 1)
            check(abs(ret - 2 * t) < 1e-12, f"section hp={hp} f={f}: returned {ret}, 2t = {2 * t}")
        elif kind == "ellip":
            k = r["k"]
            K = float(mpmath.ellipk(k * k))
            check(rel(v[0], K) < 1e-9, f"K({k}) = {v[0]} against {K}")
            if k > 0:  # K'(0) is infinite
                # K' takes the complementary modulus, near 1 for a small k: four steps reach about 1e-9.
                Kp = float(mpmath.ellipk(1 - k * k))
                check(rel(v[1], Kp) < 1e-8, f"K'({k}) = {v[1]} against {Kp}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
