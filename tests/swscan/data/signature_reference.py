#!/usr/bin/env python3
"""Second, separate implementation of the content signature, written from the
algorithm's description, used to check the C++ one and to derive its golden
vectors. Usage: signature_reference.py selftest | hash HEXFILE..."""
import sys

M = 0xFFFFFFFF
SEED_A, SEED_B = 0x746D7367, 0x68736831
AND1, OR1, AND2, OR2 = 0xBFBFBFDF, 0x08010401, 0x7EFFEFF7, 0x20080081
COUNTDOWN_START = 0x7A3C91E5


def fold_a(p):
    hi, lo = p >> 32, p & M
    x = hi + lo
    return ((x & M) + (x >> 32)) & M


def fold_b(p):
    hi, lo = p >> 32, p & M
    x = ((2 * hi) & M) + lo
    return ((x & M) + 2 * (x >> 32)) & M


def normalise(w1, w2):
    flag = 0
    out = []
    for w in (w1, w2):
        for byte in (3, 2, 1):
            v = (w >> (8 * byte)) & 0xFF
            flag = (flag * 2) & 0xFF
            if v == 0:
                flag = (flag + 1) & 0xFF
                v = flag
            elif v == 0xFF:
                flag = (flag + 1) & 0xFF
                v = 0xFF - flag
            w = (w & ~(0xFF << (8 * byte)) & M) | (v << (8 * byte))
        out.append(w)
    return out[0], out[1], flag


def table():
    a, b, flag = normalise(SEED_A, SEED_B)
    c = flag + 1
    p1 = fold_a(a * a)
    p2 = fold_b(b * b)
    p3 = fold_a(a * b)
    p4 = fold_b(p1 * (c | 0x10001))
    p5 = fold_a(p2 * p3)
    p6 = fold_b(p4 * p5)
    p7 = fold_a(p6 * p6)
    p8 = fold_b(p7 * a)
    t = [p1 ^ p5, p2 ^ p6, p3 ^ p7, p4 ^ p8, p6, p7 ^ p8]
    for i in (0, 2, 4):
        t[i], t[i + 1], _ = normalise(t[i], t[i + 1])
    return t


T = table()


class Hash:
    def __init__(self):
        self.s0, self.s1, self.s2 = T[0], T[1], T[2]
        self.result = 0

    def add(self, w):
        self.s2 = ((self.s2 << 1) | (self.s2 >> 31)) & M
        t = T[3] ^ self.s2
        a, b = self.s1 ^ w, self.s0 ^ w
        m1 = (((a + t) & M) & AND1) | OR1
        m2 = (((b + t) & M) & AND2) | OR2
        self.s0 = fold_a(b * m1)
        self.s1 = fold_b(a * m2)

    def compute(self, data):
        pos, remaining = 0, len(data)
        while True:
            block = data[pos:pos + min(1024, remaining)]
            padded = block + bytes(1024 - len(block))
            for off in range(0, len(block), 4):
                self.add(int.from_bytes(padded[off:off + 4], "little"))
            self.add(T[4])
            self.add(T[5])
            self.result = self.s0 ^ self.s1
            self.add(self.result)
            if remaining > 1024:
                remaining -= 1024
                pos += 1024
            else:
                remaining = 0
            if remaining == 0:
                return self.result


def check16(data):
    p = q = 0
    ror = lambda v: ((v >> 1) | (v << 15)) & 0xFFFF
    for i in range(0, len(data), 4):
        w0 = int.from_bytes(data[i:i + 2], "little")
        w1 = int.from_bytes(data[i + 2:i + 4], "little")
        p, q = ror(q ^ w1), ror(p ^ w0)
    return (q << 16) | p


def selftest():
    up = b"".join((i & M).to_bytes(4, "little") for i in range(2000))
    down = b"".join(((COUNTDOWN_START - 17 * i) & M).to_bytes(4, "little") for i in range(2000))
    return [Hash().compute(up), check16(up), Hash().compute(down), check16(down)]


if __name__ == "__main__":
    if sys.argv[1] == "selftest":
        print(" ".join("%08x" % v for v in selftest()))
    elif sys.argv[1] == "table":
        print(" ".join("%08x" % v for v in T))
    else:
        for path in sys.argv[2:]:
            with open(path, "rb") as f:
                print("%08x" % Hash().compute(f.read()))
