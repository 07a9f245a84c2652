"""Pictures of the bundled example, drawn from a real run of zelvar."""

import os
import shutil
import subprocess
import unittest

import matplotlib.colors
import matplotlib.pyplot as plt
import numpy as np
from matplotlib.collections import LineCollection
from helpers import ScratchCase, distinct_colours, png_size, run_plot
from test_gather import BASES, FDR, INPUT, REGIONS
from zelvar_plot import gather, style
from zelvar_plot.region_figure import draw_region
from zelvar_plot.samples import DEFAULT_NAMES, SampleNames
from zelvar_plot.tables import parse_window, read_fdr, read_regions

ZELVAR = os.environ.get("ZELVAR_BIN")
EXAMPLE = os.environ.get("ZELVAR_EXAMPLE")


@unittest.skipUnless(ZELVAR and EXAMPLE, "ZELVAR_BIN and ZELVAR_EXAMPLE name the program and the example")
class Example(ScratchCase):
    def setUp(self):
        super().setUp()
        shutil.copy(EXAMPLE, self.path("example.tsv"))
        run = subprocess.run([ZELVAR, "example.tsv", "bases.tsv", "regions.tsv"], cwd=self.dir,
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)

    def assert_picture(self, name, size):
        self.assertEqual(png_size(self.path(name)), size)
        self.assertGreater(distinct_colours(self.path(name)), 10)

    def test_first_region_and_best_regions(self):
        status, out, err = run_plot("region", "example.tsv", "bases.tsv", "regions.tsv",
                                    "--region", "chr1:30791-31025", cwd=self.dir)
        self.assertEqual((status, out, err), (0, "wrote region_chr1_30791-31025_UP.png\n", ""))
        self.assert_picture("region_chr1_30791-31025_UP.png", (1500, 900))
        status, out, _ = run_plot("region", "example.tsv", "bases.tsv", "regions.tsv", "--top", "3",
                                  "--prefix", "best-", cwd=self.dir)
        self.assertEqual(status, 0)
        self.assertEqual(out, "wrote best-chr2_238718-239112_UP.png\n"
                              "wrote best-chr1_114757-115322_DOWN.png\n"
                              "wrote best-chr2_58189-58495_UP.png\n")

    def test_best_calls_of_a_real_fdr_report_named_and_annotated(self):
        run = subprocess.run([ZELVAR, "--fdr-report", "fdr.tsv", "--permutations", "2", "example.tsv",
                              "b.tsv", "r.tsv"], cwd=self.dir, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.write("names.tsv", "group\tsample\tfile\n" + "".join(
            f"{g}\t{g[0]}{i}\t{g[0]}{i}.cov\n" for g in ("control", "treated") for i in (1, 2, 3)))
        self.write("genes.gtf", 'chr2\tx\texon\t238000\t238800\t.\t-\t.\tgene_id "G"; gene_name "GENE";\n')
        status, out, err = run_plot("region", "example.tsv", "b.tsv", "r.tsv", "--top", "3",
                                    "--fdr-report", "fdr.tsv", "--samples", "names.tsv",
                                    "--annotation", "genes.gtf", "--prefix", "q-", cwd=self.dir)
        # q-value 0 for nine regions: the largest differences first, the one
        # only the site statistic found (difference -0.05) last.
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "wrote q-chr1_114757-115269_DOWN.png\n"
                              "wrote q-chr1_30791-31025_UP.png\n"
                              "wrote q-chr2_58189-58497_UP.png\n")
        self.assert_picture("q-chr1_30791-31025_UP.png", (1500, 900))

    def test_overview_with_and_without_fdr(self):
        status, out, err = run_plot("overview", "bases.tsv", "regions.tsv", cwd=self.dir)
        self.assertEqual((status, out, err), (0, "wrote overview.png\n", ""))
        self.assert_picture("overview.png", (1320, 858))
        # An FDR report of the same run, in the shape its writer uses.
        with open(self.path("regions.tsv")) as f, open(self.path("fdr.tsv"), "w") as out_file:
            out_file.write("#chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue\n")
            for i, line in enumerate(f):
                name, start, end, direction, score, _ = line.rstrip("\n").split("\t")
                q = f"{0.01 * (i + 1):g}"
                out_file.write(f"{name}\t{start}\t{end}\t{direction}\t{score}\t{score}\t{q}\t{q}\n")
        status, _, err = run_plot("overview", "bases.tsv", "regions.tsv", "--fdr-report", "fdr.tsv",
                                  "-o", "fdr.png", cwd=self.dir)
        self.assertEqual((status, err), (0, ""))
        self.assert_picture("fdr.png", (1320, 1254))


class WhatIsDrawn(ScratchCase):
    """The words of a region picture, from small tables."""

    def view(self, window, names=DEFAULT_NAMES, flank=None):
        for name, text in (("in.tsv", INPUT), ("bases.tsv", BASES), ("regions.tsv", REGIONS),
                           ("fdr.tsv", FDR)):
            self.write(name, text)
        regions, fdr_rows = read_regions(self.path("regions.tsv")), read_fdr(self.path("fdr.tsv"))
        name, start, end = parse_window(window)
        target = gather.make_target(name, start, end, flank, gather.find_region(regions, name, start, end),
                                    run=gather.find_run(fdr_rows, name, start, end))
        view, = gather.gather_region_views(self.path("in.tsv"), self.path("bases.tsv"), regions,
                                           [target], fdr_rows)
        fig = draw_region(view, 10, 6, 50, names)
        texts = [t.get_text() for t in fig.legends[0].get_texts()]
        bars = [t.get_text() for t in fig.axes[0].texts if t.get_text().startswith("q ")]
        title = fig._suptitle.get_text()
        plt.close(fig)
        return texts, bars, title

    def test_a_sample_without_reads_stays_in_the_legend(self):
        # At chr1:150 the second sample of group 1 has no column and the
        # first two of group 2 no reads.
        names = SampleNames(("treated", "control"), (("T1", "T2"), ("C1", "C2", "C3")))
        texts, _, _ = self.view("chr1:150-151", names, flank=0)
        self.assertEqual([t for t in texts if t[0] in "TC"],
                         ["T1", "T2\nno reads here", "C1\nno reads here", "C2\nno reads here", "C3"])
        texts, _, _ = self.view("chr1:150-151", flank=0)   # without names, from the input's columns
        self.assertIn("group 2 sample 1\nno reads here", texts)

    def test_a_subjects_two_samples_share_a_marker_and_are_joined_at_each_site(self):
        # Subject p1 is T1 and C2, p2 is T2 and C1; at chr1:100 all four have
        # reads, at 120 only T1 and C1, of two subjects: nothing to join.
        for name, text in (("in.tsv", INPUT), ("bases.tsv", BASES), ("regions.tsv", REGIONS)):
            self.write(name, text)
        names = SampleNames(("treated", "control"), (("T1", "T2"), ("C1", "C2")), None,
                            (("p1", "p2"), ("p2", "p1")))
        target = gather.make_target("chr1", 100, 121, 0)
        view, = gather.gather_region_views(self.path("in.tsv"), self.path("bases.tsv"),
                                           read_regions(self.path("regions.tsv")), [target], None)
        joins = []
        for unpaired in (False, True):
            fig = draw_region(view, 10, 6, 50, names._replace(pairs=None) if unpaired else names)
            legend = fig.legends[0]
            handles = getattr(legend, "legend_handles", None) or legend.legendHandles
            texts = [t.get_text() for t in legend.get_texts()]
            markers = {t: h.get_marker() for t, h in zip(texts, handles) if t[0] in "TC"}
            pair_rgb = matplotlib.colors.to_rgb(style.PAIR)
            joins.append(sorted(tuple(map(tuple, seg.round(3))) for c in fig.axes[0].collections
                                if isinstance(c, LineCollection) and len(c.get_color())
                                and tuple(c.get_color()[0][:3]) == pair_rgb
                                for seg in c.get_segments()))
            plt.close(fig)
            if unpaired:
                self.assertEqual(list(markers), ["T1", "T2", "C1", "C2"])
                self.assertEqual(markers["T1"], markers["C1"])   # by column, as before
                self.assertNotIn("a subject's two samples:\nsame marker, joined", texts)
                continue
            self.assertEqual(list(markers), ["T1 (p1)", "T2 (p2)", "C1 (p2)", "C2 (p1)"])
            self.assertIn("a subject's two samples:\nsame marker, joined", texts)
            self.assertEqual(markers["T1 (p1)"], markers["C2 (p1)"])
            self.assertEqual(markers["T2 (p2)"], markers["C1 (p2)"])
            self.assertNotEqual(markers["T1 (p1)"], markers["T2 (p2)"])
        self.assertEqual(joins, [[((100.0, 0.9), (100.0, 0.1)), ((100.0, 1.0), (100.0, 0.0))], []])

    def test_fdr_regions_carry_their_q_in_the_title_the_flanks_and_the_legend(self):
        texts, bars, title = self.view("chr1:100-151")
        self.assertTrue(title.startswith("chr1:100-151  UP (group 1 above group 2), q 0.01, statistic 9"), title)
        self.assertEqual(sorted(bars), ["q 0.01", "q 0.5"])   # the DOWN one lies mostly in the flank
        self.assertIn("FDR-report UP region\n(bar below 0, its q)", texts)
        self.assertIn("FDR-report DOWN region\n(bar below 0, its q)", texts)
        _, _, title = self.view("chr1:100-150")
        self.assertIn("no called region", title)


    def test_the_qvalue_panel_spans_the_calls_and_their_neighbourhood(self):
        from zelvar_plot.overview_figure import qvalue_span

        def q(called, others):
            return np.concatenate([np.full(called, 0.01), np.linspace(0.2, 1, others)])
        for called, others, span in ((8, 477, 28), (0, 485, 20), (100, 385, 200), (3, 4, 7)):
            with self.subTest(called=called, others=others):
                self.assertEqual(qvalue_span(q(called, others)), span)


@unittest.skipUnless(ZELVAR, "ZELVAR_BIN names the program")
class SameSitesAsTheLoader(ScratchCase):
    def test_sites_and_levels_match_the_per_base_report(self):
        from zelvar_plot.tables import base_rows, input_sites

        def mean_levels(site):   # the per-base report's levels: means of the fractions
            return [sum(s.meth / (s.meth + s.unmeth) for s in g) / len(g) for g in (site.group1, site.group2)]
        lines = ["chrom pos m1 u1 m2 u2"]
        for i in range(60):
            p = 1000 + 7 * i
            g1 = [f"{i % 5},{(i * 3) % 7}", f"{i % 4},x", f"1e1,{i % 3}.5"][i % 3]
            lines.append(f"chr1 {p} {g1} 2,{i % 6} {i % 9},0,3 {(i * 5) % 8},0,2")
            if i % 10 == 3:
                lines.append(f"chr1 {p + 1} 5 5 5 5")          # 1 base on: skipped
            if i % 17 == 5:
                lines.append(f"chr1 {p + 3} -1 4 16777217 1")  # no sample left
        lines += [f"chr2 {p} 3,{p % 4} 1,2 4 {p % 3}" for p in range(50, 400, 9)]
        self.write("in.tsv", "\n".join(lines) + "\n")
        run = subprocess.run([ZELVAR, "in.tsv", "bases.tsv", "regions.tsv"], cwd=self.dir,
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        reported = list(base_rows(self.path("bases.tsv")))
        sites = list(input_sites(self.path("in.tsv")))
        self.assertEqual([(s.name, s.position) for s in sites], [(b.name, b.position) for b in reported])
        for site, row in zip(sites, reported):
            for mine, theirs in zip(mean_levels(site), (row.level1, row.level2)):
                self.assertAlmostEqual(mine, theirs, places=7, msg=f"{site.name} {site.position}")


if __name__ == "__main__":
    unittest.main()
