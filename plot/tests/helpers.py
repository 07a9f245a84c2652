"""Shared by the zelvar-plot tests: scratch folders with small tables, runs
of the script, and a look inside PNG files."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.environ.get("ZELVAR_PLOT", os.path.join(os.path.dirname(__file__), "..", "zelvar-plot"))


class ScratchCase(unittest.TestCase):
    """A test with its own temporary folder."""

    def setUp(self):
        self._scratch = tempfile.TemporaryDirectory(prefix="zelvar-plot-test-")
        self.dir = self._scratch.name

    def tearDown(self):
        self._scratch.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def listing(self):
        return sorted(os.listdir(self.dir))


def run_plot(*args, cwd=None):
    """Runs zelvar-plot with this interpreter; returns (status, stdout, stderr)."""
    p = subprocess.run([sys.executable, SCRIPT, *args], cwd=cwd, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def png_size(path):
    """(width, height) from the header of a PNG; fails on anything else."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def distinct_colours(path):
    """Number of different RGBA values among the pixels of a PNG."""
    import matplotlib.image
    import numpy as np
    pixels = (matplotlib.image.imread(path) * 255).round().astype(np.uint8)
    if pixels.shape[-1] == 3:
        pixels = np.concatenate([pixels, np.full(pixels.shape[:-1] + (1,), 255, np.uint8)], axis=-1)
    return len(np.unique(np.ascontiguousarray(pixels).view(np.uint32)))
