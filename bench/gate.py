"""The gate on instruction counts: the benchmark's workloads counted by callgrind against the
baselines in bench/instruction_baselines.json.

Each workload's calls are counted as bench/instructions.py counts them (inside the module's
entry points, the first calls of a configuration left out), with PYTHONHASHSEED=0, so that the
same build gives the same counts but for a little noise from addresses. A count more than
`tolerance` above its baseline fails the gate (slower); one more than `stale` below it fails
too, since a baseline far above its count would let a slowdown of that size through: after a
speed-up, lower the baselines. `--write` rewrites the baselines from the counts
(`make instruction-baselines`); a commit that raises one says why.

    .venv/bin/python -m bench.gate                 # compare with the baselines
    .venv/bin/python -m bench.gate --write         # rewrite them
"""

import argparse
import concurrent.futures as cf
import json
import os
import sys
import time

from bench import instructions, workloads

HERE = os.path.dirname(os.path.abspath(__file__))
BASELINES = os.path.join(HERE, "instruction_baselines.json")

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


def compare(counts, baselines):
    """The lines of a report and whether every count is within its baseline's bounds."""
    tolerance, stale = baselines["tolerance"], baselines["stale"]
    ok, lines = True, []
    for name, got in counts.items():
        base = baselines["instructions"].get(name)
        if base is None:
            ok = False
            lines.append(f"{name:64} {got:>14,} no baseline: make instruction-baselines")
            continue
        ratio = got / base
        verdict = ("slower" if ratio > 1 + tolerance else
                   "far below its baseline: lower the baselines" if ratio < 1 - stale else "ok")
        ok = ok and verdict == "ok"
        lines.append(f"{name:64} {got:>14,} {base:>14,} {ratio:>7.3f}  {verdict}")
    return ok, lines


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--write", action="store_true", help="rewrite the baselines from the counts")
    parser.add_argument("--module-dir", default=instructions.MODULE_DIR,
                        help="where the unstripped module is (default: %(default)s)")
    parser.add_argument("--jobs", type=int, default=None, help="valgrind runs at once (default 6)")
    opts = parser.parse_args(argv)
    started = time.monotonic()
    counts = measure(opts.module_dir, jobs=opts.jobs)
    seconds = time.monotonic() - started
    with open(BASELINES, encoding="utf-8") as f:
        baselines = json.load(f)
    if opts.write:
        baselines["instructions"] = counts
        with open(BASELINES, "w", encoding="utf-8") as f:
            json.dump(baselines, f, indent=1, ensure_ascii=False)
            f.write("\n")
        for name, got in counts.items():
            print(f"{name:64} {got:>14,}")
        print(f"gate: {len(counts)} baselines written to {BASELINES} ({seconds:.0f} s)")
        return 0
    ok, lines = compare(counts, baselines)
    print(f"{'workload / function / configuration':64} {'instructions':>14} {'baseline':>14} {'ratio':>7}")
    print("\n".join(lines))
    print(f"gate: {'passes' if ok else 'fails'}: tolerance {baselines['tolerance']:.0%} up, "
          f"{baselines['stale']:.0%} down ({seconds:.0f} s)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
