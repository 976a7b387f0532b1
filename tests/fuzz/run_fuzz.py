#!/usr/bin/env python3
"""Runs the libFuzzer harnesses of a fuzz build and prints what each reached.

Each harness fuzz_<name> (in BUILD/fuzz/) runs for --seconds on
BUILD/corpus/<name>, a working corpus seeded from tests/fuzz/corpus/<name>
(the committed corpus is never written). Crash, leak and timeout inputs go
to BUILD/artifacts/<name>/. The summary gives per harness the executions,
exec/s and libFuzzer's final cov:/ft: counts; the exit status is 1 when a
harness found something. A harness stopped with SIGINT (to end a long run
early) is reported as stopped, with what it reached, not as a finding.

  run_fuzz.py --build build/fuzz [--seconds 60] [--only NAME[,NAME]] [-- extra libFuzzer flags]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

STATUS_LINE = re.compile(r"^#(\d+)\s+(\w+)\s+cov: (\d+) ft: (\d+)(?:.*?exec/s: (\d+))?")
STAT = re.compile(r"^stat::(\w+):\s+(\d+)")
# libFuzzer's exit status after SIGINT (fixed: no flag sets it), told
# apart from a finding also by the line it prints then.
INTERRUPTED_EXIT = 72
INTERRUPTED_LINE = "libFuzzer: run interrupted; exiting"


def harnesses(build):
    bindir = os.path.join(build, "fuzz")
    if not os.path.isdir(bindir):
        return {}
    found = {}
    for entry in sorted(os.listdir(bindir)):
        path = os.path.join(bindir, entry)
        if entry.startswith("fuzz_") and os.access(path, os.X_OK) and os.path.isfile(path):
            found[entry[len("fuzz_"):]] = path
    return found


def seed_working_corpus(name, work):
    """Copies committed inputs that the working corpus lacks."""
    os.makedirs(work, exist_ok=True)
    committed = os.path.join(CORPUS, name)
    copied = 0
    if os.path.isdir(committed):
        for entry in os.listdir(committed):
            src = os.path.join(committed, entry)
            dst = os.path.join(work, entry)
            if os.path.isfile(src) and not os.path.exists(dst):
                shutil.copyfile(src, dst)
                copied += 1
    return copied


def run_one(name, exe, build, seconds, extra):
    work = os.path.join(build, "corpus", name)
    artifacts = os.path.join(build, "artifacts", name)
    os.makedirs(artifacts, exist_ok=True)
    earlier = set(os.listdir(artifacts))
    seed_working_corpus(name, work)
    log_path = os.path.join(build, "logs", name + ".log")
    os.makedirs(os.path.dirname(log_path), exist_ok=True)
    # The driver's memory is the host environment's UEFI pool, which
    # LeakSanitizer does not see (the harnesses check the pool themselves);
    # its scans of everything else would cost most of the run.
    args = [exe, "-max_total_time=%d" % seconds, "-print_final_stats=1",
            "-artifact_prefix=" + artifacts + os.sep, "-timeout=10", "-rss_limit_mb=2048",
            "-detect_leaks=0"]
    dictionary = os.path.join(HERE, "dict", name + ".dict")
    if os.path.isfile(dictionary):
        args.append("-dict=" + dictionary)
    args += extra + [work]
    # The host environment and its file system allocate through malloc on
    # every input; the driver's own memory is the environment's pool,
    # which checks itself. Recording each malloc's stack and quarantining
    # 256 MiB of freed blocks cost a third of a driver run: a finding's
    # report still names where it happened, and its replay
    # (fuzz_replay_<name>) gives the allocation stacks.
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "malloc_context_size=0:quarantine_size_mb=16")
    started = time.time()
    with open(log_path, "w") as log:
        proc = subprocess.run(args, stdout=log, stderr=subprocess.STDOUT, env=env)
    elapsed = time.time() - started
    result = {"name": name, "rc": proc.returncode, "log": log_path, "seconds": elapsed,
              "execs": None, "exec_s": None, "cov": None, "ft": None, "corpus": None,
              "interrupted": False}
    with open(log_path, errors="replace") as log:
        for line in log:
            if INTERRUPTED_LINE in line:
                result["interrupted"] = True
            m = STATUS_LINE.match(line)
            if m:
                result["cov"], result["ft"] = int(m.group(3)), int(m.group(4))
                if result["execs"] is None or int(m.group(1)) >= result["execs"]:
                    result["execs"] = int(m.group(1))
                if m.group(5):
                    result["exec_s"] = int(m.group(5))
            m = STAT.match(line)
            if m and m.group(1) == "number_of_executed_units":
                result["execs"] = int(m.group(2))
            elif m and m.group(1) == "average_exec_per_sec":
                result["exec_s"] = int(m.group(2))
    result["corpus"] = len(os.listdir(work))
    result["findings"] = sorted(set(os.listdir(artifacts)) - earlier)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the fuzz build directory")
    parser.add_argument("--seconds", type=int, default=int(os.environ.get("FUZZ_SECONDS", "60")))
    parser.add_argument("--only", default=os.environ.get("FUZZ_ONLY", ""),
                        help="comma-separated harness names")
    parser.add_argument("extra", nargs="*", help="further libFuzzer flags (after --)")
    opts = parser.parse_args()

    build = os.path.abspath(opts.build)
    found = harnesses(build)
    if not found:
        print("run_fuzz: no harnesses in %s/fuzz (build the fuzz_all target first)" % build, file=sys.stderr)
        return 2
    names = list(found)
    if opts.only:
        names = [n.strip() for n in opts.only.split(",") if n.strip()]
        unknown = [n for n in names if n not in found]
        if unknown:
            print("run_fuzz: unknown harness %s; known: %s" % (", ".join(unknown), ", ".join(found)),
                  file=sys.stderr)
            return 2

    results = []
    for name in names:
        print("fuzzing %s for %d s ..." % (name, opts.seconds), flush=True)
        results.append(run_one(name, found[name], build, opts.seconds, opts.extra))

    def show(v):
        return "-" if v is None else str(v)

    print()
    print("%-16s %12s %9s %7s %7s %7s  %s" % ("harness", "executions", "exec/s", "cov", "ft", "corpus", "result"))
    failed = False
    for r in results:
        if r["rc"] == INTERRUPTED_EXIT and r["interrupted"] and not r["findings"]:
            verdict = "stopped (SIGINT) before its end"
        elif r["rc"] != 0 or r["findings"]:
            failed = True
            verdict = "FOUND (exit %d) %s; log %s" % (r["rc"], " ".join(r["findings"]), r["log"])
        else:
            verdict = "ok"
        print("%-16s %12s %9s %7s %7s %7s  %s" % (r["name"], show(r["execs"]), show(r["exec_s"]),
                                                 show(r["cov"]), show(r["ft"]), show(r["corpus"]), verdict))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
