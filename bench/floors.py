"""The module's costs beside the floors they are held to: each row a workload, the module's
figure, the floor's (the interpreter doing the least that the same job needs), their ratio and
the aim, in instructions (counted by callgrind, when valgrind is there) and in time (medians
of batches that alternate module and floor).

    .venv/bin/python -m bench.floors              # both tables
    .venv/bin/python -m bench.floors --budget 0.1 # quicker, less steady times
"""

import argparse
import os
import shutil
import statistics
import time
import timeit

import dictation_text
from bench import instructions, workloads as w

ROOT = instructions.ROOT

LONG = 100_000

# A call counted from Python, in a function, with the loop's own cost taken out: the count of
# `calls` calls less that of `warm` calls, over the difference.
CHILD = """
import sys
sys.path[:0] = [{module_dir!r}, {root!r}]
import dictation_text
from bench import workloads as w
def run():
    {setup}
    for _ in range({calls}):
        {call}
run()
"""


def python_total(module_dir, setup, call, calls):
    code = CHILD.format(module_dir=module_dir, root=ROOT, setup=setup, call=call, calls=calls)
    return instructions.callgrind_total(code, (), dict(os.environ, PYTHONHASHSEED="0"))


def python_count(module_dir, setup, call, warm=3, calls=8):
    """Instructions of one `call` made from Python, the loop's step included."""
    return ((python_total(module_dir, setup, call, calls) - python_total(module_dir, setup, call, warm))
            / (calls - warm))


def entry_count(module_dir, function, args, calls):
    """Instructions inside the module's entry point, as bench.instructions counts them."""
    env = dict(os.environ, PYTHONHASHSEED="0")
    return instructions.count(module_dir, function, args, calls, False, env)


def verdict(value, aim):
    if aim is None:
        return ""
    if value <= aim:
        return "met"
    return f"missed by {value / aim - 1:.0%}"


def instruction_rows(module_dir):
    """(row, module, floor, ratio, aim, verdict) in instructions."""
    long_ascii = f"w.long_text({LONG})"
    long_cyrillic = f"w.long_text({LONG}, w.CYRILLIC_UTTERANCE)"
    ascii_module = entry_count(module_dir, "process_text", f"{long_ascii}, w.WORD_TO_SYMBOL", 3)
    ascii_lower = python_count(module_dir, f"text = {long_ascii}", "text.lower()")
    cyr_module = entry_count(module_dir, "process_text", f"{long_cyrillic}, w.WORD_TO_SYMBOL", 3)
    cyr_lower = python_count(module_dir, f"text = {long_cyrillic}", "text.lower()")
    utterance = entry_count(module_dir, "process_text", "w.UTTERANCE, w.WORD_TO_SYMBOL", 40)
    length = python_count(module_dir, "text = w.UTTERANCE", "len(text)", 10, 60)
    empty = python_count(module_dir, "m = w.WORD_TO_SYMBOL; f = dictation_text.process_text",
                         "f('', m)", 10, 60)
    parse = entry_count(module_dir, "parse_text_to_actions",
                        f"{long_ascii}, w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS", 3)
    return [
        (f"process_text, {LONG:,} ASCII, a code point", ascii_module / LONG, ascii_lower / LONG,
         12.0, "12 a code point"),
        (f"process_text, {LONG:,} Cyrillic", cyr_module, cyr_lower, cyr_lower, "1x text.lower()"),
        ("process_text, the utterance", utterance, length, 2000.0, "2,000"),
        ("process_text('', words), from Python", empty, length, 1.5 * length, "1.5x len()"),
        (f"parse_text_to_actions, {LONG:,} ASCII", parse, ascii_module, 3 * ascii_module,
         "3x process_text"),
    ]


def loop_net_ratio(stmt, floor, names, budget):
    """time(stmt) / time(floor), each net of the loop that runs it (timeit's `pass`), from
    rounds that time the three in turn."""
    timers = [timeit.Timer(s, globals=names) for s in (stmt, floor, "pass")]
    number = max(1000, int(0.002 / max(timers[0].timeit(1000) / 1000, 1e-9)))
    ratios = []
    deadline = time.perf_counter() + budget
    while time.perf_counter() < deadline or len(ratios) < 5:
        t_stmt, t_floor, t_loop = (t.timeit(number) for t in timers)
        if t_floor > t_loop:
            ratios.append((t_stmt - t_loop) / (t_floor - t_loop))
    return statistics.median(ratios)


def time_rows(budget):
    """(row, module, floor, ratio, aim, verdict) in time."""
    from bench.bench import fmt, median_seconds, paired_ratio
    words, commands = w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS
    long_ascii = w.long_text(LONG)
    long_cyrillic = w.long_text(LONG, w.CYRILLIC_UTTERANCE)
    rows = []
    for name, text in ((f"process_text, {LONG:,} ASCII", long_ascii),
                       (f"process_text, {LONG:,} Cyrillic", long_cyrillic)):
        t = median_seconds(lambda: dictation_text.process_text(text, words), budget)
        floor = median_seconds(lambda: text.lower(), budget)
        ratio = paired_ratio(lambda: dictation_text.process_text(text, words), lambda: text.lower(),
                             budget)
        aim = 2.0 if "ASCII" in name else 1.0
        rows.append((name, fmt(t), fmt(floor), ratio, aim, f"{aim:g}x text.lower()"))
    utterance = median_seconds(lambda: dictation_text.process_text(w.UTTERANCE, words), budget)
    rows.append(("process_text, the utterance", fmt(utterance), "", utterance / 0.5e-6, 1.0,
                 "0.5 us"))
    ratio = loop_net_ratio("f('', m)", "len(t)", {"f": dictation_text.process_text, "m": words,
                                                   "t": w.UTTERANCE}, budget)
    rows.append(("process_text('', words), from Python", "", "", ratio, 1.5, "1.5x len()"))
    # Growth with the text, beside the same growth of the interpreter alone making as many
    # dicts: a copy of each dict of the result.
    per_code_point, copies = {}, {}
    for size in (LONG, 1_000_000, 10_000_000):
        text = w.long_text(size)
        result = dictation_text.parse_text_to_actions(text, words, commands)
        t = median_seconds(lambda: dictation_text.parse_text_to_actions(text, words, commands),
                           budget)
        per_code_point[size] = t / size
        copies[size] = median_seconds(lambda: [d.copy() for d in result], budget) / size
        del result
    for size in (1_000_000, 10_000_000):
        rows.append((f"parse_text_to_actions, {size:,} a code point",
                     f"{per_code_point[size] * 1e9:8.2f} ns", f"{per_code_point[LONG] * 1e9:8.2f} ns",
                     per_code_point[size] / per_code_point[LONG], 1.3, f"1.3x its {LONG:,}'s"))
        rows.append(("  a copy of each dict of its result",
                     f"{copies[size] * 1e9:8.2f} ns", f"{copies[LONG] * 1e9:8.2f} ns",
                     copies[size] / copies[LONG], None, "(the interpreter alone)"))
    ratio = paired_ratio(lambda: dictation_text.parse_text_to_actions(long_ascii, words, commands),
                         lambda: dictation_text.process_text(long_ascii, words), budget)
    rows.append((f"parse_text_to_actions, {LONG:,} ASCII", "", "", ratio, 3.0, "3x process_text"))
    result = dictation_text.parse_text_to_actions(long_ascii, words, commands)
    ratio = paired_ratio(lambda: [d.copy() for d in result],
                         lambda: dictation_text.process_text(long_ascii, words), budget)
    rows.append(("  a copy of each dict of its result", "", "", ratio, None, "(the interpreter alone)"))
    return rows


def print_table(title, rows, figures):
    print(title)
    print(f"  {'row':46} {'module':>12} {'floor':>12} {'ratio':>8}  {'aim':22} verdict")
    for name, module, floor, *rest in rows:
        if figures:
            ratio = module / floor
            aim_value, aim = rest
            value = module
            cells = f"{module:>12,.1f} {floor:>12,.1f} {ratio:>7.2f}x"
        else:
            ratio, aim_value, aim = rest
            value = ratio
            cells = f"{module:>12} {floor:>12} {ratio:>7.2f}x"
        print(f"  {name:46} {cells}  {aim:22} {verdict(value, aim_value)}")


def parse_options(argv, description):
    """The options of a table of targets: --budget and --module-dir."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--budget", type=float, default=0.5, help="seconds per time measurement")
    parser.add_argument("--module-dir", default=instructions.MODULE_DIR,
                        help="the unstripped module counted by callgrind (default: %(default)s)")
    return parser.parse_args(argv)


def can_count(opts):
    """Whether callgrind can count the module of --module-dir."""
    return bool(shutil.which("valgrind")) and os.path.isdir(opts.module_dir)


def main(argv=None):
    opts = parse_options(argv, __doc__.splitlines()[0])
    if can_count(opts):
        print_table("the module beside its floors, in instructions (callgrind, PYTHONHASHSEED=0):",
                    instruction_rows(opts.module_dir), figures=True)
    else:
        print("the module beside its floors, in instructions: no valgrind or no build tree, left out")
    print_table("the module beside its floors, in time (ratio: the median of alternating batches;"
                " the utterance: over 0.5 us):", time_rows(opts.budget), figures=False)


if __name__ == "__main__":
    main()
