"""The samples picture: what is counted for each sample, and the command
end to end with a clear error and nothing written for every bad input."""

import unittest

import numpy as np

from helpers import ScratchCase, distinct_colours, png_size, run_plot
from zelvar_plot.sample_summary import median_reads, summarise_samples

# Group 1: A and B; group 2: C and D. C has no reads at 300 (0,0), D no
# column at 400; B's 1 read at 200 counts for coverage, not for levels.
INPUT = """\
chrom pos m1 u1 m2 u2
chr1 100 9,8 1,2 2,1 8,9
chr1 200 5,1 5,0 4,5 6,5
chr1 300 10,6 0,4 0,0 0,10
chr1 400 1,2 9,8 8 2
chr1 401 3,3 3,3 3 3
"""


class Counted(ScratchCase):
    def test_each_sample_over_the_sites_the_loader_keeps(self):
        data = summarise_samples(self.write("in.tsv", INPUT), min_reads=5)
        self.assertEqual((data.columns, data.sites), ([2, 2], 4))   # 401 is 1 base after 400
        self.assertEqual(data.without_reads.tolist(), [0, 0, 1, 1])
        self.assertEqual([median_reads(r) for r in data.reads], [10, 10, 10, 10])
        self.assertEqual(data.reads[1][1], 1)                       # B at 200
        self.assertEqual(data.levels.sum(axis=1).tolist(), [4, 3, 3, 3])
        self.assertAlmostEqual(data.level_sums[0], 0.9 + 0.5 + 1.0 + 0.1)
        # Every sample has 5+ reads at 100 only.
        self.assertEqual(data.complete, 1)
        self.assertTrue(np.isnan(data.correlation).all())           # one site: no correlation

    def test_correlation_and_components_part_the_groups(self):
        # Group 1 high where group 2 is low, samples alike within a group.
        lines = []
        for i in range(40):
            high = 18 if i % 2 else 2
            lines.append(f"chr1 {100 + 10 * i} {high},{high - 1},{high} {20 - high},{21 - high},{20 - high} "
                         f"{20 - high},{19 - high} {high},{high + 1}")
        data = summarise_samples(self.write("in.tsv", "\n".join(lines) + "\n"))
        self.assertEqual((data.columns, data.complete), ([3, 2], 40))
        r = data.correlation
        self.assertGreater(r[0, 1], 0.99)
        self.assertLess(r[0, 3], -0.99)
        pc1 = data.components[:, 0]
        self.assertTrue((np.sign(pc1[:3]) == -np.sign(pc1[3])).all() and np.sign(pc1[3]) == np.sign(pc1[4]))
        self.assertGreater(data.explained[0], 0.99)

    def test_a_sample_that_appears_late_had_no_reads_before(self):
        data = summarise_samples(self.write("in.tsv", "chr1 10 5 5 5 5\nchr1 20 5,6 5,4 5 5\n"))
        self.assertEqual(data.columns, [2, 1])
        self.assertEqual(data.without_reads.tolist(), [0, 1, 0])
        self.assertEqual(data.reads[1][0], 1)
        self.assertEqual(data.complete, 1)   # only the site after it counts for all three


class Command(ScratchCase):
    def test_picture_and_bad_inputs(self):
        self.write("in.tsv", INPUT)
        self.write("names.tsv", "group\tsample\tfile\nT\tA\ta\nT\tB\tb\nC\tC\tc\nC\tD\td\n")
        status, out, err = run_plot("samples", "in.tsv", "--samples", "names.tsv", "--dpi", "40",
                                    cwd=self.dir)
        self.assertEqual((status, out, err), (0, "wrote samples.png\n", ""))
        self.assertEqual(png_size(self.path("samples.png")), (600, 360))
        self.assertGreater(distinct_colours(self.path("samples.png")), 10)

        self.write("three.tsv", "group\tsample\tfile\nT\tA\ta\nC\tC\tc\nC\tD\td\n")
        self.write("five.tsv", "group\tsample\tfile\nT\tA\ta\nT\tB\tb\nT\tE\te\nC\tC\tc\nC\tD\td\n")
        self.write("empty.tsv", "chrom pos m1 u1 m2 u2\n")
        cases = [
            (["in.tsv", "--samples", "three.tsv", "-o", "x.png"],
             "error: three.tsv names 1 + 2 samples, but in.tsv has 2 + 2\n"),
            (["in.tsv", "--samples", "five.tsv", "-o", "x.png"],
             "error: five.tsv names 3 + 2 samples, but in.tsv has 2 + 2\n"),
            (["empty.tsv", "-o", "x.png"], "error: empty.tsv: no sites\n"),
            (["missing.tsv", "-o", "x.png"], "error: missing.tsv: No such file or directory\n"),
            (["in.tsv", "-o", "in.tsv"], "error: in.tsv: the picture must end in .png or .pdf\n"),
            (["in.tsv", "--samples", "names.tsv", "-o", "names.tsv"],
             "error: names.tsv: the picture must end in .png or .pdf\n"),
            (["in.tsv", "--min-reads", "0"], "error: argument --min-reads: must be at least 1: '0'\n"),
        ]
        before = self.listing()
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run_plot("samples", *args, cwd=self.dir)
                self.assertEqual((status, out), (1, ""))
                self.assertTrue(err.startswith(message), err)
                self.assertEqual(self.listing(), before)

    def test_a_picture_is_not_written_over_its_input(self):
        import os
        self.write("in.tsv", INPUT)
        os.symlink("in.tsv", self.path("in.png"))
        status, out, err = run_plot("samples", "in.png", "-o", "in.png", cwd=self.dir)
        self.assertEqual((status, out, err), (1, "", "error: in.png names the same file as the input in.png\n"))
        with open(self.path("in.tsv")) as f:
            self.assertEqual(f.read(), INPUT)


if __name__ == "__main__":
    unittest.main()
