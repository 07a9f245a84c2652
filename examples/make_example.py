#!/usr/bin/env python3
"""Generate the bundled example input of Zelvar (examples/example.tsv).

Seed: 20240517, used through random.Random(SEED); only Random.random() is
called, so the output depends on nothing but this script and the seed.

    python3 examples/make_example.py --output examples/example.tsv

reproduces the example byte for byte (without --output the data go to
standard output).

The data mimic reduced-representation bisulfite sequencing of two sequences
(chr1, chr2) with three samples in group 1 and three in group 2:

  * sites come in clusters, a few to a few dozen bases apart (never closer
    than 2 bases); clusters are separated by a few hundred to a few thousand
    bases, and now and then by more than 5000 bases, so the input splits into
    many blocks under the default separation distance;
  * read depths of 5 to 60 per sample and site, with a depth factor per
    sample;
  * a background shared by both groups: mostly highly methylated clusters,
    some low-methylated island-like clusters;
  * eight planted differentially methylated stretches (PLANTED below), up
    (group 1 more methylated) and down (group 1 less methylated), with level
    differences of 0.5 to 0.7;
  * three sites where one sample has no coverage (counts 0 and 0).

With --list the script writes the planted stretches (sequence, first and
last position, direction) instead of the data.
"""

import os
import random
import sys
import tempfile

SEED = 20240517

SEQUENCES = [("chr1", 46), ("chr2", 44)]   # name, number of clusters
SAMPLES1 = 3
SAMPLES2 = 3

# Planted stretches: sequence, cluster index, number of sites, direction,
# group-1 level, group-2 level.
PLANTED = [
    ("chr1", 4, 12, "UP", 0.88, 0.25),
    ("chr1", 13, 25, "DOWN", 0.20, 0.86),
    ("chr1", 24, 8, "UP", 0.72, 0.08),     # inside a low-methylated island
    ("chr1", 35, 18, "DOWN", 0.28, 0.88),
    ("chr2", 5, 20, "UP", 0.85, 0.22),
    ("chr2", 16, 10, "DOWN", 0.07, 0.70),  # inside a low-methylated island
    ("chr2", 27, 30, "UP", 0.90, 0.30),
    ("chr2", 38, 6, "DOWN", 0.15, 0.82),
]

# Sites with one uncovered sample: sequence, site index within the sequence,
# group (1 or 2), sample index.
UNCOVERED = [("chr1", 300, 1, 1), ("chr1", 1500, 2, 0), ("chr2", 900, 2, 2)]

rng = random.Random(SEED)


def uniform(lo, hi):
    return lo + (hi - lo) * rng.random()


def randint(lo, hi):
    """Integer in [lo, hi], both included."""
    return lo + int(rng.random() * (hi - lo + 1))


def binomial(n, p):
    return sum(1 for _ in range(n) if rng.random() < p)


def clamp(x, lo, hi):
    return max(lo, min(hi, x))


def planted_in(name, cluster):
    for entry in PLANTED:
        if entry[0] == name and entry[1] == cluster:
            return entry
    return None


def depth_factors(count):
    return [uniform(0.6, 1.4) for _ in range(count)]


def site_counts(level, depth, factors):
    """Methylated and unmethylated counts of one group at one site."""
    meth, unmeth = [], []
    for factor in factors:
        d = int(round(clamp(depth * factor * uniform(0.7, 1.3), 5, 60)))
        p = clamp(level + uniform(-0.06, 0.06), 0.01, 0.99)
        m = binomial(d, p)
        meth.append(m)
        unmeth.append(d - m)
    return meth, unmeth


def generate():
    lines = []
    stretches = []
    factors1 = depth_factors(SAMPLES1)
    factors2 = depth_factors(SAMPLES2)
    for name, clusters in SEQUENCES:
        pos = randint(10000, 20000)
        site_index = 0
        uncovered = {(i, g, s) for (n, i, g, s) in UNCOVERED if n == name}
        for c in range(clusters):
            plant = planted_in(name, c)
            size = randint(15, 75)
            if plant is not None:
                size = max(size, plant[2] + 16)
            island = rng.random() < 0.25
            if plant is not None:
                # Islands host exactly the stretches planted at low level.
                island = min(plant[4], plant[5]) < 0.1
            base = uniform(0.05, 0.18) if island else uniform(0.72, 0.9)
            first = randint(6, size - (plant[2] if plant else 0) - 6)
            for k in range(size):
                if k > 0:
                    pos += 2 + int(rng.random() ** 2 * 45)
                inside = plant is not None and first <= k < first + plant[2]
                if inside:
                    level1, level2 = plant[4], plant[5]
                    if k == first:
                        stretch_start = pos
                    if k == first + plant[2] - 1:
                        stretches.append((name, stretch_start, pos, plant[3]))
                else:
                    level = clamp(base + uniform(-0.08, 0.08), 0.01, 0.99)
                    if rng.random() < 0.04:
                        level = uniform(0.3, 0.7)   # a variable site
                    level1 = level2 = level
                depth = uniform(8, 40)
                m1, u1 = site_counts(level1, depth, factors1)
                m2, u2 = site_counts(level2, depth, factors2)
                for (i, g, s) in uncovered:
                    if i == site_index:
                        if g == 1:
                            m1[s] = u1[s] = 0
                        else:
                            m2[s] = u2[s] = 0
                lines.append("%s\t%d\t%s\t%s\t%s\t%s\n" % (
                    name, pos,
                    ",".join(map(str, m1)), ",".join(map(str, u1)),
                    ",".join(map(str, m2)), ",".join(map(str, u2))))
                site_index += 1
            if rng.random() < 0.35:
                pos += randint(5500, 25000)   # starts a new block
            else:
                pos += randint(300, 4500)
    return lines, stretches


def write_atomically(path, text):
    """Writes text to path through a temporary file in the same folder, so a
    failed run leaves the old file as it was."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".example-")
    try:
        with os.fdopen(fd, "w") as out:
            out.write(text)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main():
    args = sys.argv[1:]
    lines, stretches = generate()
    if "--list" in args:
        text = "".join("%s\t%d\t%d\t%s\n" % s for s in stretches)
    else:
        text = "".join(lines)
    if "--output" in args:
        write_atomically(args[args.index("--output") + 1], text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
