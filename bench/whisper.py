"""The Whisper clean-up against its targets: each row a measure, the module's figure with engine
"whisper", the figure it is held to (the same call with engine "google", or the transcript's
time per code point at 100,000 code points), their ratio, the target and whether it is met, or
by how much it is missed and why. bench.bench prints it last.

    .venv/bin/python -m bench.whisper              # the table
    .venv/bin/python -m bench.whisper --budget 0.1 # quicker, less steady times
"""

import json
import os
import subprocess
import sys

import dictation_text
from bench import floors, instructions, workloads as w
from bench.bench import calls, fmt, median_seconds, paired, paired_ratio

# Why a target can be missed, printed beside it when it is.
WHY = {
    "instructions": "the clean-up's own scan and its new str cost more than the whole call with google",
    "blanks": "the clean-up reads the run of blanks once more than the replacement's scan does",
    "growth": "glibc hands back to the system the cleaned text and the result, both freed by each "
              "call, and faults them in again in the next (the row below keeps them)",
}


def verdict(ratio, target, why):
    said = floors.verdict(ratio, target)
    return said if said == "met" else f"{said}: {why}"


def instruction_rows(module_dir):
    env = dict(os.environ, PYTHONHASHSEED="0")
    rows = []
    for function, extra, target in (("process_text", "", 2.0),
                                    ("parse_text_to_actions", ", w.COMMAND_CONFIGS", 1.5)):
        args = f"w.WHISPER_SENTENCES, w.WHISPER_WORD_TO_SYMBOL{extra}"
        whisper = instructions.count(module_dir, function, f"{args}, 'whisper'", 20, False, env)
        google = instructions.count(module_dir, function, args, 20, False, env)
        rows.append((f"utterance, {function}, instructions", f"{whisper:,.0f}", f"{google:,.0f}",
                     whisper / google, target, WHY["instructions"]))
    return rows


def time_rows(budget):
    words = w.WHISPER_WORD_TO_SYMBOL
    blanks = "a" + " " * 80_000 + "b"
    t = median_seconds(lambda: dictation_text.process_text(blanks, words, "whisper"), budget)
    google = median_seconds(lambda: dictation_text.process_text(blanks, words), budget)
    ratio = paired_ratio(lambda: dictation_text.process_text(blanks, words, "whisper"),
                         lambda: dictation_text.process_text(blanks, words), budget)
    rows = [('"a" + " " * 80_000 + "b", time', fmt(t), fmt(google), ratio, 5.0, WHY["blanks"])]
    return rows + growth_rows(budget)


def growth(budget):
    """{(size, engine): (ns a code point at size, at 100,000, their ratio)}: a call on the
    longer transcript against one on 100,000 code points, in batches that alternate."""
    words = w.WHISPER_WORD_TO_SYMBOL
    base = w.whisper_transcript(100_000)
    figures = {}
    for size in (1_000_000, 10_000_000):
        text = w.whisper_transcript(size)
        for engine in ("whisper", "google"):
            small, large, ratio = paired(
                calls(lambda: dictation_text.process_text(base, words, engine)),
                calls(lambda: dictation_text.process_text(text, words, engine)), budget)
            figures[f"{size} {engine}"] = (large / len(text) * 1e9, small / len(base) * 1e9,
                                           ratio * len(base) / len(text))
    return figures


# glibc's malloc returns the top of its heap to the system when that much is free, and serves
# a block that large by mmap: set high, the blocks freed by one call serve the next.
KEEP_FREED_MEMORY = {"MALLOC_TRIM_THRESHOLD_": str(2**30), "MALLOC_MMAP_THRESHOLD_": str(2**30)}


def growth_rows(budget):
    """The growth with engine "whisper", the same with engine "google" for comparison, and
    the growth again in an interpreter whose malloc keeps what it frees."""
    code = ("import json, sys; sys.path.insert(0, sys.argv[1])\n"
            "from bench import whisper\n"
            "print(json.dumps(whisper.growth(float(sys.argv[2]))))\n")
    out = subprocess.run([sys.executable, "-c", code, instructions.ROOT, str(budget)], check=True,
                         capture_output=True, text=True, env={**os.environ, **KEEP_FREED_MEMORY})
    kept = json.loads(out.stdout.strip().splitlines()[-1])
    rows = []
    for key, (large, small, ratio) in growth(budget).items():
        size, engine = key.split()
        name = f"{int(size):,} of transcript, a code point"
        if engine == "whisper":
            rows.append((name, f"{large:8.2f} ns", f"{small:8.2f} ns", ratio, 1.3, WHY["growth"]))
            large, small, ratio = kept[key]
            rows.append(("  the same, malloc keeping what it frees", f"{large:8.2f} ns",
                         f"{small:8.2f} ns", ratio, 1.3, WHY["growth"]))
        else:
            rows.append(("  the same, engine google", f"{large:8.2f} ns", f"{small:8.2f} ns",
                         ratio, None, ""))
    return rows


def print_table(rows):
    print('the Whisper clean-up against its targets (module: engine "whisper"; against: engine')
    print('"google", or the transcript at 100,000 code points; instructions by callgrind at')
    print("PYTHONHASHSEED=0, times the medians of batches):")
    print(f"  {'measure':44} {'module':>12} {'against':>12} {'ratio':>8}  {'target':>8}  verdict")
    for name, module, against, ratio, target, why in rows:
        if target is None:
            print(f"  {name:44} {module:>12} {against:>12} {ratio:>7.2f}x  {'':>8}  (for comparison)")
            continue
        print(f"  {name:44} {module:>12} {against:>12} {ratio:>7.2f}x  {target:>7.1f}x  "
              f"{verdict(ratio, target, why)}")


def main(argv=None):
    opts = floors.parse_options(argv, __doc__.splitlines()[0])
    rows = []
    if floors.can_count(opts):
        rows += instruction_rows(opts.module_dir)
    else:
        print("the Whisper targets in instructions: no valgrind or no build tree, left out")
    print_table(rows + time_rows(opts.budget))


if __name__ == "__main__":
    main()
