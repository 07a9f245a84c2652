"""The command line end to end on small tables: the files written, and a
clear error with nothing written for every bad input."""

import errno
import os
import signal
import stat
import subprocess
import sys
import time
import unittest

from helpers import SCRIPT, ScratchCase, distinct_colours, png_size, run_plot
from test_gather import BASES, FDR, INPUT, REGIONS


class Commands(ScratchCase):
    def setUp(self):
        super().setUp()
        for name, text in (("in.tsv", INPUT), ("bases.tsv", BASES), ("regions.tsv", REGIONS),
                           ("fdr.tsv", FDR)):
            self.write(name, text)

    def region(self, *args):
        return run_plot("region", "in.tsv", "bases.tsv", "regions.tsv", *args, cwd=self.dir)

    def test_top_regions_named_by_window_and_direction(self):
        # By q-value with an FDR report, else by score (equal scores in report order).
        for extra, names in ((["--fdr-report", "fdr.tsv"], ["chr1_100-151_UP", "chr1_120-201_DOWN"]),
                             ([], ["chr1_100-151_UP", "chr2_100-101_UP"])):
            with self.subTest(extra=extra):
                status, out, err = self.region("--top", "2", *extra, "--width", "6", "--height", "4",
                                               "--dpi", "50", "--prefix", "t_")
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, "".join(f"wrote t_{n}.png\n" for n in names))
                for n in names:
                    self.assertEqual(png_size(self.path(f"t_{n}.png")), (300, 200))

    def test_names_and_annotation(self):
        self.write("names.tsv", "group\tsample\tfile\ntreated\tT1\ta.cov\ntreated\tT2\tb.cov\n"
                                "control\tC1\tc.cov\ncontrol\tC2\td.cov\ncontrol\tC3\te.cov\n")
        self.write("genes.bed", "chr1\t95\t130\tISLAND\nchr1\t110\t400\tGENE\t0\t+\n")
        status, out, err = self.region("--region", "chr1:100-151", "--samples", "names.tsv",
                                       "--annotation", "genes.bed", "--dpi", "50")
        self.assertEqual((status, out, err), (0, "wrote region_chr1_100-151_UP.png\n", ""))
        self.assertEqual(png_size(self.path("region_chr1_100-151_UP.png")), (500, 300))
        status, out, err = run_plot("overview", "bases.tsv", "regions.tsv", "--samples", "names.tsv",
                                    "-o", "named.png", "--dpi", "50", cwd=self.dir)
        self.assertEqual((status, out, err), (0, "wrote named.png\n", ""))
        # A names file with pairs and a covariate, as zelvar-merge writes it.
        self.write("paired.tsv", "group\tsample\tfile\tpair\tage\ntreated\tT1\ta.cov\tp1\t61\n"
                                 "treated\tT2\tb.cov\tp2\t47\ncontrol\tC1\tc.cov\tp2\t47\n"
                                 "control\tC2\td.cov\tp1\t61\n")
        status, out, err = self.region("--region", "chr1:100-121", "--flank", "0", "--samples",
                                       "paired.tsv", "--dpi", "50", "--prefix", "paired-")
        self.assertEqual((status, out, err), (0, "wrote paired-chr1_100-121.png\n", ""))
        self.assertGreater(distinct_colours(self.path("paired-chr1_100-121.png")), 10)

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
        self.assertEqual(err, "warning: chr1:100-151: 1 of 4 lines of other.tsv have no site in in.tsv; "
                              "are the reports from a run on this input?\n")

    def test_overview(self):
        status, out, err = run_plot("overview", "bases.tsv", "regions.tsv", "--fdr-report", "fdr.tsv",
                                    "-o", "run.png", "--dpi", "50", cwd=self.dir)
        self.assertEqual((status, out, err), (0, "wrote run.png\n", ""))
        self.assertEqual(png_size(self.path("run.png")), (600, 570))

    def test_overview_of_a_run_without_sites(self):
        self.write("empty.tsv", "")
        status, out, err = run_plot("overview", "empty.tsv", "empty.tsv", "-o", "run.png", "--dpi", "50",
                                    cwd=self.dir)
        self.assertEqual((status, out, err), (0, "wrote run.png\n", ""))

    def test_bad_inputs(self):
        self.write("short.tsv", REGIONS + "chr1\t5\t9\tUP\t2\n")
        self.write("nobases.tsv", BASES.replace("\t0.70\t", " 0.70\t"))
        self.write("badlevel.tsv", BASES.replace("chr2\t100\t0.50", "chr2\t100\tx"))   # far from chr1
        self.write("few.tsv", "group\tsample\tfile\nA\ta1\tx\nB\tb1\ty\n")
        for name, pairs in (("same.tsv", "p1 p1 p2 p2"), ("third.tsv", "p1 p2 p1 p1"),
                            ("alone.tsv", "p1 p2 p1 p3"), ("napair.tsv", "NA p2 p1 p2")):
            self.write(name, "group\tsample\tfile\tpair\n" + "".join(
                f"{g}\t{s}\tx\t{p}\n" for (g, s), p in zip((("A", "a1"), ("A", "a2"), ("B", "b1"),
                                                            ("B", "b2")), pairs.split())))
        self.write("genes.gtf", "chr1\tsrc\tgene\t5\t9\t.\t+\t.\tgene_id \"G\";\nchr1\tsrc\tgene\t9\n")
        os.symlink("regions.tsv", self.path("alias.png"))
        region = ["region", "in.tsv", "bases.tsv", "regions.tsv"]
        cases = [
            (region + ["--region", "chr1:1,500-1,600"],
             "error: in.tsv: no sites in chr1:1,500-1,600 or its flanks (chr1:1400-1700)"),
            (region + ["--top", "1", "--width", "0.5"],
             "error: argument --width: must be from 3 to 100 inches: '0.5'"),
            (region + ["--top", "1", "--height", "nan"],
             "error: argument --height: must be from 3 to 100 inches: 'nan'"),
            (region + ["--top", "1", "--flank", "4294967297"],
             "error: argument --flank: must be from 0 to 4294967296: '4294967297'"),
            (region + ["--top", "1", "--dpi", "5000"], "error: argument --dpi: must be from 20 to 1200: '5000'"),
            (region + ["--top", "1", "--dpi", "1000", "--width", "100"],
             "error: a picture of 100000 x 6000 pixels is too large (at most 16384 on each side)"),
            (["overview", "bases.tsv", "regions.tsv", "--dpi", "1200", "--width", "20"],
             "error: a picture of 24000 x 9360 pixels is too large"),
            (region + ["--top", "1", "--samples", "few.tsv"],
             "error: few.tsv names 1 samples of A, but in.tsv has at least 2 in group 1"),
            (region + ["--top", "1", "--samples", "same.tsv"],
             "error: same.tsv:3: pair 'p1' holds two samples of group 'A' (lines 2 and 3); "
             "a pair holds one sample of each group"),
            (region + ["--top", "1", "--samples", "third.tsv"],
             "error: third.tsv:5: pair 'p1' holds a third sample (the others on lines 2 and 4); "
             "a pair holds two samples, one of each group"),
            (region + ["--top", "1", "--samples", "alone.tsv"],
             "error: alone.tsv:3: pair 'p2' holds only this sample; a pair holds two samples, "
             "one of each group"),
            (region + ["--top", "1", "--samples", "napair.tsv"],
             "error: napair.tsv:2: missing value in column 'pair'"),
            (region + ["--top", "1", "--samples", "regions.tsv"],
             "error: regions.tsv:1: expected the header group<TAB>sample<TAB>file"),
            (region + ["--top", "1", "--annotation", "genes.gtf"],
             "error: genes.gtf:2: expected 9 tab-separated fields (GTF), found 4"),
            (["region", "nothing.tsv", "bases.tsv", "regions.tsv", "--top", "1"],
             "error: nothing.tsv: No such file or directory"),
            (["region", "in.tsv", "bases.tsv", "short.tsv", "--top", "1"],
             "error: short.tsv:5: expected 6 tab-separated fields, found 5"),
            (["region", "in.tsv", "nobases.tsv", "regions.tsv", "--top", "1"],
             "error: nobases.tsv:3: expected 7 tab-separated fields, found 6"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--region", "chr1:150-100"],
             "error: argument --region: region 'chr1:150-100': end is not after start"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--region", "chr1:0-99999999999999999999"],
             "error: argument --region: region 'chr1:0-99999999999999999999': end is past 4294967296"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--top", "0"],
             "error: argument --top: must be at least 1: '0'"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv"],
             "error: one of the arguments --region --top is required"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--top", "1", "--prefix", "no/such/"],
             "error: cannot write no/such/chr1_100-151_UP.png: no directory no/such"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--top", "1", "--fdr-report", "regions.tsv"],
             "error: regions.tsv:1: not an FDR report header: lacks the column(s) chrom, start"),
            (["overview", "bases.tsv", "regions.tsv", "-o", "alias.png"],
             "error: alias.png names the same file as the input regions.tsv"),
            (["region", "in.tsv", "bases.tsv", "regions.tsv", "--region", "chr1:100-151",
              "--region", "chr1:100-151"],
             "error: region_chr1_100-151_UP.png would be written twice"),
            (["overview", "bases.tsv", "regions.tsv", "-o", "run.svg"],
             "error: run.svg: the picture must end in .png or .pdf"),
            (["overview", "nobases.tsv", "regions.tsv", "-o", "run.png"],
             "error: nobases.tsv:3: expected 7 tab-separated fields, found 6"),
            (["region", "in.tsv", "badlevel.tsv", "regions.tsv", "--region", "chr1:100-151"],
             "error: badlevel.tsv:5: level of group 1 is not a number: 'x'"),
            (["overview", "badlevel.tsv", "regions.tsv", "-o", "run.png"],
             "error: badlevel.tsv:5: level of group 1 is not a number: 'x'"),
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

    def test_standard_output_into_an_input_is_refused(self):
        with open(self.path("regions.tsv"), "rb") as f:
            before = f.read()
        with open(self.path("regions.tsv"), "ab") as out:
            p = subprocess.run([sys.executable, SCRIPT, "overview", "bases.tsv", "regions.tsv"],
                               cwd=self.dir, stdout=out, stderr=subprocess.PIPE, text=True)
        self.assertEqual((p.returncode, p.stderr),
                         (1, "error: standard output names the same file as the input regions.tsv\n"))
        with open(self.path("regions.tsv"), "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertNotIn("overview.png", self.listing())

    def test_a_signal_ends_the_run_with_nothing_written(self):
        # The signal finds the run waiting for the per-base report, a FIFO.
        # SIGHUP is what a closed terminal sends.
        os.mkfifo(self.path("slow.tsv"))
        for signum, name in ((signal.SIGHUP, "SIGHUP"), (signal.SIGTERM, "SIGTERM")):
            with self.subTest(signal=name):
                p = subprocess.Popen([sys.executable, SCRIPT, "overview", "slow.tsv", "regions.tsv"],
                                     cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                writer = open_when_read(self.path("slow.tsv"), p)
                p.send_signal(signum)
                out, err = p.communicate()
                os.close(writer)
                self.assertEqual((p.returncode, out, err), (128 + signum, "", f"error: interrupted ({name})\n"))
                self.assertEqual(self.listing(), ["bases.tsv", "fdr.tsv", "in.tsv", "regions.tsv", "slow.tsv"])

    def test_failed_run_keeps_the_older_picture(self):
        old = self.write("region_chr1_100-151_UP.png", "an older picture")
        self.write("bad_bases.tsv", BASES + "chr1\t300\tx\n")
        status, _, err = run_plot("region", "in.tsv", "bad_bases.tsv", "regions.tsv", "--top", "1",
                                  cwd=self.dir)
        self.assertEqual(status, 1)
        self.assertIn("bad_bases.tsv:6:", err)
        with open(old) as f:
            self.assertEqual(f.read(), "an older picture")
        self.assertFalse([n for n in os.listdir(self.dir) if n.endswith(".tmp")])

    def test_pictures_go_through_links(self):
        os.mkdir(self.path("shared"))
        self.write("shared/run.png", "older")
        os.symlink("shared/run.png", self.path("link.png"))
        status, out, err = run_plot("overview", "bases.tsv", "regions.tsv", "--dpi", "50",
                                    "-o", "link.png", cwd=self.dir)
        self.assertEqual((status, out, err), (0, "wrote link.png\n", ""))
        self.assertTrue(os.path.islink(self.path("link.png")))
        self.assertEqual(png_size(self.path("shared/run.png")), (600, 390))
        self.assertFalse([n for n in os.listdir(self.dir) + os.listdir(self.path("shared"))
                          if n.endswith(".tmp")])

    @unittest.skipUnless(os.geteuid() == 0, "making device nodes needs root")
    def test_pictures_go_into_devices_never_over_them(self):
        os.mknod(self.path("null.png"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.mknod(self.path("full.png"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        os.symlink("null.png", self.path("to-null.png"))
        overview = ["overview", "bases.tsv", "regions.tsv", "--dpi", "50"]
        self.assertEqual(run_plot(*overview, "-o", "null.png", cwd=self.dir), (0, "wrote null.png\n", ""))
        self.assertEqual(run_plot(*overview, "-o", "to-null.png", cwd=self.dir)[0], 0)
        status, out, err = run_plot(*overview, "-o", "full.png", cwd=self.dir)
        self.assertEqual((status, out, err), (1, "", "error: full.png: cannot write: No space left on device\n"))
        # A null device may be an input and an output at once: writing it changes no file.
        status, out, _ = run_plot("overview", "null.png", "regions.tsv", "-o", "null.png", cwd=self.dir)
        self.assertEqual((status, out), (0, "wrote null.png\n"))
        for name in ("null.png", "full.png"):
            self.assertTrue(stat.S_ISCHR(os.stat(self.path(name)).st_mode), name)
        self.assertFalse([n for n in os.listdir(self.dir) if n.endswith(".tmp")])

def open_when_read(fifo, process):
    """The FIFO's writing end, once the process has opened it and waits in
    a read of it; fails as soon as the process ends instead."""
    for _ in range(1000):
        if process.poll() is not None:
            raise AssertionError(f"the run ended first: {process.communicate()}")
        try:
            writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as e:
            if e.errno != errno.ENXIO:   # ENXIO: no reader yet
                raise
        time.sleep(0.02)
    else:
        raise AssertionError(f"{fifo} was never opened")
    wait_in_read(process)
    return writer


def wait_in_read(process):
    """Waits until the process sleeps in a read, where a signal interrupts
    it. A signal that lands between its open of the FIFO and that read
    finds Python between bytecodes: its handler would run only once the
    read returned, and the read would wait for the writer for ever. Where
    the kernel does not tell what a process waits in, returns at once."""
    for _ in range(1000):
        try:
            with open(f"/proc/{process.pid}/wchan") as f:
                waiting = f.read()
        except OSError:
            return
        if waiting in ("", "0") or "pipe_read" in waiting:
            return
        if process.poll() is not None:
            return
        time.sleep(0.01)


if __name__ == "__main__":
    unittest.main()
