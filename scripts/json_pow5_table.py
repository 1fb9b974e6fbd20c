#!/usr/bin/env python3
"""Writes shell/library/json/json_pow5_table.h: the powers of five from 5^-342 to 5^308 as
128-bit significands, which the JSON tree's decimal-to-double conversion multiplies by.

For q >= 0 the entry is 5^q shifted so that its top bit is bit 127, the bits below cut
off. For q < 0 it is 2^b / 5^-q for the b that puts its top bit at bit 127, plus one (the
entry is then never below the true value). Run it from the source tree's root:
    python3 scripts/json_pow5_table.py > shell/library/json/json_pow5_table.h
"""

SMALLEST = -342
LARGEST = 308


def entry(q):
    if q >= 0:
        v = 5 ** q
        while v < (1 << 127):
            v *= 2
        while v >= (1 << 128):
            v //= 2
        return v
    p = 5 ** -q
    z = p.bit_length()  # 2^z > p: the smallest such z
    if (1 << (z - 1)) == p:
        z -= 1
    b = z + 127 if q >= -27 else 2 * z + 2 * 64
    v = (1 << b) // p + 1
    while v >= (1 << 128):
        v //= 2
    return v


def main():
    out = []
    out.append("// shell/library/json/json_pow5_table.h: 128-bit significands of the powers of five from 5^-342 to 5^308.")
    out.append("// Written by scripts/json_pow5_table.py; do not edit by hand.")
    out.append("#pragma once")
    out.append("#include <cstdint>")
    out.append("")
    out.append('#include "foundation/KVBuild.h"')
    out.append("")
    out.append("KV_BEGIN_NAMESPACE")
    out.append("namespace jsonland {")
    out.append("namespace detail {")
    out.append("")
    out.append(f"inline constexpr int pow5_smallest = {SMALLEST};")
    out.append(f"inline constexpr int pow5_largest = {LARGEST};")
    out.append("")
    out.append("/// pow5_128: for q from pow5_smallest to pow5_largest, the high and the low 64 bits of")
    out.append("/// the normalised significand of 5^q, at [2 * (q - pow5_smallest)] and the next index.")
    out.append(f"alignas(64) inline constexpr uint64_t pow5_128[{2 * (LARGEST - SMALLEST + 1)}] = {{")
    for q in range(SMALLEST, LARGEST + 1):
        v = entry(q)
        out.append(f"    0x{v >> 64:016x}u, 0x{v & ((1 << 64) - 1):016x}u,  // 5^{q}")
    out.append("};")
    out.append("")
    out.append("}  // namespace detail")
    out.append("}  // namespace jsonland")
    out.append("KV_END_NAMESPACE")
    print("\n".join(out))


if __name__ == "__main__":
    main()
