"""Leak check: every success and error path of both functions, run for many rounds.

Fresh interpreters, one for each path and several at once, warm each path up, then run it
for three equal windows of rounds and record, at the end of each window, the memory that
tracemalloc traces, the resident set size, and the reference counts of the objects passed
in. In the typical (median) window nothing may grow: no traced memory beyond a few bytes
per call, no resident memory beyond allocator noise; and no reference count may change.

The resident size is read through psutil. Where it cannot be read (psutil missing, or /proc
hidden from the process), and under a sanitizer, only that figure is skipped.

``python tests/test_leaks.py [PATH ...]`` prints the figures for each path.
"""

import gc
import json
import os
import sys
import tracemalloc
import types
from concurrent.futures import ThreadPoolExecutor

import pytest

from helpers import run_child

WARM_UP = 300
TRACED_ROUNDS = 1_500
RSS_ROUNDS = 4_000
WINDOWS = 3
# Limits for the typical window. One leaked small object per call would add at least
# 16 bytes per call to traced memory; a leaked text-sized buffer (the texts below are
# about 1,000 code points) adds kilobytes per call to the resident size.
TRACED_LIMIT = 4 * TRACED_ROUNDS
RSS_LIMIT = 1 << 20
SANITIZED = bool(os.environ.get("DICTATION_TEXT_SANITIZED"))


SUCCESS_PATHS = {
    "pt_early_exit_empty_mapping", "pt_early_exit_none_text", "pt_replacements",
    "pt_whisper_and_replacements", "pt_whisper_only", "pt_keyword_arguments", "pt_empty_table",
    "pt_str_subclass_from_sub", "pa_actions", "pa_whisper_and_actions", "pa_empty_text",
    "pa_empty_table", "pa_generator_entry", "pa_none_values",
}


def fresh(s):
    return "".join(list(s))


def rss_bytes():
    """The resident set size of this process, or None where the platform does not tell it."""
    try:
        import psutil

        return psutil.Process().memory_info().rss
    except Exception:  # no psutil, or no figure from it (/proc hidden): no resident size
        return None


def build_paths():
    """name -> (call, objects whose reference counts must not change)."""
    import dictation_text as dt

    process_text = dt.process_text
    parse = dt.parse_text_to_actions

    long_text = fresh(
        ("Hello, comma. New line here \u0130stanbul \U0001f600 stop. " * 20)
        + "question mark"
    )
    mapping = {fresh("comma"): fresh(","), fresh("new line"): fresh("\n"),
               fresh(" Question Mark "): fresh("?"), fresh("\u0130"): fresh("I")}
    configs = [(fresh("stop_key"), fresh("stop_mic"), [fresh("stop"), fresh("Stop now")]),
               [fresh("nl"), None, [fresh("new line")]]]
    engine = fresh("Whisper")
    blank_mapping = {fresh("   "): fresh("x")}
    none_value = {fresh("comma"): None}
    int_value = {fresh("comma"): 5}
    int_key = {fresh("ok"): fresh(","), 7: fresh(",")}
    bytes_key = {b"comma": fresh(",")}
    tuple_phrases = [(fresh("k"), fresh("a"), (fresh("x"),))]

    class Boom(Exception):
        pass

    class RaisingKey(str):
        def lower(self):
            raise Boom("lower")

    raising_key = {RaisingKey(fresh("comma")): fresh(",")}

    class GrowingKey(str):
        def lower(self):
            growing[fresh("extra")] = fresh("!")
            return str.lower(self)

    growing = {}

    def grow_call():
        growing.clear()
        growing[GrowingKey(fresh("comma"))] = fresh(",")
        return process_text(long_text, growing)

    class Flag:
        def __bool__(self):
            raise Boom("truth")

    flag = Flag()

    def entry():
        yield fresh("k")
        yield fresh("a")
        yield [fresh("stop")]

    def bad_generator():
        yield fresh("k")
        raise Boom("generator")

    real_re = dt.re

    def with_re(replacement, call):
        def run():
            dt.re = replacement
            try:
                return call()
            finally:
                dt.re = real_re
        return run

    def non_str_sub(pattern, repl, text):
        return 5

    class Sub(str):
        pass

    def subclass_sub(pattern, repl, text):
        return Sub(real_re.sub(pattern, repl, text))

    class BadMatch:
        def group(self, i):
            raise Boom("group")

    def callable_failing_sub(pattern, repl, text):
        return repl(BadMatch()) if callable(repl) else text

    paths = {
        # process_text, successful calls
        "pt_early_exit_empty_mapping": (lambda: process_text(long_text, {}), [long_text]),
        "pt_early_exit_none_text": (lambda: process_text(None, mapping), [mapping]),
        "pt_replacements": (lambda: process_text(long_text, mapping), [long_text, mapping]),
        "pt_whisper_and_replacements": (
            lambda: process_text(long_text, mapping, engine), [long_text, mapping, engine]),
        "pt_whisper_only": (lambda: process_text(long_text, None, "w"), [long_text]),
        "pt_keyword_arguments": (
            lambda: process_text(text=long_text, word_to_symbol=mapping, clean_whisper=0),
            [long_text, mapping]),
        "pt_empty_table": (lambda: process_text(long_text, blank_mapping), [long_text, blank_mapping]),
        "pt_str_subclass_from_sub": (
            with_re(types.SimpleNamespace(sub=subclass_sub),
                    lambda: process_text(long_text, mapping, "whisper")),
            [long_text, mapping]),
        # process_text, failures
        "pt_too_few_arguments": (lambda: process_text(long_text), [long_text]),
        "pt_unexpected_keyword": (lambda: process_text(long_text, mapping, mode=1), [long_text, mapping]),
        "pt_repeated_keyword": (
            lambda: process_text(long_text, mapping, "w", True, engine="x"), [long_text, mapping]),
        "pt_wrong_type": (lambda: process_text(b"x", mapping), [mapping]),
        "pt_truth_test_raises": (lambda: process_text(long_text, mapping, "w", flag), [long_text, flag]),
        "pt_none_value_at_join": (lambda: process_text(long_text, none_value), [long_text, none_value]),
        "pt_int_value": (lambda: process_text(long_text, int_value), [long_text, int_value]),
        "pt_int_key": (lambda: process_text(long_text, int_key), [long_text, int_key]),
        "pt_bytes_key": (lambda: process_text(long_text, bytes_key), [long_text, bytes_key]),
        "pt_lower_raises": (lambda: process_text(long_text, raising_key), [long_text, raising_key]),
        "pt_mapping_grows": (grow_call, [long_text]),
        "pt_sub_returns_int": (
            with_re(types.SimpleNamespace(sub=non_str_sub),
                    lambda: process_text(long_text, mapping, "whisper")), [long_text, mapping]),
        "pt_re_without_sub": (
            with_re(object(), lambda: process_text(long_text, mapping, "whisper")), [long_text]),
        "pt_replacement_callable_fails": (
            with_re(types.SimpleNamespace(sub=callable_failing_sub),
                    lambda: process_text(long_text, mapping, "whisper")), [long_text]),
        # parse_text_to_actions, successful calls
        "pa_actions": (lambda: parse(long_text, mapping, configs), [long_text, mapping, configs]),
        "pa_whisper_and_actions": (
            lambda: parse(long_text, mapping, configs, engine), [long_text, mapping, configs, engine]),
        "pa_empty_text": (lambda: parse("", mapping, configs), [mapping, configs]),
        "pa_empty_table": (lambda: parse(long_text, {}, []), [long_text]),
        "pa_generator_entry": (lambda: parse(long_text, mapping, [entry()]), [long_text, mapping]),
        "pa_none_values": (
            lambda: parse(long_text, none_value, [(None, None, [fresh("stop")])]), [long_text, none_value]),
        # parse_text_to_actions, failures
        "pa_too_few_arguments": (lambda: parse(long_text, mapping), [long_text, mapping]),
        "pa_wrong_type": (lambda: parse(long_text, mapping, ()), [long_text, mapping]),
        "pa_configs_none": (lambda: parse(long_text, mapping, None), [long_text, mapping]),
        "pa_entry_not_iterable": (lambda: parse(long_text, mapping, [7]), [long_text, mapping]),
        "pa_entry_too_short": (lambda: parse(long_text, mapping, [("k", "a")]), [long_text, mapping]),
        "pa_entry_too_long": (lambda: parse(long_text, mapping, [("k", "a", [], "x")]), [long_text, mapping]),
        "pa_generator_raises": (lambda: parse(long_text, mapping, [bad_generator()]), [long_text, mapping]),
        "pa_bad_config_key": (lambda: parse(long_text, mapping, [(1, "a", [])]), [long_text, mapping]),
        "pa_phrase_list_tuple": (lambda: parse(long_text, mapping, tuple_phrases), [long_text, tuple_phrases]),
        "pa_none_phrase": (lambda: parse(long_text, mapping, [("k", "a", [None])]), [long_text, mapping]),
        "pa_mapping_none": (lambda: parse(long_text, None, configs), [long_text, configs]),
        "pa_int_key": (lambda: parse(long_text, int_key, configs), [long_text, int_key]),
        "pa_int_value": (lambda: parse(long_text, int_value, configs), [long_text, int_value]),
        "pa_text_none": (lambda: parse(None, mapping, configs), [mapping, configs]),
        "pa_truth_test_raises": (lambda: parse(long_text, mapping, configs, "w", flag), [long_text, flag]),
        "pa_sub_returns_int": (
            with_re(types.SimpleNamespace(sub=non_str_sub),
                    lambda: parse(long_text, mapping, configs, "whisper")), [long_text, configs]),
    }
    for name, (call, watched) in paths.items():
        # Each path must behave as named: a failure path raises, a success path returns.
        try:
            call()
            failed = False
        except Exception:
            failed = True
        expected_failure = name not in SUCCESS_PATHS
        assert failed == expected_failure, (name, failed)
    return paths


def run_rounds(call, rounds):
    for _ in range(rounds):
        try:
            call()
        except Exception:
            pass


def windows(call, rounds, read):
    """Growth of ``read()`` over each of WINDOWS windows of ``rounds`` calls."""
    growth = []
    before = read()
    for _ in range(WINDOWS):
        run_rounds(call, rounds)
        gc.collect()
        after = read()
        growth.append(after - before)
        before = after
    return growth


def measure(call, watched):
    run_rounds(call, WARM_UP)
    gc.collect()
    refs0 = [sys.getrefcount(o) for o in watched]
    # Resident size, without tracemalloc's own bookkeeping. Under a sanitizer, whose
    # quarantine holds freed memory back, it says nothing and is skipped.
    rss = None if SANITIZED or rss_bytes() is None else windows(call, RSS_ROUNDS, rss_bytes)
    tracemalloc.start()
    run_rounds(call, WARM_UP)
    gc.collect()
    traced = windows(call, TRACED_ROUNDS, lambda: tracemalloc.get_traced_memory()[0])
    tracemalloc.stop()
    refs1 = [sys.getrefcount(o) for o in watched]
    return {"traced": traced, "rss": rss, "reference_changes": [b - a for a, b in zip(refs0, refs1)]}


def typical(growth):
    """The median window: a leak grows every window; a one-time step (a table of the
    interpreter reaching its next size) shows in one window only."""
    return sorted(growth)[len(growth) // 2]


def child_main(names):
    paths = build_paths()
    results = {}
    for name in names:
        print("path", name, file=sys.stderr, flush=True)  # the last one named is the one that crashed
        results[name] = measure(*paths[name])
    print(json.dumps(results))


def path_names():
    # The names without importing the module in the test process: parse the dict keys.
    import ast
    import inspect

    tree = ast.parse(inspect.getsource(build_paths))
    for node in ast.walk(tree):
        if isinstance(node, ast.Assign) and getattr(node.targets[0], "id", None) == "paths":
            return [k.value for k in node.value.keys]
    raise AssertionError("no paths")


def measure_in_child(names, prelude=""):
    """The figures of these paths, measured in a fresh interpreter."""
    code = prelude + f"from test_leaks import child_main\nchild_main({list(names)!r})\n"
    return run_child(code, flags=("-X", "faulthandler"), timeout=1200)


# One child for each path, as many at a time as there are cores (up to eight), so that the
# paths run side by side and a crash fails only its own path.
WORKERS = max(1, min(8, os.cpu_count() or 1))


@pytest.fixture(scope="module")
def figures():
    """name -> the figures of that path; each test waits only for its own path's child."""
    with ThreadPoolExecutor(WORKERS) as pool:
        running = {name: pool.submit(measure_in_child, [name]) for name in path_names()}
        yield lambda name: running[name].result()[name]


@pytest.mark.parametrize("name", path_names())
def test_references_and_traced_memory_stay_flat(figures, name):
    f = figures(name)
    assert f["reference_changes"] == [0] * len(f["reference_changes"]), f
    assert typical(f["traced"]) <= TRACED_LIMIT, f


@pytest.mark.parametrize("name", path_names())
def test_resident_memory_stays_flat(figures, name):
    f = figures(name)
    if f["rss"] is None:
        pytest.skip("no resident size here (a sanitizer, no psutil, or /proc hidden)")
    assert typical(f["rss"]) <= RSS_LIMIT, f


# Reading /proc fails in the child: an audit hook refuses every open of a path below it
# (on a platform without /proc nothing changes), and psutil is either importable or not.
HIDE_PROC = """
import sys
def refuse_proc(event, args):
    if event == "open" and str(args[0]).startswith("/proc"):
        raise PermissionError(f"{args[0]} is hidden")
sys.addaudithook(refuse_proc)
"""
NO_PSUTIL = 'sys.modules["psutil"] = None\n'


@pytest.mark.parametrize(
    "prelude",
    [
        pytest.param(HIDE_PROC + NO_PSUTIL, id="without_psutil"),
        pytest.param(HIDE_PROC, id="psutil_without_proc",
                     marks=pytest.mark.skipif(sys.platform != "linux", reason="psutil reads /proc on Linux only")),
    ],
)
def test_without_a_resident_size_only_that_figure_is_skipped(prelude):
    f = measure_in_child(["pt_replacements", "pa_generator_entry"], prelude)
    for name in ("pt_replacements", "pa_generator_entry"):
        assert f[name]["rss"] is None, f
        assert f[name]["reference_changes"] == [0] * len(f[name]["reference_changes"]), f
        assert typical(f[name]["traced"]) <= TRACED_LIMIT, f


if __name__ == "__main__":
    data = measure_in_child(sys.argv[1:] or path_names())
    print(f"growth per window of {TRACED_ROUNDS} calls (traced bytes) and "
          f"{RSS_ROUNDS} calls (resident bytes), after {WARM_UP} warm-up calls")
    print(f"{'path':36} {'traced':>26} {'resident':>30}  refs")
    for name, f in data.items():
        print(f"{name:36} {str(f['traced']):>26} {str(f['rss']):>30}  {f['reference_changes']}")
