"""Command line of zelvar-plot: subcommands region and overview."""

import argparse
import os
import re
import sys
import tempfile

from . import gather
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
_count = _checked(int, "whole number", lambda v: v >= 0, "must not be negative")
_positive_float = _checked(float, "number", lambda v: v > 0, "must be positive")


def _window(text):
    try:
        return parse_window(text)
    except ValueError as e:
        raise argparse.ArgumentTypeError(str(e)) from None


def _add_size(p, width, height, dpi, height_text=None):
    p.add_argument("--width", type=_positive_float, default=width, metavar="INCHES",
                   help=f"default {width:g}")
    p.add_argument("--height", type=_positive_float, default=height, metavar="INCHES",
                   help=f"default {height_text or f'{height:g}'}")
    p.add_argument("--dpi", type=_positive_int, default=dpi,
                   help=f"pixels per inch of a PNG (default {dpi})")


def make_parser():
    top = Parser(prog="zelvar-plot",
                 description="Pictures of a zelvar run, drawn from its input and reports.")
    sub = top.add_subparsers(dest="command", required=True, metavar="{region,overview}",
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
                       help="draw the N regions of highest score")
    r.add_argument("--fdr-report", metavar="FILE", help="FDR report of the run, for q-values")
    r.add_argument("--flank", type=_count, metavar="BASES",
                   help="bases shown on each side (default: the region's length, at least 100)")
    r.add_argument("--prefix", default="region_",
                   help="start of each file name, may include a directory (default region_); "
                        "the name goes on with chr_start-end and the direction")
    r.add_argument("--noncpg", action="store_true",
                   help="the run used --noncpg: keep input sites less than 2 bases apart, "
                        "which a CpG run skips")
    r.add_argument("--format", choices=FORMATS, default="png", help="default png")
    _add_size(r, 10.0, 6.0, 150)

    o = sub.add_parser("overview", help="one page for a whole run",
                       description="Draws one page summarising a run.")
    o.add_argument("bases", help="the per-base report (output1)")
    o.add_argument("regions", help="the region report (output2)")
    o.add_argument("--fdr-report", metavar="FILE", help="FDR report of the run")
    o.add_argument("-o", "--output", default="overview.png",
                   help="the picture, .png or .pdf (default overview.png)")
    _add_size(o, 12.0, None, 110, "7.8, or 11.4 with an FDR report")
    return top


def _safe(name):
    return re.sub(r"[^A-Za-z0-9._-]", "_", name)


def region_file_name(prefix, target: gather.Target, fmt):
    name = f"{prefix}{_safe(target.name)}_{target.focus_start}-{target.focus_end}"
    if target.focus is not None:
        name += f"_{target.focus.direction}"
    return f"{name}.{fmt}"


def _check_writable_dir(path):
    folder = os.path.dirname(path) or "."
    if not os.path.isdir(folder):
        raise UsageError(f"cannot write {path}: no directory {folder}")
    if not os.access(folder, os.W_OK):
        raise UsageError(f"cannot write {path}: directory {folder} is not writable")


def save_figure(fig, path, fmt, dpi):
    """Writes the picture next to its destination and moves it into place,
    so a failed write leaves no partial file and an older picture intact."""
    folder = os.path.dirname(path) or "."
    fd, scratch = tempfile.mkstemp(prefix=".zelvar-plot-", suffix="." + fmt, dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, format=fmt, dpi=dpi)
        os.chmod(scratch, 0o666 & ~_umask())
        os.replace(scratch, path)
    except BaseException:
        os.unlink(scratch)
        raise


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _targets(args, regions):
    if args.top is not None:
        if not regions:
            raise UsageError(f"{args.regions}: no regions to draw")
        return [gather.make_target(r.name, r.start, r.end, args.flank, r)
                for r in gather.best_regions(regions, args.top)]
    return [gather.make_target(name, start, end, args.flank,
                               gather.find_region(regions, name, start, end))
            for name, start, end in args.region]


def run_region(args):
    from .region_figure import draw_region
    import matplotlib.pyplot as plt
    regions = read_regions(args.regions)
    fdr_rows = read_fdr(args.fdr_report) if args.fdr_report else None
    targets = _targets(args, regions)
    paths = [region_file_name(args.prefix, t, args.format) for t in targets]
    for path in paths:
        _check_writable_dir(path)
    views = gather.gather_region_views(args.input, args.bases, regions, targets, fdr_rows,
                                       close_sites=args.noncpg)
    for view, path in zip(views, paths):
        stray = gather.unmatched_lines(view)
        if stray:
            t = view.target
            sys.stderr.write(f"warning: {t.name}:{t.start}-{t.end}: {stray} of {len(view.bases)} lines "
                             f"of {args.bases} have no site in {args.input}; are the reports from "
                             "a run on this input?\n")
        fig = draw_region(view, args.width, args.height, args.dpi)
        save_figure(fig, path, args.format, args.dpi)
        plt.close(fig)
        print(f"wrote {path}")


def run_overview(args):
    from .overview_figure import draw_overview
    fmt = os.path.splitext(args.output)[1].lower().lstrip(".")
    if fmt not in FORMATS:
        raise UsageError(f"{args.output}: the picture must end in .png or .pdf")
    _check_writable_dir(args.output)
    regions = read_regions(args.regions)
    fdr_rows = read_fdr(args.fdr_report) if args.fdr_report else None
    data = gather.gather_overview(args.bases, regions, fdr_rows)
    fig = draw_overview(data, args.width, args.height, args.dpi)
    save_figure(fig, args.output, fmt, args.dpi)
    print(f"wrote {args.output}")


def main(argv=None):
    args = make_parser().parse_args(argv)
    try:
        (run_region if args.command == "region" else run_overview)(args)
    except (TableError, UsageError) as e:
        sys.stderr.write(f"error: {e}\n")
        return 1
    except OSError as e:
        sys.stderr.write(f"error: {e.filename or ''}: {e.strerror or e}\n")
        return 1
    return 0
