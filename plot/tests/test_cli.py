"""The command line end to end on small tables: the files written, and a
clear error with nothing written for every bad input."""

import os
import unittest

from helpers import ScratchCase, distinct_colours, png_size, run_plot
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

    def test_dense_window_and_crowded_labels(self):
        # 450 sites (drawn per bin) and 30 regions (labels capped at four rows).
        sites = range(1000, 5500, 10)
        self.write("in.tsv", "".join(f"chr1 {p} {p % 7},3 2,1 1 4\n" for p in sites))
        self.write("bases.tsv", "".join(f"chr1\t{p}\t0.5\t0.2\t5.0e-01\t1.0e-01\t4.0e-01\n"
                                        for p in sites))
        self.write("regions.tsv", "".join(f"chr1\t{p}\t{p + 91}\tUP\t{p / 100:g}\t0.1\n"
                                          for p in range(1500, 4500, 100)))
        status, out, err = self.region("--region", "chr1:1000-5500", "--flank", "0")
        self.assertEqual((status, out, err), (0, "wrote region_chr1_1000-5500.png\n", ""))
        self.assertEqual(png_size(self.path("region_chr1_1000-5500.png")), (1500, 900))
        self.assertGreater(distinct_colours(self.path("region_chr1_1000-5500.png")), 10)

    def test_reports_of_another_input_are_told(self):
        self.write("other.tsv", BASES.replace("chr1\t120\t", "chr1\t121\t"))
        status, out, err = run_plot("region", "in.tsv", "other.tsv", "regions.tsv", "--top", "1",
                                    cwd=self.dir)
        self.assertEqual((status, out), (0, "wrote region_chr1_100-151_UP.png\n"))
        self.assertEqual(err, "warning: chr1:0-251: 1 of 4 lines of other.tsv have no site in in.tsv; "
                              "are the reports from a run on this input?\n")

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
             "error: regions.tsv:1: header lacks the column(s) chrom, start, end, direction, score"),
            (["overview", "bases.tsv", "regions.tsv", "-o", "run.svg"],
             "error: run.svg: the picture must end in .png or .pdf"),
            (["overview", "nobases.tsv", "regions.tsv", "-o", "run.png"],
             "error: nobases.tsv:3: expected 7 tab-separated fields, found 6"),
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
