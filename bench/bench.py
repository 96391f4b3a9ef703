"""Times dictation_text against the plain Python model of the same algorithm (references/model.py)
and against public libraries that can do the work of process_text (bench/peers.py), on the
workloads of a dictation app, and prints per-call medians and ratios."""

import argparse
import os
import platform
import statistics
import sys
import time

import dictation_text
from bench import peers, workloads as w
from references.model import parse_text_to_actions_model, process_text_model

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def median_seconds(call, budget):
    """Median time of one call, from batches run for about `budget` seconds."""
    call()
    call()
    start = time.perf_counter()
    call()
    once = time.perf_counter() - start
    if once >= budget:
        return once
    batch = max(1, int(0.01 / max(once, 1e-9)))
    samples = []
    deadline = time.perf_counter() + budget
    while time.perf_counter() < deadline or len(samples) < 5:
        t0 = time.perf_counter()
        for _ in range(batch):
            call()
        samples.append((time.perf_counter() - t0) / batch)
    return statistics.median(samples)


def calls(call):
    """A batch runner: `run(n)` makes n calls of `call` and returns the seconds per call."""
    def run(n):
        t0 = time.perf_counter()
        for _ in range(n):
            call()
        return (time.perf_counter() - t0) / n
    return run


def calls_with(call, make_args):
    """A batch runner that gives each call its own arguments, `make_args()`, made before the
    batch so that only the calls are timed."""
    def run(n):
        batch = [make_args() for _ in range(n)]
        t0 = time.perf_counter()
        for args in batch:
            call(*args)
        return (time.perf_counter() - t0) / n
    return run


def batch_for(run, seconds=0.005):
    """How many calls a batch of the runner `run` makes to last about `seconds`. The first
    calls are left out of the reckoning: the first calls with a configuration build what
    later calls reuse."""
    run(1)
    run(1)
    return max(1, int(seconds / max(min(run(1), run(1), run(1)), 1e-9)))


def paired(first, second, budget):
    """Per-call medians of the batch runners `first` and `second`, and the median of the ratio
    second / first, from rounds that run a batch of each in turn, so that the machine's speed
    changes hit both alike."""
    n_first = batch_for(first)
    n_second = batch_for(second)
    firsts, seconds, ratios = [], [], []
    deadline = time.perf_counter() + budget
    while time.perf_counter() < deadline or len(ratios) < 3:
        firsts.append(first(n_first))
        seconds.append(second(n_second))
        ratios.append(seconds[-1] / firsts[-1])
    return statistics.median(firsts), statistics.median(seconds), statistics.median(ratios)


def paired_ratio(call, floor, budget):
    """Median of time(call) / time(floor) over batches that alternate the two, so that a
    change in the machine's speed during the run affects both alike."""
    call()
    floor()
    ratios = []
    deadline = time.perf_counter() + budget
    while time.perf_counter() < deadline or len(ratios) < 5:
        t0 = time.perf_counter()
        call()
        t1 = time.perf_counter()
        floor()
        t2 = time.perf_counter()
        ratios.append((t1 - t0) / (t2 - t1))
    return statistics.median(ratios)


def floor_ratios_in_fresh_process(budget):
    """The workload-5 / floor ratios measured in a new interpreter that has done nothing else.
    In this process the earlier workloads have left the C heap in a state where the module's
    temporary buffers and its result are handed back to the system and faulted in again on
    every call; a fresh process shows the cost of the scan itself."""
    import json
    import subprocess
    code = (
        "import json, sys; sys.path.insert(0, sys.argv[1])\n"
        "import dictation_text\n"
        "from bench import bench, workloads as w\n"
        "long = w.long_text(100_000)\n"
        "print(json.dumps({\n"
        "  'process_text': bench.paired_ratio(lambda: dictation_text.process_text(long, w.WORD_TO_SYMBOL),"
        " lambda: long.lower(), float(sys.argv[2])),\n"
        "  'parse_text_to_actions': bench.paired_ratio(lambda: dictation_text.parse_text_to_actions("
        "long, w.WORD_TO_SYMBOL, w.COMMAND_CONFIGS), lambda: long.lower(), float(sys.argv[2]))}))\n"
    )
    out = subprocess.run([sys.executable, "-c", code, ROOT, str(budget)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def processor():
    """The processor's model name where the system tells it."""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "processor unknown"


def fmt(seconds):
    if seconds >= 1:
        return f"{seconds:8.2f} s "
    if seconds >= 1e-3:
        return f"{seconds * 1e3:8.2f} ms"
    return f"{seconds * 1e6:8.2f} us"


def fmt_ratio(ratio):
    return f"{ratio:8.0f}x" if ratio >= 10 else f"{ratio:8.2f}x"


def second_calls(call, make_args):
    """A batch runner whose calls are each the second with a new configuration, right after
    its first, which is not timed."""
    def run(n):
        batch = [make_args() for _ in range(n)]
        spent = 0.0
        for args in batch:
            call(*args)
            t0 = time.perf_counter()
            call(*args)
            spent += time.perf_counter() - t0
        return spent / n
    return run


def changed_calls(call, args, mapping):
    """A batch runner that changes one word of `mapping` (args[0]) before each call, inside
    the timing: what the change makes out of date is released at the next step of Python code,
    before the call."""
    key = next(iter(mapping))
    values = [mapping[key], mapping[key] + "'"]
    def run(n):
        t0 = time.perf_counter()
        for k in range(n):
            mapping[key] = values[k & 1]
            call(*args)
        return (time.perf_counter() - t0) / n
    return run


def calls_in_turn(call, configurations):
    """A batch runner that passes `configurations` one after the other, again and again."""
    count = len(configurations)
    def run(n):
        t0 = time.perf_counter()
        for k in range(n):
            call(*configurations[k % count])
        return (time.perf_counter() - t0) / n
    return run


def configuration_rows(cases, commands, budget):
    """The module given the same configuration objects on every call, new copies of them
    (made before each batch, outside its timing), and the patterns between: the second call
    of a new one, a word changed before each call, several passed in turn."""
    print("\nthe same configuration on every call (the same dict and list objects), new ones (copies made")
    print("before each batch, so that only the calls are timed), and the patterns between; module = time")
    print("per call, median of batches that alternate with those of the row named under 'of'; ratio =")
    print("module / that row's time")
    print(f"{'workload':24} {'function':22} {'configuration':32} {'module':>11} {'ratio':>9}  of")

    def new_commands():
        return [(config_key, action, list(phrases)) for config_key, action, phrases in commands]

    for name, text, mapping, fname in cases:
        if fname == "process_text":
            def call(m):
                return dictation_text.process_text(text, m)
            def copy():
                return (dict(mapping),)
        else:
            def call(m, c):
                return dictation_text.parse_text_to_actions(text, m, c)
            def copy():
                return (dict(mapping), new_commands())
        one = copy()
        same = calls_with(call, lambda: one)
        new = calls_with(call, copy)
        changed_args = copy()
        kept_before = [copy() for _ in range(4)]
        for args in kept_before:
            for _ in range(3):
                call(*args)
        rows = [
            ("new on every call", new, "same", same),
            ("second call of a new one", second_calls(call, copy), "new", new),
            ("a word changed before each call", changed_calls(call, changed_args, changed_args[0]),
             "new", new),
            ("5 passed in turn", calls_in_turn(call, [copy() for _ in range(5)]), "same", same),
            ("8 passed in turn", calls_in_turn(call, [copy() for _ in range(8)]), "same", same),
            ("2 new in turn, 4 kept before", calls_in_turn(call, [copy() for _ in range(2)]),
             "same", same),
        ]
        t_same = median_seconds(lambda: call(*one), budget)
        print(f"{name:24} {fname:22} {'same on every call':32} {fmt(t_same)}")
        for label, runner, of, reference in rows:
            _, t, ratio = paired(reference, runner, budget)
            print(f"{name:24} {fname:22} {label:32} {fmt(t)} {fmt_ratio(ratio)}  {of}")
        del kept_before


def peer_rows(cases, budget):
    """Each peer doing the work of process_text, built per call and prebuilt, against the module
    in alternating batches, and whether its result is the module's."""
    print("\npeers doing the work of process_text (bench/peers.py): built = the peer's automaton, processor")
    print("or pattern made from the mapping inside each timed call (per call) or once before (prebuilt);")
    print("module = process_text's time per call, peer = the peer's, ratio = peer / module, each the median")
    print("of alternating batches; same = the peer's result equals process_text's")
    available, missing = peers.load()
    for name, reason in missing:
        print(f"  {name}: skipped, it does not import ({reason})")
    print("  " + ", ".join(f"{peer.name} {peer.version}" for peer in available))
    print(f"{'workload':24} {'peer':16} {'built':9} {'module':>11} {'peer':>11} {'ratio':>9}  same")
    for name, text, mapping in cases:
        expected = dictation_text.process_text(text, mapping)
        module = calls(lambda: dictation_text.process_text(text, mapping))
        for peer in available:
            try:
                built = peer.build(mapping)
                variants = [(how, call, "yes" if call() == expected else "no") for how, call in (
                    ("per call", lambda: peer.run(peer.build(mapping), text)),
                    ("prebuilt", lambda: peer.run(built, text)))]
            except Exception as exc:  # noqa: BLE001 - a peer that fails is shown, not timed
                print(f"{name:24} {peer.name:16} fails: {type(exc).__name__}: {exc}")
                continue
            for how, call, same in variants:
                t_module, t_peer, ratio = paired(module, calls(call), budget)
                print(f"{name:24} {peer.name:16} {how:9} {fmt(t_module)} {fmt(t_peer)} {fmt_ratio(ratio)}  {same}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--budget", type=float, default=0.5, help="seconds per measurement")
    parser.add_argument("--skip-slow-model", action="store_true",
                        help="do not time the model on the 100,000 code point text")
    parser.add_argument("--quick", action="store_true",
                        help="a short run: --budget 0.1 (unless given) and --skip-slow-model")
    args = parser.parse_args()
    if args.quick:
        args.skip_slow_model = True
        if "--budget" not in sys.argv[1:]:
            args.budget = 0.1

    cases = [
        ("1 utterance", w.UTTERANCE, w.WORD_TO_SYMBOL, "google"),
        ("2 whisper transcript", w.WHISPER_UTTERANCE, w.WORD_TO_SYMBOL, "whisper"),
        ("3 cyrillic utterance", w.CYRILLIC_UTTERANCE, w.WORD_TO_SYMBOL, "google"),
        ("4 2,000-key mapping", w.UTTERANCE, w.large_mapping(2000), "google"),
        ("5 100,000 code points", w.long_text(100_000), w.WORD_TO_SYMBOL, "google"),
    ]
    commands = w.COMMAND_CONFIGS

    print(f"Python {platform.python_version()} on {platform.machine()}, {platform.system()}, {processor()}, "
          f"{os.cpu_count()} CPUs")
    print("module = dictation_text's time per call, model = references/model.py's; ratio = model / module, the")
    print("median of the ratios of alternating batches")
    print(f"{'workload':24} {'function':22} {'module':>11} {'model':>11} {'ratio':>9}")
    results = {}
    for name, text, mapping, engine in cases:
        for fname, native, model in (
            ("process_text", lambda: dictation_text.process_text(text, mapping, engine),
             lambda: process_text_model(text, mapping, engine)),
            ("parse_text_to_actions",
             lambda: dictation_text.parse_text_to_actions(text, mapping, commands, engine),
             lambda: parse_text_to_actions_model(text, mapping, commands, engine)),
        ):
            assert native() == model() if len(text) < 10_000 else True
            if len(text) >= 10_000 and args.skip_slow_model:
                t_native = median_seconds(native, args.budget)
                print(f"{name:24} {fname:22} {fmt(t_native)} {'skipped':>11}")
            else:
                t_native, t_model, ratio = paired(calls(native), calls(model), args.budget)
                print(f"{name:24} {fname:22} {fmt(t_native)} {fmt(t_model)} {ratio:8.0f}x")
            results[(name, fname)] = t_native

    long = cases[4][1]
    t_lower = median_seconds(lambda: long.lower(), args.budget)
    print(f"{'6 floor: text.lower()':24} {'':22} {fmt(t_lower)}")
    fresh = floor_ratios_in_fresh_process(args.budget)
    for fname, native in (
        ("process_text", lambda: dictation_text.process_text(long, w.WORD_TO_SYMBOL)),
        ("parse_text_to_actions", lambda: dictation_text.parse_text_to_actions(long, w.WORD_TO_SYMBOL, commands)),
    ):
        ratio = paired_ratio(native, lambda: long.lower(), args.budget)
        print(f"{'  workload 5 / floor':24} {fname:22} {ratio:10.1f}x here, {fresh[fname]:.1f}x in a fresh process")

    print("growth of the module's time (1.0 = unchanged, 10.0 = ten times):")
    for label, text, mapping, base in (
        ("text x10 (1,000,000)", w.long_text(1_000_000), w.WORD_TO_SYMBOL, "5 100,000 code points"),
        ("text x100 (10,000,000)", w.long_text(10_000_000), w.WORD_TO_SYMBOL, "5 100,000 code points"),
        ("keys x10 (20,000)", w.UTTERANCE, w.large_mapping(20_000), "4 2,000-key mapping"),
        ("keys x10, text 100,000", w.long_text(100_000), w.large_mapping(20_000), None),
    ):
        for fname, native in (
            ("process_text", lambda: dictation_text.process_text(text, mapping)),
            ("parse_text_to_actions", lambda: dictation_text.parse_text_to_actions(text, mapping, commands)),
        ):
            t = median_seconds(native, args.budget)
            ref = results[(base, fname)] if base else results[("5 100,000 code points", fname)]
            print(f"  {label:24} {fname:22} {fmt(t)} {t / ref:8.1f}x of {base or 'workload 5'}")

    by_number = {name[0]: (name, text, mapping) for name, text, mapping, _ in cases}
    configuration_rows([(*by_number["1"], "process_text"), (*by_number["1"], "parse_text_to_actions"),
                        (*by_number["4"], "process_text"), (*by_number["4"], "parse_text_to_actions")],
                       commands, args.budget)
    peer_rows([by_number[number] for number in "1345"], args.budget)

    from bench import floors, whisper   # import this module's timers
    floors.main(["--budget", str(args.budget)])
    whisper.main(["--budget", str(args.budget)])


if __name__ == "__main__":
    main()
