"""The paths of the leak check (test_leaks.py) and their measurement, run in a child
interpreter: this module imports nothing beyond the standard library and the module under
test, so that a child starts in a moment.

``child_main(names)`` prints, as one JSON line, the figures of each path: the growth of the
memory that tracemalloc traces and of the resident set size over each window of rounds
(None for the resident size where it cannot be read, and under a sanitizer), and the change
in the reference counts of the objects passed in.
"""

import gc
import json
import os
import sys
import tracemalloc
import types

WARM_UP = 300
TRACED_ROUNDS = 1_500
RSS_ROUNDS = 4_000
WINDOWS = 3
SANITIZED = bool(os.environ.get("DICTATION_TEXT_SANITIZED"))


SUCCESS_PATHS = {
    "pt_early_exit_empty_mapping", "pt_early_exit_none_text", "pt_replacements",
    "pt_whisper_and_replacements", "pt_whisper_only", "pt_keyword_arguments", "pt_empty_table",
    "pt_str_subclass_from_sub", "pa_actions", "pa_whisper_and_actions", "pa_empty_text",
    "pa_empty_table", "pa_generator_entry", "pa_none_values", "pt_new_configuration_each_call",
    "pa_new_configuration_each_call",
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
    # Symbols of two code points: a str of one Latin-1 code point is a shared immortal object,
    # whose reference count never moves.
    mapping = {fresh("comma"): fresh(" ,"), fresh("new line"): fresh("\n\n"),
               fresh(" Question Mark "): fresh("??"), fresh("\u0130"): fresh("I.")}
    configs = [(fresh("stop_key"), fresh("stop_mic"), [fresh("stop"), fresh("Stop now")]),
               [fresh("nl"), None, [fresh("new line")]]]
    # The configuration and every object in it, for the reference counts.
    mapping_parts = [mapping, *mapping.keys(), *mapping.values()]
    configs_parts = [configs, *configs, *(item for entry in configs for item in entry),
                     *(phrase for entry in configs for phrase in entry[2])]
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

    # The type of the clean-up's sentence-break callable, which each callable made holds.
    replacements = []
    with_re(types.SimpleNamespace(sub=lambda pattern, repl, text: replacements.append(repl) or text),
            lambda: process_text(fresh("x"), None, "whisper"))()
    callable_type = type(replacements[-1])
    del replacements

    paths = {
        # process_text, successful calls
        "pt_early_exit_empty_mapping": (lambda: process_text(long_text, {}), [long_text]),
        "pt_early_exit_none_text": (lambda: process_text(None, mapping), [mapping]),
        "pt_replacements": (lambda: process_text(long_text, mapping), [long_text, *mapping_parts]),
        # A configuration passed again unchanged reuses what was built of it; a new copy in
        # every call builds the tables every time.
        "pt_new_configuration_each_call": (
            lambda: process_text(long_text, dict(mapping)), [long_text, *mapping_parts]),
        "pt_whisper_and_replacements": (
            lambda: process_text(long_text, mapping, engine),
            [long_text, mapping, engine, callable_type]),
        "pt_whisper_only": (lambda: process_text(long_text, None, "w"), [long_text, callable_type]),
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
                    lambda: process_text(long_text, mapping, "whisper")), [long_text, callable_type]),
        # parse_text_to_actions, successful calls
        "pa_actions": (
            lambda: parse(long_text, mapping, configs), [long_text, *mapping_parts, *configs_parts]),
        "pa_new_configuration_each_call": (
            lambda: parse(long_text, dict(mapping), list(configs)),
            [long_text, *mapping_parts, *configs_parts]),
        "pa_whisper_and_actions": (
            lambda: parse(long_text, mapping, configs, engine),
            [long_text, mapping, configs, engine, callable_type]),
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
