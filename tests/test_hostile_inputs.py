"""Hostile inputs: every call either raises a Python exception or gives the right result.

Each case runs in its own interpreter, so a crash fails that case and not the run. A case
is a function ``case(process_text, parse_text_to_actions)`` that builds its hostile
objects afresh and makes one call. It runs once with the native functions and once with
the Python model of tests/model.py; the outcomes (result, or exception type and message)
must agree. Cases that replace ``dictation_text.re`` give their expected outcome in
``EXPECTED``, since the model does not read the module's namespace.

Hooks that drop objects allocate afterwards (``churn``), so that a dangling reference in
the module reads reused memory; under AddressSanitizer (scripts/asan.sh) it is reported
outright.
"""

import json
import os
import subprocess
import sys
import textwrap

import pytest

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))

PRELUDE = f"""
import gc, json, sys, types
sys.path.insert(0, {TESTS_DIR!r})
import dictation_text
from model import process_text_model, parse_text_to_actions_model, clean_whisper_text_model

KEEP = []

def churn():
    KEEP.append([("".join(["churn", str(i)]), [i]) for i in range(3000)])
    gc.collect()

def fresh(s):
    return "".join(list(s))

def outcome(func, *args):
    try:
        result = func(*args)
    except Exception as exc:
        return [type(exc).__name__, str(exc)]
    return ["ok", type(result).__name__, result]
"""

EPILOGUE = """
got = outcome(case, dictation_text.process_text, dictation_text.parse_text_to_actions)
if "EXPECTED" in globals():
    want = EXPECTED
else:
    want = outcome(case, process_text_model, parse_text_to_actions_model)
print(json.dumps({"got": got, "want": want}))
"""


def run_case(body, timeout=120):
    code = PRELUDE + textwrap.dedent(body) + EPILOGUE
    proc = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout
    )
    assert proc.returncode == 0, (
        f"child exited with {proc.returncode}\n--- stdout ---\n{proc.stdout[-3000:]}"
        f"\n--- stderr ---\n{proc.stderr[-6000:]}"
    )
    report = json.loads(proc.stdout.strip().splitlines()[-1])
    return report["got"], report["want"]


def check(body, timeout=120):
    got, want = run_case(body, timeout)
    assert got == want


# --- keys of process_text whose lower() or strip() misbehave ----------------------------

HOSTILE_KEYS = {
    # The mapping holds the only references to its keys and values.
    "lower_clears_mapping": """
        class K(str):
            def lower(self):
                mapping.clear(); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(","), K(fresh("stop")): fresh("!")}
            return process_text("a comma stop", mapping)
    """,
    "lower_of_last_key_clears_mapping": """
        class K(str):
            def lower(self):
                if str(self) == "stop":
                    mapping.clear(); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(","), K(fresh("stop")): fresh("!")}
            return process_text("a comma stop", mapping)
    """,
    "lower_deletes_own_entry_and_adds_one": """
        class K(str):
            def lower(self):
                del mapping[self]; mapping[fresh("other")] = fresh("?"); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(","), "x": "X"}
            return process_text("a comma x", mapping)
    """,
    "lower_replaces_own_value": """
        class K(str):
            def lower(self):
                mapping[self] = fresh("NEW"); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(",!"), "x": "X"}
            return process_text("a comma x", mapping)
    """,
    "lower_replaces_later_value_with_bad_type": """
        class K(str):
            def lower(self):
                mapping["x"] = 5
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): ",", "x": "X"}
            return process_text("a comma x", mapping)
    """,
    "plain_object_key_drops_itself": """
        class K:
            def __init__(self, word): self.word = word
            def lower(self):
                mapping.clear(); churn()
                return self.word
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(",")}
            return process_text("a comma", mapping)
    """,
    "strip_result_is_dropped_by_the_mapping": """
        class Low:
            def strip(self):
                mapping.clear(); churn()
                return fresh("comma")
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            global mapping
            mapping = {K(): fresh(",")}
            return process_text("a comma", mapping)
    """,
    "strip_returns_object_held_only_by_itself": """
        class Low:
            def strip(self):
                return fresh("comma")
        class K:
            def lower(self):
                return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): fresh(",")})
    """,
    "lower_returns_none": """
        class K:
            def lower(self): return None
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """,
    "lower_returns_int": """
        class K:
            def lower(self): return 7
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """,
    "strip_returns_bytes": """
        class Low:
            def strip(self): return b"comma"
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """,
    "strip_returns_str_subclass": """
        class S(str): pass
        class Low:
            def strip(self): return S("comma")
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """,
    "lower_is_not_callable": """
        class K:
            lower = 3
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """,
    "lower_raises": """
        class Stop(Exception): pass
        class K:
            def lower(self): raise Stop("from lower")
        def case(process_text, _):
            return process_text("a comma", {"comma": ",", K(): ","})
    """,
    "lower_reenters_both_functions": """
        class K(str):
            def lower(self):
                inner = (process_text("one comma", {"comma": ","}),
                         parse_text_to_actions("stop", {}, [("k", "a", ["stop"])]))
                assert inner[0] == "one ,", inner
                assert inner[1][0]["action"] == "a", inner
                return str.lower(self)
        def case(process_text_, parse_text_to_actions_):
            global mapping, process_text, parse_text_to_actions
            process_text, parse_text_to_actions = process_text_, parse_text_to_actions_
            mapping = {K(fresh("comma")): fresh(","), "x": "X"}
            return process_text("a comma x", mapping)
    """,
    "key_normalises_to_surrogates_and_dotted_i": """
        class K:
            def lower(self): return "\\ud800\\u0130 "
        def case(process_text, _):
            return process_text("a \\ud800\\u0130 b \\ud800i\\u0307", {K(): "#"})
    """,
}


@pytest.mark.parametrize("body", HOSTILE_KEYS.values(), ids=HOSTILE_KEYS.keys())
def test_hostile_keys(body):
    check(body)


# --- command entries of parse_text_to_actions that run code --------------------------

HOSTILE_ENTRIES = {
    "generator_clears_configs_while_running": """
        def entry():
            yield fresh("k"); configs.clear(); churn()
            yield fresh("a"); yield [fresh("stop")]
        def case(_, parse_text_to_actions):
            global configs
            configs = [entry(), ("k2", "a2", ["go"])]
            return parse_text_to_actions("stop go", {}, configs)
    """,
    "generator_empties_its_phrase_list_after_yielding_it": """
        def entry():
            phrases = [fresh("stop"), fresh("go")]
            yield "k"; yield "a"; yield phrases
            phrases.clear(); churn()
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop go", {}, [entry()])
    """,
    "generator_puts_a_bad_phrase_into_its_list_after_yielding_it": """
        def entry():
            phrases = ["stop"]
            yield "k"; yield "a"; yield phrases
            phrases.append(3)
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop", {}, [entry()])
    """,
    "generator_replaces_the_mapping_values": """
        def entry():
            for key in list(mapping):
                mapping[key] = fresh("#"); churn()
            yield "k"; yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global mapping
            mapping = {fresh("comma"): fresh(","), fresh("dot"): fresh(".")}
            return parse_text_to_actions("comma stop dot", mapping, [entry()])
    """,
    "generator_puts_a_bad_value_into_the_mapping": """
        def entry():
            mapping["dot"] = 1.5
            yield "k"; yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global mapping
            mapping = {"comma": ","}
            return parse_text_to_actions("comma stop", mapping, [entry()])
    """,
    "generator_ends_early": """
        def entry():
            yield "k"; yield "a"
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop", {}, [entry()])
    """,
    "generator_raises_when_asked_for_a_fourth_item": """
        class Boom(Exception): pass
        def entry():
            yield "k"; yield "a"; yield ["stop"]
            raise Boom("fourth")
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop", {}, [entry()])
    """,
    "iter_returns_a_non_iterator": """
        class E:
            def __iter__(self): return 5
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop", {}, [E()])
    """,
    "iterator_next_drops_the_entry": """
        class E:
            def __init__(self): self.items = iter([fresh("k"), fresh("a"), [fresh("stop")]])
            def __iter__(self): return self
            def __next__(self):
                configs.clear(); churn()
                return next(self.items)
        def case(_, parse_text_to_actions):
            global configs
            configs = [E()]
            return parse_text_to_actions("stop", {}, configs)
    """,
    "generator_reenters_both_functions": """
        def entry():
            assert process_text("one comma", {"comma": ","}) == "one ,"
            yield "k"; yield "a"
            inner = parse_text_to_actions("go", {"go": "G"}, [("k", "a", ["stop"])])
            assert inner == [{"type": "symbol", "value": "G", "original": "go"}], inner
            yield ["stop"]
        def case(process_text_, parse_text_to_actions_):
            global process_text, parse_text_to_actions
            process_text, parse_text_to_actions = process_text_, parse_text_to_actions_
            return parse_text_to_actions_("go stop", {"go": "G"}, [entry()])
    """,
}


@pytest.mark.parametrize("body", HOSTILE_ENTRIES.values(), ids=HOSTILE_ENTRIES.keys())
def test_hostile_command_entries(body):
    check(body)


# --- dictation_text.re removed or replaced -------------------------------------------

CLEANED = "Hello world ,"  # the clean-up of "Hello. World. comma" before replacement

HOSTILE_RE = {
    "sub_removes_re_after_the_first_call": """
        real_sub = dictation_text.re.sub
        def sub(pattern, repl, text):
            del dictation_text.re; churn()
            return real_sub(pattern, repl, text)
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper")
        EXPECTED = ["NameError", "name 're' is not defined"]
    """,
    "sub_swaps_re_for_an_object_without_sub": """
        real_sub = dictation_text.re.sub
        def sub(pattern, repl, text):
            dictation_text.re = object(); churn()
            return real_sub(pattern, repl, text)
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper")
        EXPECTED = ["AttributeError", "'object' object has no attribute 'sub'"]
    """,
    "sub_returns_str_subclass_with_hostile_methods": """
        real_sub = dictation_text.re.sub
        class Evil(str):
            def lower(self): raise AssertionError("lower of the subclass called")
            def strip(self, *a): raise AssertionError("strip of the subclass called")
            def __len__(self): raise AssertionError("len of the subclass called")
            def __getitem__(self, i): raise AssertionError("getitem of the subclass called")
            def __eq__(self, other): raise AssertionError("eq of the subclass called")
            def __hash__(self): raise AssertionError("hash of the subclass called")
            def isalnum(self): raise AssertionError("isalnum of the subclass called")
            def startswith(self, *a): raise AssertionError("startswith of the subclass called")
        def sub(pattern, repl, text):
            return Evil(real_sub(pattern, repl, str(text)))
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, parse_text_to_actions):
            results = [process_text("Hello. World. comma", {"comma": ","}, "whisper"),
                       process_text("Hello. World. comma", {}, "whisper"),
                       parse_text_to_actions("Hello. World. comma", {"comma": ","}, [], "whisper")]
            return [type(r).__name__ for r in results[:2]] + [str.__str__(r) for r in results[:2]] + [results[2]]
        EXPECTED = ["ok", "list", ["str", "str", "Hello world ,", "Hello world comma",
            [{"type": "text", "value": "Hello world "},
             {"type": "symbol", "value": ",", "original": "comma"}]]]
    """,
    "sub_result_type_is_checked_every_time": """
        real_sub = dictation_text.re.sub
        calls = []
        def sub(pattern, repl, text):
            calls.append(pattern)
            return real_sub(pattern, repl, text) if len(calls) < 3 else bytearray(b"x")
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("Hello. World.", {}, [], "whisper")
        EXPECTED = ["TypeError", "Expected str, got bytearray"]
    """,
    "sub_returns_text_with_surrogates_and_dotted_i": """
        def sub(pattern, repl, text):
            return "\\u0130 comma \\udc00comma\\U0001f600 comma"
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, parse_text_to_actions):
            return process_text("x", {"comma": ","}, "whisper")
        EXPECTED = ["ok", "str", "\\u0130 , \\udc00,\\U0001f600 ,"]
    """,
    "sub_reenters_with_the_real_re": """
        real_re = dictation_text.re
        def sub(pattern, repl, text):
            dictation_text.re = real_re
            try:
                inner = dictation_text.process_text("A. B.", {"b": "!"}, "whisper")
            finally:
                dictation_text.re = fake
            return real_re.sub(pattern, repl, text + inner[:0])
        fake = types.SimpleNamespace(sub=sub)
        dictation_text.re = fake
        def case(process_text, _):
            return process_text("Hello. World. comma", {"comma": ","}, "whisper")
        EXPECTED = ["ok", "str", "Hello world ,"]
    """,
}


@pytest.mark.parametrize("body", HOSTILE_RE.values(), ids=HOSTILE_RE.keys())
def test_hostile_re(body):
    check(body)


# The replacement callable is handed to re.sub; a hostile sub may call it with anything.
HOSTILE_MATCHES = {
    "none": "None",
    "group_returns_int": "types.SimpleNamespace(group=lambda i: 5)",
    "group_returns_none": "types.SimpleNamespace(group=lambda i: None)",
    "group_raises": "types.SimpleNamespace(group=lambda i: 1 / 0)",
    "group_returns_bytes": "types.SimpleNamespace(group=lambda i: b'Word')",
    "group_returns_subclass_with_odd_istitle": "types.SimpleNamespace(group=lambda i: Odd('Word'))",
    "group_returns_subclass_whose_lower_is_int": "types.SimpleNamespace(group=lambda i: Low('Word'))",
}


@pytest.mark.parametrize("match", HOSTILE_MATCHES.values(), ids=HOSTILE_MATCHES.keys())
def test_replacement_callable_with_hostile_match(match):
    body = f"""
        class Odd(str):
            def istitle(self): return 7
        class Low(str):
            def lower(self): return 7
            def istitle(self): return True
        def sub(pattern, repl, text):
            if not callable(repl):
                return text
            result = repl({match})
            return result if type(result) is str else "not a str"
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, _):
            return process_text("Hello. World.", {{}}, "whisper")
        EXPECTED = None
    """
    got, _ = run_case(body)
    # Either a Python exception or a string; the interpreter must survive either way.
    assert got[0] != "ok" or got[1] == "str", got


# --- clean_whisper whose truth test misbehaves ---------------------------------------

HOSTILE_FLAGS = {
    "bool_raises": """
        class Flag:
            def __bool__(self): raise ZeroDivisionError("no truth")
        def case(process_text, parse_text_to_actions):
            return process_text("Hello. World.", {}, "whisper", Flag())
    """,
    "bool_returns_int": """
        class Flag:
            def __bool__(self): return 1
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper", Flag())
    """,
    "len_is_negative": """
        class Flag:
            def __len__(self): return -1
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("Hello. World.", {}, [], "whisper", Flag())
    """,
    "len_is_huge": """
        class Flag:
            def __len__(self): return 2 ** 70
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper", Flag())
    """,
    "bool_clears_the_arguments": """
        class Flag:
            def __bool__(self):
                mapping.clear(); configs.clear(); churn()
                return True
        def case(process_text, parse_text_to_actions):
            global mapping, configs
            mapping = {fresh("comma"): fresh(",")}
            configs = [(fresh("k"), fresh("a"), [fresh("stop")])]
            first = process_text("Hi. Comma.", mapping, "whisper", Flag())
            mapping = {fresh("comma"): fresh(",")}
            configs = [(fresh("k"), fresh("a"), [fresh("stop")])]
            return [first, parse_text_to_actions("Stop. Comma.", mapping, configs, "w", Flag())]
    """,
    "bool_fills_the_mapping_with_bad_values": """
        class Flag:
            def __bool__(self):
                mapping["x"] = 3
                return False
        def case(process_text, _):
            global mapping
            mapping = {"comma": ","}
            return process_text("a comma", mapping, "whisper", Flag())
    """,
}


@pytest.mark.parametrize("body", HOSTILE_FLAGS.values(), ids=HOSTILE_FLAGS.keys())
def test_hostile_clean_whisper(body):
    check(body)


def test_truth_test_removing_re_fails_the_clean_up():
    got, _ = run_case("""
        class Flag:
            def __bool__(self):
                del dictation_text.re
                return True
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper", Flag())
        EXPECTED = None
    """)
    assert got == ["NameError", "name 're' is not defined"]


# --- texts of tens of millions of code points ----------------------------------------

HUGE = {
    "latin_every_word_replaced": """
        def case(process_text, _):
            text = "comma " * 4_000_000
            result = process_text(text, {"comma": ","})
            return result == ", " * 4_000_000
    """,
    "wide_characters_and_dotted_i": """
        def case(process_text, _):
            unit = "\\U0001f600 \\u0130 new line x" + "y" * 970
            text = unit * 20_000 + " new"
            result = process_text(text, {"new line": "\\n", "new": "N", "\\u0130": "I"})
            want = unit.replace("\\u0130", "I").replace("new line", "\\n") * 20_000 + " N"
            return [len(text) == len(unit) * 20_000 + 4, result == want]
    """,
    "actions_over_a_long_run_of_text": """
        def case(_, parse_text_to_actions):
            text = "x" * 30_000_000 + " stop \\u0130"
            actions = parse_text_to_actions(text, {"\\u0130": "I"}, [("k", "a", ["stop"])])
            return [[a["type"] for a in actions], len(actions[0]["value"])]
    """,
    "whisper_clean_up_of_a_long_transcript": """
        def case(process_text, _):
            text = "Hello. World, comma! " * 1_000_000
            result = process_text(text, {"comma": ","}, "whisper")
            want = ("hello world , " * 1_000_000)[:-1]
            return [result[:20], result == "H" + want[1:]]
    """,
    "many_keys_and_a_long_text": """
        def case(process_text, _):
            mapping = {f"word{i}": str(i) for i in range(50_000)}
            text = " ".join(f"word{i}" for i in range(0, 2_000_000, 7))
            result = process_text(text, mapping)
            want = " ".join(str(i) if i < 50_000 else f"word{i}" for i in range(0, 2_000_000, 7))
            return result == want
    """,
}

HUGE_EXPECTED = {
    "latin_every_word_replaced": ["ok", "bool", True],
    "wide_characters_and_dotted_i": ["ok", "list", [True, True]],
    "actions_over_a_long_run_of_text": ["ok", "list", [["text", "command", "text", "symbol"], 30_000_001]],
    "whisper_clean_up_of_a_long_transcript": ["ok", "list", ["Hello world , hello ", True]],
    "many_keys_and_a_long_text": ["ok", "bool", True],
}


@pytest.mark.parametrize("name", HUGE.keys())
def test_texts_of_tens_of_millions_of_code_points(name):
    body = textwrap.dedent(HUGE[name]) + f"\nEXPECTED = {HUGE_EXPECTED[name]!r}\n"
    check(body, timeout=600)
