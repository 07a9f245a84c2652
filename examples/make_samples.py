#!/usr/bin/env python3
"""Split the bundled example (examples/example.tsv) into per-sample files as
methylation callers write them, for the worked example of zelvar-merge.

Seed: 20241222, used through random.Random(SEED); only Random.random() is
called. Run from the repository root:

    python3 examples/make_samples.py

writes, byte for byte the same every time, under examples/samples/:

  * g1_s1, g1_s2, g1_s3: Bismark genome-wide CpG reports
    (NAME.CpG_report.txt.gz: sequence, 1-based position, strand, methylated,
    unmethylated, context, trinucleotide), both strands of every CpG, rows
    without coverage included;
  * g2_s1, g2_s2, g2_s3: bedMethyl files as modkit writes them for 5mC in
    CpG context (NAME.bed.gz: 0-based start, mod_code m, strand, tabs up to
    the tenth column and spaces after it), one row per covered strand;
    g2_s2 lists chr2 before chr1;
  * samples.tsv: the sample sheet (path, group and format: a CpG report
    does not show whether its positions are 1- or 0-based, so it is named).

Each read of a site is put on the plus strand (the C at the site's position)
or the minus strand (the C one base further) with probability 1/2, so
zelvar-merge, adding the two strands back, gives example.tsv again.
"""

import gzip
import os
import random

SEED = 20241222
OUT = os.path.join("examples", "samples")

rng = random.Random(SEED)


def split(count):
    """The reads of one site spread over the plus and the minus strand."""
    plus = sum(1 for _ in range(count) if rng.random() < 0.5)
    return plus, count - plus


def read_example(path):
    sites = []
    with open(path) as f:
        for line in f:
            name, pos, m1, u1, m2, u2 = line.split()
            meth = [int(x) for x in m1.split(",") + m2.split(",")]
            unmeth = [int(x) for x in u1.split(",") + u2.split(",")]
            sites.append((name, int(pos), meth, unmeth))
    return sites


def cpg_report_rows(sites, sample, context):
    rows = []
    for (name, pos, meth, unmeth), tri in zip(sites, context):
        mp, mm = split(meth[sample])
        up, um = split(unmeth[sample])
        rows.append("%s\t%d\t+\t%d\t%d\tCG\t%s\n" % (name, pos, mp, up, tri[0]))
        rows.append("%s\t%d\t-\t%d\t%d\tCG\t%s\n" % (name, pos + 1, mm, um, tri[1]))
    return rows


def modkit_row(name, start, strand, meth, unmeth):
    valid = meth + unmeth
    return "%s\t%d\t%d\tm\t%d\t%s\t%d\t%d\t255,0,0\t%d %.2f %d %d 0 0 0 0 0\n" % (
        name, start, start + 1, valid, strand, start, start + 1, valid,
        100.0 * meth / valid, meth, unmeth)


def bedmethyl_rows(sites, sample):
    rows = []
    for name, pos, meth, unmeth in sites:
        mp, mm = split(meth[sample])
        up, um = split(unmeth[sample])
        if mp + up > 0:
            rows.append((name, modkit_row(name, pos - 1, "+", mp, up)))
        if mm + um > 0:
            rows.append((name, modkit_row(name, pos, "-", mm, um)))
    return rows


def write_gz(path, rows):
    # mtime 0 keeps the compressed bytes the same on every run.
    with open(path, "wb") as raw:
        with gzip.GzipFile(fileobj=raw, mode="wb", mtime=0, filename="") as f:
            f.write("".join(rows).encode())


def main():
    sites = read_example(os.path.join("examples", "example.tsv"))
    os.makedirs(OUT, exist_ok=True)
    context = [(("CGA", "CGC", "CGG", "CGT")[int(rng.random() * 4)],
                ("CGA", "CGC", "CGG", "CGT")[int(rng.random() * 4)]) for _ in sites]
    sheet = []
    for s in range(3):
        name = "g1_s%d.CpG_report.txt.gz" % (s + 1)
        write_gz(os.path.join(OUT, name), cpg_report_rows(sites, s, context))
        sheet.append("%s\tcontrol\tbismark-cpg\n" % name)
    for s in range(3):
        rows = bedmethyl_rows(sites, 3 + s)
        if s == 1:
            rows.sort(key=lambda r: r[0] != "chr2")   # stable: chr2 first
        name = "g2_s%d.bed.gz" % (s + 1)
        write_gz(os.path.join(OUT, name), [r for _, r in rows])
        sheet.append("%s\ttreated\tbedmethyl\n" % name)
    with open(os.path.join(OUT, "samples.tsv"), "w") as f:
        f.write("path\tgroup\tformat\n" + "".join(sheet))


if __name__ == "__main__":
    main()
