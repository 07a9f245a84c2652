"""Readers of the input and of the three reports."""

import gzip
import unittest

from helpers import ScratchCase
from zelvar_plot.tables import (Sample, TableError, base_rows, input_sites, parse_input_line,
                                parse_window, read_fdr, read_regions)


class InputLines(unittest.TestCase):
    def test_samples_kept_as_the_loader_keeps_them(self):
        # line, group 1 kept as (column, meth, unmeth), group 2 likewise; None: line skipped
        cases = [
            ("chr1 468 5,0,3 2,0,1 4,6 0,1", [(0, 5, 2), (2, 3, 1)], [(0, 4, 0), (1, 6, 1)]),
            ("chr1\t10\t1,,2\t1,1,1\t3\t3", [(0, 1, 1), (2, 2, 1)], [(0, 3, 3)]),
            ("chr1 10 1,2,3 4,5 6 7", [(0, 1, 4), (1, 2, 5)], [(0, 6, 7)]),      # unequal lists
            ("chr1 10 -1,2 4,5 6 7", [(1, 2, 5)], [(0, 6, 7)]),                  # negative count
            ("chr1 10 0.4,2 0.3,5, 6 7", [(1, 2, 5)], [(0, 6, 7)]),              # rounds to no coverage
            ("chr1 10 3x,y,2 1,4,2 6 7", [(2, 2, 2)], [(0, 6, 7)]),             # not numbers
            ("chr1 10 2.5,1e1,+.5,5. 1,0,1,0 6 7",
             [(0, 2.5, 1), (1, 10, 0), (2, 0.5, 1), (3, 5, 0)], [(0, 6, 7)]),
            ("chr1 10 nan,inf,1e,2 1,1,1,1 6 7", [(3, 2, 1)], [(0, 6, 7)]),
            ("chr1 10 16777216,16777217 1,1 6 7", [(0, 16777216, 1)], [(0, 6, 7)]),  # at most 2^24
            ("chr1 0010 1 1 6 7", [(0, 1, 1)], [(0, 6, 7)]),                     # leading zeros
            ("chr1 4294967296 1 1 6 7", None, None),                              # position too large
            ("chr1 -5 1 1 6 7", None, None),
            ("chr1 10 0 0 6 7", None, None),                                     # group 1 left empty
            ("chr1 10 5 5 0 0", None, None),                                     # group 2 left empty
            ("chr1 10 5 5", None, None),                                         # fields missing
            ("chrom pos m1 u1 m2 u2", None, None),                               # a header
            ("", None, None),
        ]
        for line, g1, g2 in cases:
            with self.subTest(line=line):
                site = parse_input_line(line)
                if g1 is None:
                    self.assertIsNone(site)
                    continue
                self.assertEqual((site.name, site.position), ("chr1", int(line.split()[1])))
                self.assertEqual(site.group1, tuple(Sample(*s) for s in g1))
                self.assertEqual(site.group2, tuple(Sample(*s) for s in g2))


class CloseSites(ScratchCase):
    def test_sites_less_than_2_bases_after_the_kept_one_are_skipped(self):
        path = self.write("in.tsv", "chr1 100 1 1 1 1\nchr1 101 1 1 1 1\nchr1 101 1 1 1 1\n"
                                    "chr1 102 1 1 1 1\nchr1 103 0 0 1 1\nchr1 104 1 1 1 1\n"
                                    "chr2 104 1 1 1 1\nchr2 50 1 1 1 1\n")
        kept = [(s.name, s.position) for s in input_sites(path)]
        # 101 twice: 1 base after 100; 102: 2 after 100; 103 has no coverage, so
        # 104 is compared with 102; a new sequence or a lower position is a new block.
        self.assertEqual(kept, [("chr1", 100), ("chr1", 102), ("chr1", 104), ("chr2", 104), ("chr2", 50)])
        self.assertEqual(len(list(input_sites(path, close_sites=True))), 7)


class Reports(ScratchCase):
    def test_region_report(self):
        path = self.write("r.tsv", "chr1\t100\t151\tUP\t12\t0.235294\nchr2\t5\t9\tDOWN\t1e+21\t2.5e+20\n")
        regions = read_regions(path)
        self.assertEqual([(r.name, r.start, r.end, r.direction, r.score) for r in regions],
                         [("chr1", 100, 151, "UP", 12.0), ("chr2", 5, 9, "DOWN", 1e21)])

    def test_bad_lines_name_file_line_and_reason(self):
        good = "chr1\t100\t151\tUP\t12\t0.235294\n"
        cases = [
            ("chr1\t100\t151\tUP\t12\n", "expected 6 tab-separated fields, found 5"),
            ("chr1 100 151 UP 12 0.2\n", "expected 6 tab-separated fields, found 1"),
            ("chr1\t100\t151\tUP\tbig\t0.2\n", "score is not a number"),
            ("chr1\t-4\t151\tUP\t12\t0.2\n", "start is not an unsigned integer"),
            ("chr1\t151\t151\tUP\t12\t0.2\n", "end 151 is not after start 151"),
            ("chr1\t100\t151\tup\t12\t0.2\n", "direction is not UP or DOWN"),
        ]
        for bad, reason in cases:
            with self.subTest(bad=bad):
                path = self.write("r.tsv", good + bad)
                with self.assertRaises(TableError) as e:
                    read_regions(path)
                self.assertIn(f"{path}:2: {reason}", str(e.exception))

    def test_per_base_report(self):
        path = self.write("b.tsv", "chr1\t468\t0.5\t0.25\t9.9e-01\t1.0e-41\t1.0e-02\n")
        (row,) = base_rows(path)
        self.assertEqual(tuple(row), ("chr1", 468, 0.5, 0.25, 0.99, 1e-41, 0.01))
        self.write("b.tsv", "chr1\t468\t0.5\t0.25\t9.9e-01\t1.0e-41\n")
        with self.assertRaisesRegex(TableError, r"b.tsv:1: expected 7 tab-separated fields, found 6"):
            list(base_rows(path))

    def test_compressed_report(self):
        path = self.path("r.tsv.gz")
        with gzip.open(path, "wt") as f:
            f.write("chr1\t100\t151\tUP\t12\t0.235294\n")
        self.assertEqual(read_regions(path)[0].end, 151)

    def test_missing_file(self):
        with self.assertRaisesRegex(TableError, r"nothing.tsv: No such file or directory"):
            read_regions(self.path("nothing.tsv"))


class FdrReport(ScratchCase):
    def test_read_by_column_name(self):
        # The header with or without its '#'; columns in any order, others passed over.
        for mark in ("#", ""):
            with self.subTest(mark=mark):
                path = self.write("f.tsv", f"{mark}chrom\tstart\tend\tdirection\tsites\tqvalue\tfdr"
                                           "\tstatistic\tscore\tfound\tdifference\n"
                                           "chr1\t100\t151\tUP\t3\t0.01\t0.02\t8.5\t12\tposterior\t0.3\n"
                                           "chr1\t300\t380\tDOWN\t4\tNA\tNA\tNA\t2.5\tboth\tNA\n")
                rows = read_fdr(path)
                self.assertEqual(tuple(rows[0]), ("chr1", 100, 151, "UP", 12.0, 8.5, 0.02, 0.01, 0.3, "posterior"))
                self.assertEqual(tuple(rows[1]), ("chr1", 300, 380, "DOWN", 2.5, None, None, None, None, "both"))
        # Without found and difference (older reports) both are None.
        path = self.write("f.tsv", "chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue\n"
                                   "chr1\t1\t5\tUP\t1\t1\t0.1\t0.1\n")
        self.assertEqual(tuple(read_fdr(path)[0])[-2:], (None, None))

    def test_bad_reports(self):
        cases = [
            ("chr1\t100\t151\tUP\t12\t8\t0.1\t0.1\n", "f.tsv:1: not an FDR report header: lacks the column(s) chrom, start, end, direction, score"),
            ("#chrom\tstart\tend\tdirection\tscore\n", "f.tsv:1: not an FDR report header: lacks the column(s) statistic, fdr, qvalue"),
            ("#chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue\nchr1\t1\t5\tUP\t1\t1\t0.1\n",
             "f.tsv:2: expected 8 tab-separated fields, found 7"),
            ("#chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue\nchr1\t1\t5\tUP\t1\t1\tx\t0.1\n",
             "f.tsv:2: fdr is not a number: 'x'"),
            ("chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue\nchr1\t1\t5\tup\t1\t1\t1\t0.1\n",
             "f.tsv:2: direction is not UP or DOWN: 'up'"),
            ("chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue\tfound\nchr1\t1\t5\tUP\t1\t1\t1\t0.1\tmodel\n",
             "f.tsv:2: found is not posterior, statistic, both: 'model'"),
            ("chrom\tstart\tend\tdirection\tscore\tstatistic\tfdr\tqvalue\tdifference\nchr1\t1\t5\tUP\t1\t1\t1\t0.1\t-\n",
             "f.tsv:2: difference is not a number: '-'"),
            ("", "f.tsv: empty file"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                path = self.write("f.tsv", text)
                with self.assertRaises(TableError) as e:
                    read_fdr(path)
                self.assertIn(message, str(e.exception))


class Windows(unittest.TestCase):
    def test_window_text(self):
        self.assertEqual(parse_window("chr1:30791-31025"), ("chr1", 30791, 31025))
        self.assertEqual(parse_window("chr1:1,000-2,500"), ("chr1", 1000, 2500))
        self.assertEqual(parse_window("HLA-A*01:01:10-20"), ("HLA-A*01:01", 10, 20))
        for bad in ("chr1", "chr1:100", "chr1:200-100", "chr1:5-5", "chr1:a-b", ":1-2"):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                parse_window(bad)


if __name__ == "__main__":
    unittest.main()
