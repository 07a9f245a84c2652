#!/usr/bin/env python3
"""Splits the input into one file per shard, so that each shard job reads
only its own sequences instead of the whole input.

Every line goes, unchanged and in input order, to the file of the shard that
holds the sequence named by its first field; a line naming no shard's
sequence (such as a header) is left out, as it holds no site of any shard.
A shard whose names file is empty gets an empty file.
Fields are split at the whitespace the program itself splits at. A gzip or
BGZF input is read decompressed.

usage: split_input.py PLAN_DIR INPUT OUTDIR
"""
import glob
import gzip
import os
import sys


def shard_of_sequence(plan_dir):
    """The shards (names of the plan's .names files, an empty one included)
    and, for each sequence name (bytes), its shard."""
    shards, owner = [], {}
    for path in sorted(glob.glob(os.path.join(plan_dir, "shard_*.names"))):
        shard = os.path.basename(path)[: -len(".names")]
        shards.append(shard)
        with open(path, "rb") as f:
            for name in f.read().split():
                owner[name] = shard
    return shards, owner


def open_input(path):
    with open(path, "rb") as f:
        magic = f.read(2)
    return gzip.open(path, "rb") if magic == b"\x1f\x8b" else open(path, "rb")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    plan_dir, input_path, outdir = sys.argv[1:]
    shards, owner = shard_of_sequence(plan_dir)
    os.makedirs(outdir, exist_ok=True)
    outputs = {shard: open(os.path.join(outdir, shard + ".tsv"), "wb", buffering=1 << 20) for shard in shards}
    with open_input(input_path) as lines:
        for line in lines:
            fields = line.split(None, 1)
            if fields:
                shard = owner.get(fields[0])
                if shard is not None:
                    outputs[shard].write(line)
    for out in outputs.values():
        out.close()


if __name__ == "__main__":
    main()
