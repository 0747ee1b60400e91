#!/usr/bin/python3
"""An independent reference for the analyses' random numbers, written from
their rules alone (it shares no code with the program):

  the combined congruential generator, the polar normal deviate, the
  Abramowitz and Stegun normal cdf and inverse, the Latin hypercube draws,
  and the elevation-error map by single-precision Jacobi relaxation.

  uncert_reference.py map SEED ROWS COLS RMSE Q
      prints "sweeps N", then the map row by row, one value a line (%.9e)
  uncert_reference.py lhs SEED N MEAN SD
      prints one line per iteration: "stratum value" (value as %.12e) of one
      normal multiplier truncated at zero
"""
import math
import struct
import sys


class Stream:
    M1, A1, Q1, R1 = 2147483563, 40014, 53668, 12211
    M2, A2, Q2, R2 = 2147483399, 40692, 52774, 3791

    def __init__(self, seed):
        self.s1, self.s2 = seed, 100

    @staticmethod
    def _step(s, a, m, q, r):
        k = int(s / q)  # truncation toward zero, as 32-bit division does
        s = a * (s - k * q) - k * r
        return s + m if s < 0 else s

    def uniform(self):
        self.s1 = self._step(self.s1, self.A1, self.M1, self.Q1, self.R1)
        self.s2 = self._step(self.s2, self.A2, self.M2, self.Q2, self.R2)
        z = self.s1 - self.s2
        if z < 1:
            z += self.M1 - 1
        return z * 4.656613e-10

    def normal(self, mean, sd):
        while True:
            a = 2 * self.uniform() - 1
            b = 2 * self.uniform() - 1
            r = a * a + b * b
            if r < 1:
                break
        picked = b if self.uniform() < 0.5 else a
        return mean + picked * math.sqrt(-2 * math.log(r) / r) * sd


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def cdf_normal(y, mean, dev):
    z = (y - mean) / dev
    t = 1 / (1 + 0.2316419 * abs(z))
    zz = math.exp(-z * z / 2) / 2.5066282746
    p = 1 - zz * t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))))
    return p if z > 0 else 1 - p


def icdf_normal(prob, mean, dev):
    q = prob if prob <= 0.5 else 1 - prob
    t = math.sqrt(-2 * math.log(q))
    x = t - (2.515517 + t * (0.802853 + t * 0.010328)) / (1 + t * (1.432788 + t * (0.189269 + t * 0.001308)))
    return mean - x * dev if prob <= 0.5 else mean + x * dev


def error_map(seed, rows, cols, rmse, q):
    rng = Stream(seed)
    e = [f32(rng.normal(0, rmse)) for _ in range(rows * cols)]
    prev = [f32(0.2 * v) for v in e]
    tol = rmse / 100
    sweeps = 0
    while True:
        sweeps += 1
        new = [0.0] * (rows * cols)
        change = -9999.0
        for i in range(rows):
            for k in range(cols):
                def z(r, c):
                    return prev[r * cols + c] if 0 <= r < rows and 0 <= c < cols else 0.0
                s = z(i - 1, k) + z(i + 1, k) + z(i, k - 1) + z(i, k + 1)
                v = f32(q * s + 0.2 * e[i * cols + k])
                new[i * cols + k] = v
                change = max(change, f32(abs(v - prev[i * cols + k])))
        prev = new
        if tol > change:
            break
    total = [f32(e[i] + prev[i]) for i in range(rows * cols)]
    ss = sum(v * v for v in total)
    scale = rmse / math.sqrt(ss / (rows * cols - 1))
    return sweeps, [f32(v * scale) for v in total]


def lhs_normal(seed, n, mean, sd):
    rng = Stream(seed)
    keys = [rng.uniform() for _ in range(n)]
    c = cdf_normal(0, mean, sd)
    w = (1 - c) / n
    out = [None] * n
    for interval in range(1, n + 1):
        best, pick = 99.0, -1
        for j, key in enumerate(keys):
            if key <= best:
                best, pick = key, j
        keys[pick] = 99.0
        out[pick] = (interval, max(0.0, icdf_normal(c + w * interval - w * rng.uniform(), mean, sd)))
    return out


def main(argv):
    if argv[1] == 'map':
        seed, rows, cols = int(argv[2]), int(argv[3]), int(argv[4])
        sweeps, values = error_map(seed, rows, cols, float(argv[5]), float(argv[6]))
        print('sweeps', sweeps)
        for v in values:
            print('%.9e' % v)
    elif argv[1] == 'lhs':
        for stratum, value in lhs_normal(int(argv[2]), int(argv[3]), float(argv[4]), float(argv[5])):
            print(stratum, '%.12e' % value)
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
