#!/usr/bin/env python3
"""Runs a command, samples its runnable threads from outside, and times it.

    python3 bench/busy_threads.py [--every SECONDS] [--report FILE] -- COMMAND [ARGS...]

Every SECONDS (default 0.005) it reads the state field of
/proc/PID/task/*/stat of the command's process and counts the threads in
state R (running, or runnable and waiting for a core). At the end it writes
two lines to FILE (default: standard error):

    WALL_S USER_S SYS_S PEAK_KIB MOST_RUNNABLE
    busy threads: N samples, at most M runnable, mean X, at most T threads; runnable:samples ...

the second with how many samples saw each number of runnable threads. The
times are the command's own (wait4); the peak is the largest high-water mark
of its resident memory (VmHWM of /proc/PID/status) sampled, since the peak
that wait4 reports would count the copy of this script's memory that the
command started in. The command's output passes through; the exit status is
the command's.
"""
import argparse
import os
import subprocess
import sys
import time


def states(pid):
    """The state letter of each thread of pid; empty once it has gone."""
    out = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The name in brackets may hold spaces; the state follows it.
        at = stat.rindex(b")") + 2
        out.append(stat[at:at + 1])
    return out


def high_water_kib(pid):
    """The high-water mark of pid's resident memory in KiB, or 0."""
    try:
        with open(f"/proc/{pid}/status", "rb") as f:
            for line in f:
                if line.startswith(b"VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--every", type=float, default=0.005)
    parser.add_argument("--report")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    start = time.monotonic()
    child = subprocess.Popen(command)
    counts = {}
    most_threads = 0
    peak = 0
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            break
        peak = max(peak, high_water_kib(child.pid))
        seen = states(child.pid)
        if seen:
            running = sum(1 for s in seen if s == b"R")
            counts[running] = counts.get(running, 0) + 1
            most_threads = max(most_threads, len(seen))
        time.sleep(args.every)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    samples = sum(counts.values())
    most = max(counts) if counts else 0
    mean = sum(k * v for k, v in counts.items()) / samples if samples else 0
    spread = " ".join(f"{k}:{counts[k]}" for k in sorted(counts))
    text = (f"{wall:.2f} {usage.ru_utime:.2f} {usage.ru_stime:.2f} {peak} {most}\n"
            f"busy threads: {samples} samples, at most {most} runnable, mean {mean:.2f}, "
            f"at most {most_threads} threads; runnable:samples {spread}\n")
    if args.report:
        with open(args.report, "w") as f:
            f.write(text)
    else:
        sys.stderr.write(text)
    return child.returncode


if __name__ == "__main__":
    sys.exit(main())
