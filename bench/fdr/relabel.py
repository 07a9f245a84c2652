#!/usr/bin/env python3
"""Regroup the sample columns of a 2-group input.

Samples are numbered 0.. over group 1 then group 2; GROUP1 lists the numbers
that form the new group 1 (comma-separated), the rest form group 2.

usage: relabel.py input.txt GROUP1 output.txt      e.g. relabel.py in.txt 0,2 out.txt
"""
import sys


def main():
    src, g1, dst = sys.argv[1], [int(x) for x in sys.argv[2].split(",")], sys.argv[3]
    with open(src) as f, open(dst, "w") as out:
        for line in f:
            fld = line.split()
            m = fld[2].split(",") + fld[4].split(",")
            u = fld[3].split(",") + fld[5].split(",")
            g2 = [i for i in range(len(m)) if i not in g1]
            out.write(" ".join([fld[0], fld[1],
                                ",".join(m[i] for i in g1), ",".join(u[i] for i in g1),
                                ",".join(m[i] for i in g2), ",".join(u[i] for i in g2)]) + "\n")


if __name__ == "__main__":
    main()
