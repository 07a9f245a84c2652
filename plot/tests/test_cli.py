"""The command line end to end on small tables: the files written, and a
clear error with nothing written for every bad input."""

import os
import unittest

from helpers import ScratchCase, png_size, run_plot
from test_gather import BASES, FDR, INPUT, REGIONS


class Commands(ScratchCase):
    def setUp(self):
        super().setUp()
        for name, text in (("in.tsv", INPUT), ("bases.tsv", BASES), ("regions.tsv", REGIONS),
                           ("fdr.tsv", FDR)):
            self.write(name, text)

    def region(self, *args):
        return run_plot("region", "in.tsv", "bases.tsv", "regions.tsv", *args, cwd=self.dir)

    def test_region_files_are_named_by_window_and_direction(self):
        status, out, err = self.region("--top", "2", "--fdr-report", "fdr.tsv", "--width", "6",
                                       "--height", "4", "--dpi", "50")
        self.assertEqual((status, err), (0, ""))
        names = ["region_chr1_100-151_UP.png", "region_chr2_100-101_UP.png"]
        self.assertEqual(out, "".join(f"wrote {n}\n" for n in names))
        for n in names:
            self.assertEqual(png_size(self.path(n)), (300, 200))

    def test_any_window_and_pdf(self):
        status, out, err = self.region("--region", "chr1:90-130", "--format", "pdf", "--prefix", "p-")
        self.assertEqual((status, out, err), (0, "wrote p-chr1_90-130.pdf\n", ""))
        with open(self.path("p-chr1_90-130.pdf"), "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")

    def test_overview(self):
        status, out, err = run_plot("overview", "bases.tsv", "regions.tsv", "--fdr-report", "fdr.tsv",
                                    "-o", "run.png", "--dpi", "50", cwd=self.dir)
        self.assertEqual((status, out, err), (0, "wrote run.png\n", ""))
        self.assertEqual(png_size(self.path("run.png")), (600, 570))

    def test_bad_inputs(self):
        self.write("short.tsv", REGIONS + "chr1\t5\t9\tUP\t2\n")
        self.write("nobases.tsv", BASES.replace("\t0.70\t", " 0.70\t"))
        cases = [
            (["region", "nothing.tsv", "bases.tsv", "regions.tsv", "--top", "1"],
             "error: nothing.tsv: No such file or directory"),
            (["region", "in.tsv", "bases.tsv", "short.tsv", "--top", "1"],
             "error: short.tsv:5: expected 6 tab-separated fields, found 5"),
            (["region", "in.tsv", "nobases.tsv", "regions.tsv", "--top", "1"],
             "error: nobases.tsv:3: expected 7 tab-separated fields, found 6"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--region", "chr1:500-600"],
             "error: in.tsv: no sites in chr1:400-700"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--region", "chr1:150-100"],
             "error: argument --region: region 'chr1:150-100': end is not after start"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--top", "0"],
             "error: argument --top: must be at least 1: '0'"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv"],
             "error: one of the arguments --region --top is required"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--top", "1", "--prefix", "no/such/"],
             "error: cannot write no/such/chr1_100-151_UP.png: no directory no/such"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--top", "1", "--fdr-report", "regions.tsv"],
             "error: regions.tsv:1: expected a header line starting with '#'"),
            (["overview", "bases.tsv", "regions.tsv", "-o", "run.svg"],
             "error: run.svg: the picture must end in .png or .pdf"),
            (["overview", "bases.tsv", "short.tsv", "-o", "run.png"],
             "error: short.tsv:5: expected 6 tab-separated fields, found 5"),
        ]
        before = self.listing()
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run_plot(*args, cwd=self.dir)
                self.assertEqual(status, 1)
                self.assertEqual(out, "")
                self.assertTrue(err.startswith(message), err)
                self.assertEqual(self.listing(), before)

    def test_failed_run_keeps_the_older_picture(self):
        old = self.write("region_chr1_100-151_UP.png", "an older picture")
        self.write("bad_bases.tsv", BASES + "chr1\t300\tx\n")
        status, _, err = run_plot("region", "in.tsv", "bad_bases.tsv", "regions.tsv", "--top", "1",
                                  cwd=self.dir)
        self.assertEqual(status, 1)
        self.assertIn("bad_bases.tsv:6:", err)
        with open(old) as f:
            self.assertEqual(f.read(), "an older picture")
        self.assertFalse([n for n in os.listdir(self.dir) if n.startswith(".zelvar-plot-")])


if __name__ == "__main__":
    unittest.main()
