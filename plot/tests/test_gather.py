"""The data step: what a region picture and the overview are drawn from."""

import unittest

import numpy as np

from helpers import ScratchCase
from zelvar_plot import gather
from zelvar_plot.tables import FdrRow, Region, Sample, Site, TableError, read_fdr, read_regions

INPUT = """\
chr1 90 1 1 1 1
chr1 100 9,1 1,0 0,1 5,9
chr1 120 8,0 2,0 1 9
chr1 150 7 3 0,0,2 0,0,8
chr1 200 6 4 2 8
chr2 100 5 5 5 5
"""
BASES = """\
chr1\t100\t0.95\t0.05\t9.0e-01\t1.0e-02\t9.0e-02
chr1\t120\t0.80\t0.10\t8.0e-01\t0.0e+00\t2.0e-01
chr1\t150\t0.70\t0.20\t7.0e-01\t1.0e-01\t2.0e-01
chr1\t200\t0.60\t0.20\t1.0e-01\t1.0e-01\t8.0e-01
chr2\t100\t0.50\t0.50\t0.0e+00\t0.0e+00\t1.0e+00
"""
REGIONS = """\
chr1\t100\t151\tUP\t12\t0.235294
chr1\t120\t201\tDOWN\t3\t0.037037
chr1\t200\t201\tUP\t1\t1
chr2\t100\t101\tUP\t12\t12
"""
FDR = """\
#chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue
chr1\t100\t151\tUP\t12\t9\t0.02\t0.01
chr1\t120\t201\tDOWN\t3\t4\t0.5\t0.5
chr2\t100\t101\tUP\t12\tNA\tNA\tNA
"""


def region(name, start, end, direction="UP", score=1.0):
    return Region(name, start, end, direction, score, score / (end - start))


class Choosing(unittest.TestCase):
    def test_best_regions_by_score_then_report_order_no_competing_path_last(self):
        regions = [region("a", 1, 5, score=3), region("b", 1, 5, score=7), region("e", 1, 5, score=1e20),
                   region("c", 1, 5, score=3), region("d", 1, 5, score=1.2e21)]
        self.assertEqual([r.name for r in gather.best_regions(regions, 3)], ["b", "a", "c"])
        self.assertEqual([r.name for r in gather.best_regions(regions, 10)], ["b", "a", "c", "d", "e"])

    def test_best_runs_by_qvalue_then_statistic(self):
        def run(name, q, statistic):
            return FdrRow(name, 1, 5, "UP", None, statistic, q, q)
        rows = [run("a", 0.2, 9.0), run("b", None, None), run("c", 0.0, 4.0), run("d", 0.2, 12.0),
                run("e", 0.0, 6.0), run("f", 0.2, 12.0), run("g", None, 30.0)]
        self.assertEqual([r.name for r in gather.best_runs(rows, 10)], list("ecdfagb"))
        self.assertEqual([r.name for r in gather.best_runs(rows, 2)], ["e", "c"])

    def test_ties_in_q_by_the_posteriors_agreement_then_the_size_of_the_difference(self):
        # A region only the site statistic found, where the posteriors say no
        # change, comes after those the posteriors found, whatever its statistic.
        def run(name, q, statistic, difference, found, score=None):
            return FdrRow(name, 1, 5, "UP", score, statistic, q, q, difference, found)
        rows = [run("weak", 0.0, 40.0, 0.28, "statistic"), run("small", 0.0, 9.0, 0.31, "both"),
                run("large", 0.0, 8.0, -0.62, "posterior"), run("later", 0.01, 50.0, 0.9, "both"),
                run("called", 0.0, 3.0, None, None, score=12.0), run("old", 0.0, 99.0, None, None)]
        self.assertEqual([r.name for r in gather.best_runs(rows, 10)],
                         ["large", "small", "called", "weak", "old", "later"])

    def test_flank(self):
        # start, end, flank asked for -> window
        cases = [(1000, 1050, None, (900, 1150)),     # short region: 100 bases each side
                 (1000, 1400, None, (600, 1800)),     # its own length each side
                 (1000, 1400, 7, (993, 1407)),
                 (30, 60, None, (0, 160))]            # never below position 0
        for start, end, flank, window in cases:
            with self.subTest(start=start, end=end, flank=flank):
                t = gather.make_target("chr1", start, end, flank)
                self.assertEqual((t.start, t.end, t.focus_start, t.focus_end), window + (start, end))

    def test_find_region_wants_exact_bounds(self):
        regions = [region("chr1", 100, 151), region("chr1", 100, 151, "DOWN")]
        self.assertIs(gather.find_region(regions, "chr1", 100, 151), regions[0])
        self.assertIs(gather.find_region(regions, "chr1", 100, 151, "DOWN"), regions[1])
        self.assertIsNone(gather.find_region(regions, "chr1", 100, 150))


class RegionViews(ScratchCase):
    def setUp(self):
        super().setUp()
        self.input = self.write("in.tsv", INPUT)
        self.bases = self.write("bases.tsv", BASES)
        self.regions = read_regions(self.write("regions.tsv", REGIONS))

    def test_window_takes_its_sites_lines_and_overlapping_calls(self):
        focus = self.regions[0]
        target = gather.Target("chr1", 100, 200, 100, 151, focus)
        fdr = read_fdr(self.write("fdr.tsv", FDR))
        (view,) = gather.gather_region_views(self.input, self.bases, self.regions, [target], fdr)
        # Half-open window: 90 and 200 lie outside, chr2:100 is another sequence.
        self.assertEqual([s.position for s in view.sites], [100, 120, 150])
        self.assertEqual([b.position for b in view.bases], [100, 120, 150])
        # A sample without coverage is dropped but the others keep their columns.
        self.assertEqual(view.sites[2].group2, (Sample(2, 2.0, 8.0),))
        # The UP region at 200-201 starts at the window's end: not in view.
        self.assertEqual([(c.region.start, c.region.direction, c.qvalue) for c in view.regions],
                         [(100, "UP", 0.01), (120, "DOWN", 0.5)])

    def test_qvalue_of_a_region_the_fdr_report_formed_differently(self):
        fdr = read_fdr(self.write("fdr.tsv", "#chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue\n"
                                             "chr1\t110\t140\tUP\t12\t5\t0.03\t0.03\n"
                                             "chr1\t130\t160\tUP\t12\t6\t0.02\t0.02\n"
                                             "chr1\t151\t170\tUP\tNA\t9\t0.001\t0.001\n"
                                             "chr1\t100\t151\tDOWN\t3\t7\t0.004\t0.004\n"))
        target = gather.Target("chr1", 0, 300, 100, 151, self.regions[0])
        (view,) = gather.gather_region_views(self.input, self.bases, self.regions, [target], fdr)
        # Lowest q of the overlapping lines of the same direction; 151-170
        # starts where the UP region ends and does not overlap it.
        self.assertEqual([(c.region.start, c.region.direction, c.qvalue, c.exact) for c in view.regions],
                         [(100, "UP", 0.02, False), (120, "DOWN", 0.004, False), (200, "UP", None, True)])
        self.assertEqual(gather.region_qvalue(self.regions[3], fdr), (None, True))
        self.assertEqual([(r.start, r.direction) for r in view.runs],
                         [(110, "UP"), (130, "UP"), (151, "UP"), (100, "DOWN")])

    def test_one_pass_serves_several_windows(self):
        targets = [gather.make_target("chr1", 100, 151, 0), gather.make_target("chr2", 100, 101, 10)]
        views = gather.gather_region_views(self.input, self.bases, self.regions, targets)
        self.assertEqual([[s.position for s in v.sites] for v in views], [[100, 120, 150], [100]])
        self.assertEqual([c.qvalue for c in views[1].regions], [None])

    def test_window_without_sites_is_told_as_asked(self):
        cases = [(gather.make_target("chr1", 300, 400, 10, asked="chr1:3,00-400"),
                  r"in.tsv: no sites in chr1:3,00-400 or its flanks \(chr1:290-410\)$"),
                 (gather.make_target("chrX", 100, 151, 0), "in.tsv: no sites in chrX:100-151$")]
        for target, message in cases:
            with self.subTest(target=target), self.assertRaisesRegex(TableError, message):
                gather.gather_region_views(self.input, self.bases, self.regions, [target])


class Levels(unittest.TestCase):
    def test_group_lines_pool_the_reads(self):
        # A 1-read sample moves the mean of fractions, not the pooled level.
        site = Site("chr1", 5, (Sample(0, 46, 16), Sample(2, 1, 0)), (Sample(0, 4, 30), Sample(1, 0, 1)))
        self.assertEqual(gather.pooled_levels(site), (47 / 63, 4 / 35))

    def test_each_sample_is_its_own_trace(self):
        sites = [Site("chr1", 5, (Sample(0, 1, 3), Sample(1, 2, 2)), (Sample(0, 1, 0),)),
                 Site("chr1", 9, (Sample(1, 3, 0),), (Sample(0, 0, 4), Sample(1, 5, 5)))]
        traces = [(t.group, t.index, t.positions, t.levels, t.reads) for t in gather.sample_traces(sites)]
        self.assertEqual(traces, [(1, 0, [5], [0.25], [4]), (1, 1, [5, 9], [0.5, 1.0], [4, 3]),
                                  (2, 0, [5, 9], [1.0, 0.0], [1, 4]), (2, 1, [9], [0.5], [10])])


class Bins(unittest.TestCase):
    def test_bin_means_over_a_half_open_window(self):
        # Window [100, 140) in 4 bins of 10: 139 falls into the last bin,
        # the bin [110, 120) holds no site.
        b = gather.bin_means([100, 109, 125, 139], [[0, 1, 0.5, 0.2], [1, 1, 1, 0]], 100, 140, 4)
        self.assertEqual(b.centres.tolist(), [105, 115, 125, 135])
        np.testing.assert_allclose(b.means, [[0.5, np.nan, 0.5, 0.2], [1, np.nan, 1, 0]])
        self.assertEqual(b.width, 10)


class Overview(ScratchCase):
    def test_counts_and_distributions(self):
        bases = self.write("bases.tsv", BASES)
        regions = read_regions(self.write("regions.tsv", REGIONS + "chrM\t5\t9\tDOWN\t2\t0.5\n"))
        data = gather.gather_overview(bases, regions)
        self.assertEqual(data.sequences, ["chr1", "chr2", "chrM"])
        self.assertEqual(data.up_counts.tolist(), [2, 1, 0])
        self.assertEqual(data.down_counts.tolist(), [1, 0, 1])
        self.assertEqual(data.sites.tolist(), [4, 1, 0])
        self.assertEqual(data.lengths.tolist(), [51, 81, 1, 1, 4])
        self.assertEqual(data.is_up.tolist(), [True, False, True, True, False])
        self.assertIsNone(data.fdr)
        # Posteriors of 0 fall into the first bin and of 1 into the last.
        up, down, nochange = data.posterior_counts
        self.assertEqual((up[0], up[2], up[14], up[16], up[18], up[-1]), (1, 1, 1, 1, 1, 0))
        self.assertEqual((down[0], down[2], down.sum()), (3, 2, 5))
        self.assertEqual((nochange[1], nochange[4], nochange[16], nochange[-1]), (1, 2, 1, 1))

    def test_fdr_curves(self):
        rows = read_fdr(self.write("fdr.tsv", FDR.replace("chr2\t100\t101\tUP\t12\tNA\tNA\tNA",
                                                          "chr2\t100\t101\tUP\t12\t4\t0.25\t0.2")
                                   + "chr3\t1\t9\tUP\t1\tNA\tNA\tNA\n"))
        c = gather.fdr_curves(rows)
        self.assertEqual(c.statistic.tolist(), [9, 4, 4])
        self.assertEqual(c.observed.tolist(), [1, 3, 3])       # ties count together
        np.testing.assert_allclose(c.null, [0.02, 1.5, 0.75])  # FDR x observed
        self.assertEqual(c.qvalues.tolist(), [0.01, 0.2, 0.5])  # NA left out


if __name__ == "__main__":
    unittest.main()
