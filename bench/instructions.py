"""Instructions per call of each workload, counted by callgrind.

Timings on a shared machine move with its load; instruction counts do not, so this is the
figure to compare two builds of the module by. Each workload's call runs `--calls` times,
with the same configuration objects on every call or with a new copy of them for each call,
and callgrind counts only inside the module's two entry points (`--toggle-collect`), which
needs their symbols: the module is imported from the build tree (build/release, as `make
build` leaves it). The first calls of a configuration are left out: a run of only those is
counted too, and the difference is divided by the number of calls. Needs valgrind (Debian's package).

    .venv/bin/python -m bench.instructions            # every workload
    .venv/bin/python -m bench.instructions 1 5        # some of them
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


# name -> (function, source of the arguments), evaluated in the child with `w` imported.
CALLS = {
    "1 utterance / process_text": ("process_text", "w.UTTERANCE, w.WORD_TO_SYMBOL"),
    "1 utterance / parse_text_to_actions":
        ("parse_text_to_actions", "w.UTTERANCE, w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS"),
    "2 whisper / process_text": ("process_text", "w.WHISPER_UTTERANCE, w.WORD_TO_SYMBOL, 'whisper'"),
    "3 cyrillic / process_text": ("process_text", "w.CYRILLIC_UTTERANCE, w.WORD_TO_SYMBOL"),
    "3 cyrillic / parse_text_to_actions":
        ("parse_text_to_actions", "w.CYRILLIC_UTTERANCE, w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS"),
    "4 2,000 keys / process_text": ("process_text", "w.UTTERANCE, w.large_mapping(2000)"),
    "4 2,000 keys / parse_text_to_actions":
        ("parse_text_to_actions", "w.UTTERANCE, w.large_mapping(2000), w.COMMAND_CONFIGS"),
    "5 100,000 code points / process_text":
        ("process_text", "w.long_text(100_000), w.WORD_TO_SYMBOL"),
    "5 100,000 code points / parse_text_to_actions":
        ("parse_text_to_actions", "w.long_text(100_000), w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS"),
}

CHILD = """
import sys
sys.path[:0] = [{module_dir!r}, {root!r}]
import dictation_text
from bench import workloads as w
assert dictation_text.__file__.startswith({module_dir!r}), dictation_text.__file__
args = ({args},)
f = dictation_text.{function}

def fresh(args):
    # The same configuration in new objects: a new dict, and new entries and phrase lists.
    rest = list(args[2:])
    if rest and isinstance(rest[0], list):
        rest[0] = [(k, a, list(p)) for k, a, p in rest[0]]
    return (args[0], dict(args[1]), *rest)

calls = [fresh(args) if {new} else args for _ in range({calls})]
for a in calls:
    f(*a)
"""

# The module as the build tree holds it, before installation strips its symbols.
MODULE_DIR = os.path.normpath(os.path.join(HERE, "..", "build", "release"))

WARM_UP = 3  # calls before the ones counted: the first calls of a configuration build more


def count(module_dir, function, args, calls, new, env=None):
    counted = (total(module_dir, function, args, WARM_UP + calls, new, env)
               - total(module_dir, function, args, WARM_UP, new, env))
    return counted / calls


def total(module_dir, function, args, calls, new, env=None):
    code = CHILD.format(root=ROOT, module_dir=module_dir, args=args, function=function,
                        calls=calls, new=new)
    return callgrind_total(code, ENTRY_POINTS, env)


# Where callgrind counts: inside the module's two entry points.
ENTRY_POINTS = ("*process_text_entry*", "*parse_text_to_actions_entry*")


def callgrind_total(code, toggles, env=None):
    """The instructions that callgrind counts in `python -c code`: inside the functions
    `toggles` names, or everywhere when it names none."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
             *(f"--toggle-collect={t}" for t in toggles), sys.executable, "-c", code],
            check=True, capture_output=True, env=env,
        )
        with open(out) as f:
            return int(re.search(r"^totals:\s+(\d+)", f.read(), re.M).group(1))


# Configurations passed in the patterns of a host: name -> (function, source of the arguments,
# pattern). Each pattern's calls are counted per call, after calls that set it up; the pending
# release that a changed dict schedules is counted too.
PATTERN_CALLS = {
    f"{workload} / {function} / {pattern}": (function, args, pattern)
    for workload, function, args in (
        ("1 utterance", "process_text", "w.UTTERANCE, w.WORD_TO_SYMBOL"),
        ("1 utterance", "parse_text_to_actions", "w.UTTERANCE, w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS"),
        ("4 2,000 keys", "process_text", "w.UTTERANCE, w.large_mapping(2000)"),
        ("4 2,000 keys", "parse_text_to_actions",
         "w.UTTERANCE, w.large_mapping(2000), w.COMMAND_CONFIGS"),
    )
    for pattern in ("same", "new", "second call", "a word changed", "5 in turn", "8 in turn",
                    "2 new in turn, 4 kept before")
}

PATTERN_CHILD = """
import sys
sys.path[:0] = [{module_dir!r}, {root!r}]
import dictation_text
from bench import workloads as w
assert dictation_text.__file__.startswith({module_dir!r}), dictation_text.__file__
args = ({args},)
f = dictation_text.{function}
pattern, calls = {pattern!r}, {calls}

def fresh():
    rest = list(args[2:])
    if rest and isinstance(rest[0], list):
        rest[0] = [(k, a, list(p)) for k, a, p in rest[0]]
    return (args[0], dict(args[1]), *rest)

if pattern == "same":
    for _ in range(calls):
        f(*args)
elif pattern in ("new", "second call"):
    for a in [fresh() for _ in range(calls)]:
        f(*a)
        if pattern == "second call":
            f(*a)
elif pattern == "a word changed":
    a = fresh()
    key = next(iter(a[1]))
    values = [a[1][key], a[1][key] + "'"]
    for k in range(calls):
        a[1][key] = values[k & 1]
        f(*a)
else:
    count = {{"5 in turn": 5, "8 in turn": 8}}.get(pattern, 2)
    if count == 2:
        kept = [fresh() for _ in range(4)]
        for a in kept:
            for _ in range(3):
                f(*a)
    turn = [fresh() for _ in range(count)]
    for k in range(calls):
        f(*turn[k % count])
"""

PATTERN_SET_UP = 24  # calls before those counted: each configuration in turn has come back


def pattern_total(module_dir, function, args, pattern, calls, env=None):
    code = PATTERN_CHILD.format(root=ROOT, module_dir=module_dir, args=args, function=function,
                                pattern=pattern, calls=calls)
    return callgrind_total(
        code, (*ENTRY_POINTS, "dictation_text::(anonymous namespace)::release_out_of_date*"), env)


def pattern_count(module_dir, function, args, pattern, calls, env=None):
    """Instructions per call of the pattern once it is set up; for "second call", those of
    the second call alone (a pair of calls less the first call)."""
    def per_call(p):
        return (pattern_total(module_dir, function, args, p, PATTERN_SET_UP + calls, env)
                - pattern_total(module_dir, function, args, p, PATTERN_SET_UP, env)) / calls
    if pattern == "second call":
        return per_call("second call") - per_call("new")
    return per_call(pattern)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("workloads", nargs="*", help="workload numbers (default: all)")
    parser.add_argument("--calls", type=int, default=50)
    parser.add_argument("--module-dir", default=MODULE_DIR,
                        help="where the unstripped module is (default: %(default)s)")
    parser.add_argument("--patterns", action="store_true",
                        help="count the patterns of configurations instead of the workloads")
    opts = parser.parse_args()
    if opts.patterns:
        print(f"{'workload / function / configuration':64} {'instructions':>14} {'of same':>8}")
        same = {}
        for name, (function, args, pattern) in PATTERN_CALLS.items():
            if opts.workloads and name.split()[0] not in opts.workloads:
                continue
            counted = pattern_count(opts.module_dir, function, args, pattern, 16)
            base = name.rsplit(" / ", 1)[0]
            same.setdefault(base, counted)
            print(f"{name:64} {counted:>14,.0f} {counted / same[base]:>7.2f}x", flush=True)
        return
    print(f"{'workload / function':48} {'same configuration':>20} {'new configuration':>20}")
    for name, (function, args) in CALLS.items():
        if opts.workloads and name.split()[0] not in opts.workloads:
            continue
        calls = 5 if name.startswith("5") else opts.calls
        same = count(opts.module_dir, function, args, calls, False)
        new = count(opts.module_dir, function, args, calls, True)
        print(f"{name:48} {same:>20,.0f} {new:>20,.0f}", flush=True)


if __name__ == "__main__":
    main()
