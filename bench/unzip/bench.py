#!/usr/bin/env python3
"""Runs the extractor and its peers side by side on the benchmark archives, one core each,
and prints MB/s of uncompressed output per tool and the ratio of ours to the fastest peer.
Times are CPU times (user + system) of the child; output goes to a tmpfs folder so that the
disk does not decide. The tools take turns in each repetition (ours, then each peer), each
figure is the median of the repetitions, and the ratio is the median of the repetitions' own
ratios with their lowest and highest. The date and the load average open and close the run.
On the deflated archives decode_inprocess then compares our inflate with libdeflate's, both in
memory with the CRC, timed inside the process (decode_inprocess.cpp).
Usage: bench.py <qrxunzip> <inflate_reference> <decode_inprocess> <archive folder> [repetitions [archive...]]
(the archives by name, all of them by default)"""
import os
import resource
import shutil
import subprocess
import statistics
import sys
import time
import zipfile

OUT = "/dev/shm/qrx-bench-out"
CORE = ["taskset", "-c", "0"]


def cpu_seconds(command, stdout=subprocess.DEVNULL, env=None):
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run(CORE + command, stdout=stdout, stderr=subprocess.DEVNULL, env=env)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    shutil.rmtree(OUT, ignore_errors=True)
    seconds = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return seconds, result.returncode


def python_command(archive, mode):
    action = "z.extractall(%r)" % OUT if mode == "extract" else "assert z.testzip() is None"
    return ["python3", "-c", "import zipfile; z = zipfile.ZipFile(%r); %s" % (archive, action)]


def tools(qrxunzip, reference, archive, deflated):
    tmp_env = dict(os.environ, TMPDIR="/dev/shm")
    rows = [
        ("extract", "qrxunzip", [qrxunzip, "-q", "extract", archive, OUT], None),
        ("extract", "unzip", ["unzip", "-qq", "-o", archive, "-d", OUT], None),
        ("extract", "7zz", ["7zz", "x", "-y", "-mmt1", "-bso0", "-bsp0", "-o" + OUT, archive], None),
        ("extract", "python", python_command(archive, "extract"), None),
        ("test", "qrxunzip", [qrxunzip, "-q", "test", archive], tmp_env),
        ("test", "unzip", ["unzip", "-tqq", archive], None),
        ("test", "7zz", ["7zz", "t", "-mmt1", "-bso0", "-bsp0", archive], None),
        ("test", "python", python_command(archive, "test"), None),
        ("pipe", "unzip -p", ["unzip", "-p", archive], None),
    ]
    if deflated:
        rows += [("decode", "zlib", [reference, "zlib", archive], None),
                 ("decode", "libdeflate", [reference, "libdeflate", archive], None)]
    return rows


def load_line():
    return "%s, load average %.2f %.2f %.2f" % ((time.strftime("%Y-%m-%d %H:%M"),) + os.getloadavg())


def main():
    qrxunzip, reference, inprocess, folder = sys.argv[1:5]
    repetitions = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    names = sys.argv[6:] or ["large.zip", "large-stored.zip", "mixed.zip", "mixed-stored.zip", "small.zip",
                             "small-stored.zip", "shrunk.zip", "imploded.zip"]
    print("start:", load_line())
    print("%-18s %-8s %-11s %9s %8s" % ("archive", "mode", "tool", "MB/s", "cpu s"))
    failures = 0
    for name in names:
        archive = os.path.join(folder, name)
        with zipfile.ZipFile(archive) as z:
            infos = z.infolist()
        megabytes = sum(i.file_size for i in infos) / 1e6
        deflated = all(i.compress_type == zipfile.ZIP_DEFLATED for i in infos)
        rows = tools(qrxunzip, reference, archive, deflated)
        seconds, failed = {}, set()
        for _ in range(repetitions):
            for mode, tool, command, env in rows:
                spent, code = cpu_seconds(command, env=env)
                seconds.setdefault((mode, tool), []).append(spent)
                if code != 0:
                    failed.add((mode, tool))
        speed = lambda s: megabytes / s if s > 0 else float("inf")
        for mode, tool, _, _ in rows:
            median = statistics.median(seconds[(mode, tool)])
            print("%-18s %-8s %-11s %9.1f %8.3f%s" % (name, mode, tool, speed(median), median,
                                                    "  FAILED" if (mode, tool) in failed else ""))
        failures += sum(1 for (_, tool) in failed if tool == "qrxunzip")
        for mode in ("extract", "test"):
            # A peer that cannot read the archive does not count.
            peers = [t for (m, t) in seconds if m == mode and t != "qrxunzip" and (m, t) not in failed]
            fastest = max(peers, key=lambda t: speed(statistics.median(seconds[(mode, t)])))
            ratios = [speed(seconds[(mode, "qrxunzip")][r]) / max(speed(seconds[(mode, t)][r]) for t in peers)
                      for r in range(repetitions)]
            print("%-18s %-8s ours / fastest peer (%s): %.2f (%.2f to %.2f)" %
                  (name, mode, fastest, statistics.median(ratios), min(ratios), max(ratios)))
        if deflated:
            sys.stdout.flush()
            subprocess.run(CORE + [inprocess, archive, str(repetitions)])
        sys.stdout.flush()
    print("end:", load_line())
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
