"""The gate on instruction counts: the benchmark's workloads counted by callgrind against the
baselines in bench/instruction_baselines.json.

Each workload's calls are counted as bench/instructions.py counts them (inside the module's
entry points, the first calls of a configuration left out), with PYTHONHASHSEED=0, so that the
same build gives the same counts but for a little noise from addresses. A count more than
TOLERANCE above its baseline fails the gate (slower); one more than STALE below it fails too,
since a baseline far above its count would let a slowdown of that size through: after a
speed-up, lower the baselines. The bounds live here, not beside the counts, so that a commit
that rewrites the baselines cannot widen them unseen.

A baseline that rises carries its reason beside it, {"count": N, "reason": "..."}; the others
are plain counts. The gate fails on a rise without a reason of its own: in the file as it is
against HEAD's, and in every commit of the first-parent history of the file since the reasons
came in (a commit whose file still holds "tolerance"), each against its first parent's. Where
git or the history is missing (an sdist, a shallow clone) it says so and checks the file alone.
`--write` rewrites the baselines from the counts (`make instruction-baselines`), and a count
that rises takes `--reason` (`REASON=` of make), without which it writes nothing.

    .venv/bin/python -m bench.gate                          # compare with the baselines
    .venv/bin/python -m bench.gate --write --reason "why"   # rewrite them
    .venv/bin/python -m bench.gate --history                # only the reasons of the rises
"""

import argparse
import concurrent.futures as cf
import json
import os
import subprocess
import sys
import time

from bench import instructions, workloads

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BASELINES = os.path.join(HERE, "instruction_baselines.json")
BASELINES_IN_GIT = "bench/instruction_baselines.json"   # its path in the repository

# A count more than TOLERANCE above its baseline is slower; one more than STALE below it leaves
# a baseline that would let a slowdown of that size through.
TOLERANCE = 0.03
STALE = 0.10

LONG = "w.long_text(100_000)"
LONG_CYRILLIC = "w.long_text(100_000, w.CYRILLIC_UTTERANCE)"

# name -> (function, source of the arguments, configuration, calls counted). The
# configuration is "same" (the same objects on every call), "new" (a new copy of them for
# each call) or a pattern of bench/instructions.py --patterns (configurations in rotation).
# Calls are few where one call is long: its count does not vary from call to call.
WORKLOADS = {
    f"{name} / {function} / {configuration}": (function, args, configuration, calls)
    for name, function, args, configurations, calls in (
        ("utterance", "process_text", "w.UTTERANCE, w.WORD_TO_SYMBOL", ("same", "new"), 20),
        ("utterance", "parse_text_to_actions", "w.UTTERANCE, w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS",
         ("same", "new"), 20),
        ("2,000 keys", "process_text", "w.UTTERANCE, w.large_mapping(2000)", ("same", "new"), 8),
        ("2,000 keys", "parse_text_to_actions",
         "w.UTTERANCE, w.large_mapping(2000), w.COMMAND_CONFIGS", ("same", "new"), 8),
        ("100,000 ASCII", "process_text", f"{LONG}, w.WORD_TO_SYMBOL", ("same", "new"), 2),
        ("100,000 Cyrillic", "process_text", f"{LONG_CYRILLIC}, w.WORD_TO_SYMBOL",
         ("same", "new"), 2),
        ("100,000 ASCII", "parse_text_to_actions", f"{LONG}, w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS",
         ("same", "new"), 2),
        ("utterance", "process_text", "w.UTTERANCE, w.WORD_TO_SYMBOL",
         ("5 in turn", "a word changed"), 10),
        # A host may pass every argument, clean_whisper too, by position.
        ("utterance, every argument by position", "process_text",
         "w.UTTERANCE, w.WORD_TO_SYMBOL, 'google', True", ("same",), 20),
        ("utterance, every argument by position", "parse_text_to_actions",
         "w.UTTERANCE, w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS, 'google', False", ("same",), 20),
        ("2,000 keys", "parse_text_to_actions",
         "w.UTTERANCE, w.large_mapping(2000), w.COMMAND_CONFIGS",
         ("8 in turn", "2 new in turn, 4 kept before"), 8),
        # Texts lowered through a copy: positions mapped (U+0130), or not (capital sigma).
        ("Turkish utterance", "process_text", "w.TURKISH_UTTERANCE, w.TURKISH_WORD_TO_SYMBOL",
         ("same", "new"), 20),
        ("Greek utterance", "process_text", "w.GREEK_UTTERANCE, w.GREEK_WORD_TO_SYMBOL",
         ("same", "new"), 20),
    ) + workloads.WHISPER_GATE_WORKLOADS
    for configuration in configurations
}


def count(module_dir, name, env):
    """Instructions per call of workload `name` with the module of `module_dir`."""
    function, args, configuration, calls = WORKLOADS[name]
    if configuration in ("same", "new"):
        return instructions.count(module_dir, function, args, calls, configuration == "new", env)
    return instructions.pattern_count(module_dir, function, args, configuration, calls, env)


def measure(module_dir, names=None, jobs=None):
    """{name: instructions per call} of the workloads `names` (default all), `jobs` at once.
    A workload whose program fails raises subprocess.CalledProcessError."""
    env = {**os.environ, "PYTHONHASHSEED": "0"}
    module_dir = os.path.abspath(module_dir)
    names = list(WORKLOADS) if names is None else names
    with cf.ThreadPoolExecutor(jobs or min(6, os.cpu_count() or 1)) as ex:
        return dict(zip(names, ex.map(lambda n: round(count(module_dir, n, env)), names)))


# --- the baselines and their reasons ---------------------------------------------------------

def baseline_count(entry):
    """The count of a baseline: a plain count, or {"count": N, "reason": ...}."""
    return entry["count"] if isinstance(entry, dict) else entry


def baseline_reason(entry):
    return (entry.get("reason") or "").strip() if isinstance(entry, dict) else ""


def has_reasons(document):
    """Whether a version of the baselines file is of the form that gives rises their reasons;
    the versions before it held the tolerances beside the counts."""
    return "tolerance" not in document and "stale" not in document


def unexplained_rises(before, after):
    """(name, count before, count after) of each baseline of the document `after` whose count
    is above its count in `before` without a reason of its own: none, or the one it had."""
    old = before.get("instructions", {})
    found = []
    for name, entry in after.get("instructions", {}).items():
        if name in old and baseline_count(entry) > baseline_count(old[name]):
            reason = baseline_reason(entry)
            if not reason or reason == baseline_reason(old[name]):
                found.append((name, baseline_count(old[name]), baseline_count(entry)))
    return found


def written(baselines, counts, reason=""):
    """The baselines document that --write leaves, and the names of the counts that rise: a
    rise takes `reason`, a count that stays keeps its entry as it was, and one that falls, or a
    new workload's, is a plain count."""
    old = baselines.get("instructions", {})
    entries, rises = {}, []
    for name, got in counts.items():
        before = old.get(name)
        if before is not None and got > baseline_count(before):
            rises.append(name)
            entries[name] = {"count": got, "reason": reason}
        elif before is not None and got == baseline_count(before):
            entries[name] = before
        else:
            entries[name] = got
    return {"instructions": entries}, rises


def git(root, *args):
    """git's output in `root`, or None where git is missing or fails."""
    try:
        proc = subprocess.run(["git", *args], cwd=root, capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return None
    return proc.stdout if proc.returncode == 0 else None


def version_at(root, commit, path):
    """The baselines document at `commit` ({} where it has no such file; None where it does not
    parse)."""
    text = git(root, "show", f"{commit}:{path}")
    if text is None:
        return {}
    try:
        return json.loads(text)
    except ValueError:
        return None


def history_problems(root=None, path=BASELINES_IN_GIT, current=None):
    """The unexplained rises of the baselines file at `path` in the repository `root`: (where,
    name, before, after), where is "the file as it is" (`current`, against HEAD's version) or
    a commit of the first-parent history since the reasons came in, against its first parent.
    And a line that says what was checked, or why the history was not."""
    root = ROOT if root is None else root
    top = git(root, "rev-parse", "--show-toplevel")
    if top is None or os.path.realpath(top.strip()) != os.path.realpath(root):
        return [], "reasons: no git history here (no git, or not a clone): the history not checked"
    problems = []
    head = version_at(root, "HEAD", path)
    if current is not None and head is not None:
        problems += [("the file as it is", *r) for r in unexplained_rises(head, current)]
    if (git(root, "rev-parse", "--is-shallow-repository") or "").strip() != "false":
        return problems, ("reasons: a shallow clone: the history of the baselines is cut, not "
                          "checked (the file against HEAD's only)")
    log = git(root, "log", "--first-parent", "--format=%H", "--", path)
    if log is None:
        return problems, "reasons: git log failed: the history of the baselines not checked"
    checked = 0
    for commit in log.split():
        after = version_at(root, commit, path)
        if after is None:
            problems.append((commit[:12], "the file does not parse", None, None))
            continue
        if not after or not has_reasons(after):
            break   # older history is exempt
        parent = (git(root, "rev-parse", "--verify", "-q", f"{commit}^1") or "").strip()
        before = version_at(root, parent, path) if parent else {}
        checked += 1
        problems += [(commit[:12], *r) for r in unexplained_rises(before or {}, after)]
    return problems, (f"reasons: {checked} commits of the baselines' first-parent history "
                      "checked, each against its first parent")


def compare(counts, baselines):
    """The lines of a report and whether every count is within its baseline's bounds."""
    ok, lines = True, []
    for name, got in counts.items():
        entry = baselines["instructions"].get(name)
        if entry is None:
            ok = False
            lines.append(f"{name:64} {got:>14,} no baseline: make instruction-baselines")
            continue
        base = baseline_count(entry)
        ratio = got / base
        verdict = ("slower" if ratio > 1 + TOLERANCE else
                   "far below its baseline: lower the baselines" if ratio < 1 - STALE else "ok")
        ok = ok and verdict == "ok"
        lines.append(f"{name:64} {got:>14,} {base:>14,} {ratio:>7.3f}  {verdict}")
    return ok, lines


def reasons_report(baselines, root=None):
    """Whether every rise of the baselines has its reason, and the lines that say so."""
    problems, checked = history_problems(root, current=baselines)
    lines = [checked]
    for where, name, before, after in problems:
        lines.append(f"reasons: {where}: {name}" if before is None else
                     f"reasons: {where}: {name}: {before:,} -> {after:,} without a reason of its "
                     "own (make instruction-baselines REASON=...)")
    return not problems, lines


def read_baselines(path=None):
    with open(path or BASELINES, encoding="utf-8") as f:
        return json.load(f)


def write_baselines(document, path=None):
    with open(path or BASELINES, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=1, ensure_ascii=False)
        f.write("\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--write", action="store_true", help="rewrite the baselines from the counts")
    parser.add_argument("--reason", default="",
                        help="with --write: why the counts that rise rise (required when one does)")
    parser.add_argument("--history", action="store_true",
                        help="only check that every rise of the baselines has its reason")
    parser.add_argument("--counts", action="store_true",
                        help="only print the counts, as JSON (the mutation tool's speed stage)")
    parser.add_argument("--module-dir", default=instructions.MODULE_DIR,
                        help="where the unstripped module is (default: %(default)s)")
    parser.add_argument("--jobs", type=int, default=None, help="valgrind runs at once (default 6)")
    opts = parser.parse_args(argv)
    baselines = read_baselines()
    if opts.history:
        ok, lines = reasons_report(baselines)
        print("\n".join(lines))
        return 0 if ok else 1
    started = time.monotonic()
    counts = measure(opts.module_dir, jobs=opts.jobs)
    seconds = time.monotonic() - started
    if opts.counts:
        print(json.dumps(counts))
        return 0
    if opts.write:
        document, rises = written(baselines, counts, opts.reason.strip())
        if rises and not opts.reason.strip():
            for name in rises:
                print(f"{name:64} {baseline_count(baselines['instructions'][name]):>14,} -> "
                      f"{counts[name]:>14,}")
            print(f"gate: {len(rises)} baselines would rise: say why with REASON=\"...\" "
                  "(--reason); nothing written")
            return 1
        write_baselines(document)
        for name, got in counts.items():
            print(f"{name:64} {got:>14,}" + ("  rises" if name in rises else ""))
        print(f"gate: {len(counts)} baselines written to {BASELINES}, {len(rises)} risen "
              f"({seconds:.0f} s)")
        return 0
    ok, lines = compare(counts, baselines)
    explained, reason_lines = reasons_report(baselines)
    print(f"{'workload / function / configuration':64} {'instructions':>14} {'baseline':>14} {'ratio':>7}")
    print("\n".join(lines + reason_lines))
    passes = ok and explained
    print(f"gate: {'passes' if passes else 'fails'}: tolerance {TOLERANCE:.0%} up, "
          f"{STALE:.0%} down{'' if explained else '; a rise without its reason'} ({seconds:.0f} s)")
    return 0 if passes else 1


if __name__ == "__main__":
    sys.exit(main())
