"""Command line of zelvar-plot: subcommands region and overview."""

import argparse
import os
import re
import sys

from . import gather
from .output_file import (Interrupted, OutputFile, WriteError, catch_signals, guard_files,
                          interrupted_status)
from .samples import DEFAULT_NAMES, read_sample_names
from .tables import TableError, parse_window, read_fdr, read_regions

FORMATS = ("png", "pdf")


class UsageError(Exception):
    pass


class Parser(argparse.ArgumentParser):
    """Reports a rejected command line as 'error: ...' with the usage, status 1."""

    def error(self, message):
        sys.stderr.write(f"error: {message}\n")
        self.print_usage(sys.stderr)
        sys.exit(1)


def _checked(convert, kind, ok, rule):
    """An argparse type: convert the text, then require ok(value)."""

    def parse(text):
        try:
            value = convert(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a {kind}: {text!r}") from None
        if not ok(value):
            raise argparse.ArgumentTypeError(f"{rule}: {text!r}")
        return value

    return parse


_positive_int = _checked(int, "whole number", lambda v: v >= 1, "must be at least 1")
# A flank reaches at most across the positions a report can hold.
_flank = _checked(int, "whole number", lambda v: 0 <= v <= 2 ** 32, f"must be from 0 to {2 ** 32}")

# Bounds of the picture size: below them the panels and labels do not fit,
# above them matplotlib runs out of room or memory.
MIN_INCHES, MAX_INCHES = 3.0, 100.0
MIN_DPI, MAX_DPI = 20, 1200
MAX_PIXELS = 16384   # on each side of a PNG


def _inches(text):
    return _checked(float, "number", lambda v: MIN_INCHES <= v <= MAX_INCHES,
                    f"must be from {MIN_INCHES:g} to {MAX_INCHES:g} inches")(text)


_dpi = _checked(int, "whole number", lambda v: MIN_DPI <= v <= MAX_DPI,
                f"must be from {MIN_DPI} to {MAX_DPI}")


def _window(text):
    try:
        return parse_window(text) + (text,)
    except ValueError as e:
        raise argparse.ArgumentTypeError(str(e)) from None


def _add_size(p, width, height, dpi, height_text=None):
    p.add_argument("--width", type=_inches, default=width, metavar="INCHES",
                   help=f"from {MIN_INCHES:g} to {MAX_INCHES:g} (default {width:g})")
    p.add_argument("--height", type=_inches, default=height, metavar="INCHES",
                   help=f"from {MIN_INCHES:g} to {MAX_INCHES:g} (default {height_text or f'{height:g}'})")
    p.add_argument("--dpi", type=_dpi, default=dpi,
                   help=f"pixels per inch of a PNG, from {MIN_DPI} to {MAX_DPI} (default {dpi}); "
                        f"a PNG has at most {MAX_PIXELS} pixels on each side")


def _check_pixels(fmt, width, height, dpi):
    if fmt != "png":
        return
    w, h = round(width * dpi), round(height * dpi)
    if max(w, h) > MAX_PIXELS:
        raise UsageError(f"a picture of {w} x {h} pixels is too large (at most {MAX_PIXELS} on each "
                         "side): lower --dpi, --width or --height")


def _add_samples(p):
    p.add_argument("--samples", metavar="FILE",
                   help="the names file zelvar-merge writes beside its table (group, sample, "
                        "file): groups, samples and directions are named after it")


def make_parser():
    top = Parser(prog="zelvar-plot",
                 description="Pictures of a zelvar run, drawn from its input and reports.")
    sub = top.add_subparsers(dest="command", required=True, metavar="{region,overview,samples}",
                             parser_class=Parser)

    r = sub.add_parser("region", help="one picture per region: levels, posteriors, calls",
                       description="Draws one picture per region, with a flank on each side.")
    r.add_argument("input", help="the count input of the run")
    r.add_argument("bases", help="the per-base report (output1)")
    r.add_argument("regions", help="the region report (output2)")
    which = r.add_mutually_exclusive_group(required=True)
    which.add_argument("--region", type=_window, action="append", metavar="CHR:START-END",
                       help="a window to draw, as in the region report: START the first base, "
                            "END one past the last (may be given more than once)")
    which.add_argument("--top", type=_positive_int, metavar="N",
                       help="draw the N best regions: with --fdr-report those of the FDR report "
                            "by q-value, ties with the posteriors' agreement and the larger difference first; "
                            "else the called regions by score, "
                            "scores of 1e20 and more last")
    r.add_argument("--fdr-report", metavar="FILE", help="FDR report of the run, for q-values")
    r.add_argument("--annotation", metavar="FILE",
                   help="genes or CpG islands to draw under the posteriors, as BED or GTF")
    _add_samples(r)
    r.add_argument("--flank", type=_flank, metavar="BASES",
                   help="bases shown on each side (default: the region's length, at least 100)")
    r.add_argument("--prefix", default="region_",
                   help="start of each file name, may include a directory (default region_); "
                        "the name goes on with chr_start-end and the direction")
    r.add_argument("--noncpg", action="store_true",
                   help="the run used --noncpg: keep input sites less than 2 bases apart, "
                        "which a CpG run skips")
    r.add_argument("--format", choices=FORMATS, default="png", help="default png")
    _add_size(r, 10.0, 6.0, 150)

    s = sub.add_parser("samples", help="one page on the samples, before the calls",
                       description="Draws one page on the samples of a count input: each sample's "
                                   "coverage, level distribution and sites without reads, the "
                                   "correlation of their levels and a PCA, coloured by group.")
    s.add_argument("input", help="the count input of the run")
    _add_samples(s)
    s.add_argument("--min-reads", type=_positive_int, default=5, metavar="N",
                   help="reads a sample needs at a site for its level to count in the level "
                        "distribution, the correlation and the PCA (default 5)")
    s.add_argument("--noncpg", action="store_true",
                   help="the run used --noncpg: keep input sites less than 2 bases apart")
    s.add_argument("-o", "--output", default="samples.png",
                   help="the picture, .png or .pdf (default samples.png)")
    _add_size(s, 15.0, 9.0, 100)

    o = sub.add_parser("overview", help="one page for a whole run",
                       description="Draws one page summarising a run.")
    o.add_argument("bases", help="the per-base report (output1)")
    o.add_argument("regions", help="the region report (output2)")
    o.add_argument("--fdr-report", metavar="FILE", help="FDR report of the run")
    _add_samples(o)
    o.add_argument("-o", "--output", default="overview.png",
                   help="the picture, .png or .pdf (default overview.png)")
    _add_size(o, 12.0, None, 110, "7.8, or 11.4 with an FDR report")
    return top


def _safe(name):
    return re.sub(r"[^A-Za-z0-9._-]", "_", name)


def region_file_name(prefix, target: gather.Target, fmt):
    name = f"{prefix}{_safe(target.name)}_{target.focus_start}-{target.focus_end}"
    direction = target.run.direction if target.run is not None else \
        target.focus.direction if target.focus is not None else None
    if direction is not None:
        name += f"_{direction}"
    return f"{name}.{fmt}"


def _check_writable_dir(path):
    folder = os.path.dirname(path) or "."
    if not os.path.isdir(folder):
        raise UsageError(f"cannot write {path}: no directory {folder}")
    if not os.access(folder, os.W_OK):
        raise UsageError(f"cannot write {path}: directory {folder} is not writable")


def save_figure(fig, path, fmt, dpi):
    """A failed write leaves no partial file and an older picture intact."""
    with OutputFile(path) as out:
        fig.savefig(out.file, format=fmt, dpi=dpi)


def _targets(args, regions, fdr_rows):
    if args.top is not None and fdr_rows is not None:
        if not fdr_rows:
            raise UsageError(f"{args.fdr_report}: no regions to draw")
        return [gather.make_target(r.name, r.start, r.end, args.flank,
                                   gather.find_region(regions, r.name, r.start, r.end, r.direction),
                                   run=r)
                for r in gather.best_runs(fdr_rows, args.top)]
    if args.top is not None:
        if not regions:
            raise UsageError(f"{args.regions}: no regions to draw")
        return [gather.make_target(r.name, r.start, r.end, args.flank, r)
                for r in gather.best_regions(regions, args.top)]
    # A window with the bounds of an FDR-report region is that region, q-value and all.
    targets = []
    for name, start, end, text in args.region:
        focus = gather.find_region(regions, name, start, end)
        run = gather.find_run(fdr_rows, name, start, end, focus.direction if focus else None)
        targets.append(gather.make_target(name, start, end, args.flank, focus, asked=text, run=run))
    return targets


def _names(args, views=()):
    """The names file, checked against the sample columns seen."""
    if not args.samples:
        return DEFAULT_NAMES
    names = read_sample_names(args.samples)
    for view in views:
        for t in gather.sample_traces(view.sites):
            if t.index >= len(names.samples[t.group - 1]):
                raise TableError(f"{args.samples} names {len(names.samples[t.group - 1])} samples of "
                                 f"{names.groups[t.group - 1]}, but {args.input} has at least "
                                 f"{t.index + 1} in group {t.group}")
    return names


def run_region(args):
    from .annotation import read_annotation
    from .region_figure import draw_region
    import matplotlib.pyplot as plt
    _check_pixels(args.format, args.width, args.height, args.dpi)
    regions = read_regions(args.regions)
    fdr_rows = read_fdr(args.fdr_report) if args.fdr_report else None
    names = _names(args)
    targets = _targets(args, regions, fdr_rows)
    paths = [region_file_name(args.prefix, t, args.format) for t in targets]
    for path in paths:
        _check_writable_dir(path)
    guard_files(paths, [f for f in (args.input, args.bases, args.regions, args.fdr_report,
                                      args.samples, args.annotation) if f])
    views = gather.gather_region_views(args.input, args.bases, regions, targets, fdr_rows,
                                       close_sites=args.noncpg)
    names = _names(args, views)
    features = [None] * len(views)
    if args.annotation:
        features = read_annotation(args.annotation, [(t.name, t.start, t.end) for t in targets])
    for view, path, feats in zip(views, paths, features):
        stray = gather.unmatched_lines(view)
        if stray:
            sys.stderr.write(f"warning: {view.target.asked}: {stray} of {len(view.bases)} lines "
                             f"of {args.bases} have no site in {args.input}; are the reports from "
                             "a run on this input?\n")
        fig = draw_region(view, args.width, args.height, args.dpi, names, feats)
        try:
            save_figure(fig, path, args.format, args.dpi)
        finally:
            plt.close(fig)
        print(f"wrote {path}", flush=True)


def run_overview(args):
    from .overview_figure import default_height, draw_overview
    fmt = _picture_format(args.output)
    height = args.height or default_height(args.fdr_report is not None)
    _check_pixels(fmt, args.width, height, args.dpi)
    _check_writable_dir(args.output)
    guard_files([args.output], [f for f in (args.bases, args.regions, args.fdr_report, args.samples) if f])
    regions = read_regions(args.regions)
    fdr_rows = read_fdr(args.fdr_report) if args.fdr_report else None
    names = _names(args)
    data = gather.gather_overview(args.bases, regions, fdr_rows)
    fig = draw_overview(data, args.width, args.height, args.dpi, names)
    save_figure(fig, args.output, fmt, args.dpi)
    print(f"wrote {args.output}")


def _picture_format(path):
    fmt = os.path.splitext(path)[1].lower().lstrip(".")
    if fmt not in FORMATS:
        raise UsageError(f"{path}: the picture must end in .png or .pdf")
    return fmt


def run_samples(args):
    from .sample_summary import summarise_samples
    from .samples_figure import draw_samples
    from .style import count_text
    import matplotlib.pyplot as plt
    fmt = _picture_format(args.output)
    _check_pixels(fmt, args.width, args.height, args.dpi)
    _check_writable_dir(args.output)
    guard_files([args.output], [f for f in (args.input, args.samples) if f])
    names = read_sample_names(args.samples) if args.samples else DEFAULT_NAMES
    data = summarise_samples(args.input, args.min_reads, close_sites=args.noncpg)
    if data.sites == 0:
        raise TableError(f"{args.input}: no sites")
    known = [len(names.samples[0]), len(names.samples[1])]
    if args.samples and data.columns != known:
        raise TableError(f"{args.samples} names {known[0]} + {known[1]} samples, but {args.input} has "
                         f"{data.columns[0]} + {data.columns[1]}")
    labels = [names.sample(*data.sample(k)) for k in range(sum(data.columns))]
    title = (f"samples of {os.path.basename(args.input)}: {names.groups[0]} ({data.columns[0]}) v "
             f"{names.groups[1]} ({data.columns[1]}), {count_text(data.sites)} sites")
    fig = draw_samples(data, args.width, args.height, args.dpi, names, labels, title)
    try:
        save_figure(fig, args.output, fmt, args.dpi)
    finally:
        plt.close(fig)
    print(f"wrote {args.output}")


COMMANDS = {"region": run_region, "overview": run_overview, "samples": run_samples}


def main(argv=None):
    args = make_parser().parse_args(argv)
    catch_signals()
    try:
        COMMANDS[args.command](args)
    except (TableError, UsageError, WriteError) as e:
        sys.stderr.write(f"error: {e}\n")
        return 1
    except OSError as e:
        where = f"{e.filename}: " if e.filename else ""
        sys.stderr.write(f"error: {where}{e.strerror or e}\n")
        return 1
    except MemoryError:
        sys.stderr.write("error: out of memory while drawing; try a smaller picture or window\n")
        return 1
    except Interrupted as e:
        return interrupted_status(e)
    return 0
