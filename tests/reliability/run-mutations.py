#!/usr/bin/env python3
"""Feeds the shipped plug-in damaged copies of the samples under Wine and
outlives what it does with them.

  run-mutations.py RUNNER SAMPLES --seed S --cases N [--first F] [--batch B]
                   [--keep DIR] [--replay FOLDER]

RUNNER is mutation_runner.exe, SAMPLES the folder of good CRW files. The
runner works through batches of cases in a child process; this parent reads
its step lines with a clock. A step that takes more than ten times the good
file's whole run (scaled by the pixels the damaged file claims, never under
two seconds) is a hang: the child is ended and the case kept. A child that
ends inside a case crashed on it: the case is kept too, and the next batch
starts after it. A decode that succeeds without a proper picture is kept as
well. Kept cases are written as hang-/crash-/bad-success-SEED-CASE.crw into
--keep. --replay runs the files of a folder as they are (the kept faults).
Exit status 1 when there was a crash, a hang, a workspace left behind or a
success without a proper picture. Wine's environment comes from the caller.
"""
import argparse
import os
import queue
import subprocess
import sys
import threading
import time

FLOOR_SECONDS = 2.0


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def calibrate(runner, samples, work):
    out = os.path.join(work, "calibration.txt")
    subprocess.run(["wine", runner, "calibrate", win(samples), win(out)], check=True,
                   stdout=subprocess.DEVNULL)
    good = {}
    with open(out) as f:
        for line in f:
            name, pixels, ms = line.split()
            good[name] = (int(pixels), int(ms) / 1000.0)
    os.remove(out)
    return good


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.cases = 0
        self.crashes = []
        self.hangs = []
        self.leftovers = []
        self.bad_success = []
        self.outcomes = {}

    def count(self, text):
        # The outcome without the decode codes' details: what kind of answer it was.
        with self.lock:
            self.cases += 1
            self.outcomes[text] = self.outcomes.get(text, 0) + 1
            if " 1000" in text or " 1001" in text:
                return True
        return False


def reader(stream, lines):
    for line in stream:
        lines.put(line.rstrip("\r\n"))
    lines.put(None)


def keep_case(args, kind, case, good_name, detail, tally):
    name = "%s-%s-%d.crw" % (kind, args.seed if not args.replay else "kept", case)
    if args.keep and not args.replay:
        os.makedirs(args.keep, exist_ok=True)
        subprocess.run(["wine", args.runner, "write", win(args.samples), str(args.seed), str(case),
                        win(os.path.join(args.keep, name))], stdout=subprocess.DEVNULL)
    entry = "%s case %d (%s): %s" % (kind, case, good_name, detail)
    with tally.lock:
        getattr(tally, {"hang": "hangs", "crash": "crashes", "bad-success": "bad_success"}[kind]).append(entry)
    print(entry, flush=True)


def run_batch(args, good, first, count, tally):
    end = first + count
    while first < end:
        if args.replay:
            command = ["wine", args.runner, "replay", win(args.replay)]
        else:
            command = ["wine", args.runner, "run", win(args.samples), str(args.seed), str(first), str(end - first)]
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 errors="replace")
        lines = queue.Queue()
        threading.Thread(target=reader, args=(child.stdout, lines), daemon=True).start()
        errors = []
        threading.Thread(target=lambda: errors.extend(child.stderr), daemon=True).start()
        case, sample, step, limit, deadline, done = None, "", "", 0.0, None, True
        while True:
            try:
                line = lines.get(timeout=None if deadline is None else max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                child.kill()
                child.wait()
                keep_case(args, "hang", case, sample, "step %s over %.1f s" % (step, limit), tally)
                first = case + 1
                break
            if line is None:
                code = child.wait()
                if not done:
                    keep_case(args, "crash", case, sample, "exit %d at step %s: %s" %
                              (code, step, "".join(errors[-3:]).strip()), tally)
                    first = case + 1
                elif code != 0:
                    print("runner failed (exit %d): %s" % (code, "".join(errors).strip()), file=sys.stderr)
                    sys.exit(2)
                else:
                    first = end
                break
            word = line.split(" ", 3)
            if word[0] == "case":
                case, sample, done = int(word[1]), word[2], False
                pixels, seconds = good.get(sample, max(good.values()))
                base = max(FLOOR_SECONDS, 10 * seconds)
                limit = base
            elif word[0] == "size":
                claimed = int(word[2]) * int(word[3])
                limit = max(base, base * claimed / max(1, pixels))
            elif word[0] == "step":
                step = word[2]
                deadline = time.monotonic() + limit
            elif word[0] == "done":
                done, deadline = True, None
                text = line.split(" ", 2)[2] if len(word) > 2 else ""
                if tally.count(text):
                    keep_case(args, "bad-success", case, sample, text, tally)
            elif word[0] == "leftover":
                with tally.lock:
                    tally.leftovers.append("case %s (%s): %s workspaces" % (word[1], sample, word[2]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runner")
    parser.add_argument("samples")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cases", type=int, default=100)
    parser.add_argument("--first", type=int, default=0)
    parser.add_argument("--batch", type=int, default=500)
    parser.add_argument("--keep", default="")
    parser.add_argument("--replay", default="")
    args = parser.parse_args()

    work = args.keep or os.path.dirname(os.path.abspath(args.runner))
    os.makedirs(work, exist_ok=True)
    good = calibrate(args.runner, args.samples, work)
    tally = Tally()
    started = time.monotonic()
    if args.replay:
        run_batch(args, good, 0, len([f for f in os.listdir(args.replay) if f.lower().endswith(".crw")]), tally)
    else:
        for first in range(args.first, args.first + args.cases, args.batch):
            run_batch(args, good, first, min(args.batch, args.first + args.cases - first), tally)
            print("progress: %d cases, crashes %d, hangs %d, leftovers %d, bad successes %d, %.0f s" %
                  (tally.cases, len(tally.crashes), len(tally.hangs), len(tally.leftovers),
                   len(tally.bad_success), time.monotonic() - started), flush=True)
    elapsed = time.monotonic() - started

    if args.replay:
        print("replay of %s: %d files in %.0f s" % (args.replay, tally.cases, elapsed))
    else:
        print("mutation run: seed %d, cases %d from %d, %d done in %.0f s" %
              (args.seed, args.cases, args.first, tally.cases, elapsed))
    print("crashes %d, hangs %d, leftovers %d, successes without a proper picture %d" %
          (len(tally.crashes), len(tally.hangs), len(tally.leftovers), len(tally.bad_success)))
    for entry in tally.crashes + tally.hangs + tally.leftovers[:20] + tally.bad_success[:20]:
        print("  " + entry)
    print("outcomes (open, information, page, metadata, full-size and half-size decode codes):")
    for text, n in sorted(tally.outcomes.items(), key=lambda kv: -kv[1])[:25]:
        print("  %7d  %s" % (n, text))
    sys.exit(1 if tally.crashes or tally.hangs or tally.leftovers or tally.bad_success else 0)


if __name__ == "__main__":
    main()
