"""Hostile inputs: every call either raises a Python exception or gives the right result.

Each case runs in its own interpreter, in development mode (the debug allocator fills freed
memory), so that a crash fails that case and not the run. A case is a function
``case(process_text, parse_text_to_actions)`` that builds its hostile objects afresh and makes
one call. Its outcome (result, or exception type and message) is written out beside it; where
the Python model of references/model.py can run the same hostile input, the child runs the case a
second time with the model, and the model's outcome must be the same. Cases that replace
``dictation_text.re`` have no model run, since the model does not read the module's
namespace.

Hooks that drop objects allocate afterwards (``churn``), so that a dangling reference in
the module reads reused memory; under AddressSanitizer (tools/asan.sh) it is reported
outright.
"""

import json
import textwrap

import pytest

from helpers import C, S, T, run_child

pytestmark = pytest.mark.forced_paths

PRELUDE = """
import gc, json, sys, types
import dictation_text
from references.model import process_text_model, parse_text_to_actions_model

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
report = {"got": outcome(case, dictation_text.process_text, dictation_text.parse_text_to_actions)}
if WITH_MODEL:
    report["model"] = outcome(case, process_text_model, parse_text_to_actions_model)
print(json.dumps(report))
"""

DEV = ("-X", "dev")


def ok(result):
    """The outcome of a call that returns ``result``."""
    return ["ok", type(result).__name__, result]


def raises(exc_type, message):
    """The outcome of a call that raises ``exc_type`` (a class, or the name of one that the
    case defines) with ``message``."""
    return [exc_type if isinstance(exc_type, str) else exc_type.__name__, message]


def check(body, want, *, model=True, flags=DEV, timeout=120):
    code = PRELUDE + textwrap.dedent(body) + f"\nWITH_MODEL = {model}\n" + EPILOGUE
    report = run_child(code, flags=flags, timeout=timeout)
    assert report["got"] == json.loads(json.dumps(want))
    if model:
        assert report["model"] == report["got"]


CHANGED_SIZE = raises(RuntimeError, "dictionary changed size during iteration")

# --- keys of process_text whose lower() or strip() misbehave ----------------------------

HOSTILE_KEYS = {
    # The mapping holds the only references to its keys and values.
    "lower_clears_mapping": ("""
        class K(str):
            def lower(self):
                mapping.clear(); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(","), K(fresh("stop")): fresh("!")}
            return process_text("a comma stop", mapping)
    """, CHANGED_SIZE),
    "lower_of_last_key_clears_mapping": ("""
        class K(str):
            def lower(self):
                if str(self) == "stop":
                    mapping.clear(); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(","), K(fresh("stop")): fresh("!")}
            return process_text("a comma stop", mapping)
    """, CHANGED_SIZE),
    "lower_adds_entry": ("""
        class K(str):
            def lower(self):
                mapping["extra"] = "x"
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K("comma"): ","}
            return process_text("a comma", mapping)
    """, CHANGED_SIZE),
    "lower_removes_other_entry": ("""
        class K(str):
            def lower(self):
                mapping.pop("dot")
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K("comma"): fresh("sym"), "dot": fresh("dot")}
            return process_text("a comma dot", mapping)
    """, CHANGED_SIZE),
    "lower_removes_own_entry": ("""
        class K(str):
            def lower(self):
                del mapping[self]
                return "comma"
        def case(process_text, _):
            global mapping
            mapping = {K("comma"): fresh("sym")}
            return process_text("a comma", mapping)
    """, CHANGED_SIZE),
    "lower_deletes_own_entry_and_adds_one": ("""
        class K(str):
            def lower(self):
                del mapping[self]; mapping[fresh("other")] = fresh("?"); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(","), "x": "X"}
            return process_text("a comma x", mapping)
    """, raises(RuntimeError, "dictionary keys changed during iteration")),
    # The table keeps every key it has read: a key already read, deleted, still matches with
    # its value. The dict is full, so the insertion compacts it; its size is the same and the
    # visit ends with the last old key, as iterating items() does, without an error.
    "lower_deletes_a_read_key_and_the_insertion_compacts_the_mapping": ("""
        class K(str):
            def lower(self):
                if str(self) == "comma":
                    del mapping["bravo"]; mapping[fresh("zulu")] = fresh("Z"); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("alpha")): fresh("A")}
            for key in ("bravo", "delta", "echo"):
                mapping[fresh(key)] = fresh(key[0].upper())
            mapping[K(fresh("comma"))] = fresh(",")
            return process_text("alpha bravo comma zulu delta", mapping)
    """, ok("A B , zulu D")),
    # The value is read before the key is normalised.
    "lower_replaces_own_value": ("""
        class K(str):
            def lower(self):
                mapping[self] = fresh("NEW"); churn()
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(",!"), "x": "X"}
            return process_text("a comma x", mapping)
    """, ok("a ,! X")),
    "lower_replaces_later_value_with_bad_type": ("""
        class K(str):
            def lower(self):
                mapping["x"] = 5
                return str.lower(self)
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): ",", "x": "X"}
            return process_text("a comma x", mapping)
    """, raises(TypeError, "Expected str, got int")),
    "value_tested_before_hostile_key": ("""
        class K(str):
            def lower(self):
                raise ValueError("lower must not be called")
        def case(process_text, _):
            return process_text("a comma", {K("comma"): 5})
    """, raises(TypeError, "Expected str, got int")),
    "plain_object_key_drops_itself": ("""
        class K:
            def __init__(self, word): self.word = word
            def lower(self):
                mapping.clear(); churn()
                return self.word
        def case(process_text, _):
            global mapping
            mapping = {K(fresh("comma")): fresh(",")}
            return process_text("a comma", mapping)
    """, CHANGED_SIZE),
    "strip_clears_the_mapping_and_returns_its_only_reference": ("""
        class Low:
            def strip(self):
                mapping.clear(); churn()
                return fresh("comma")
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            global mapping
            mapping = {"x": fresh("y"), K(): fresh(","), "z": fresh("w")}
            return process_text("a comma", mapping)
    """, CHANGED_SIZE),
    "strip_returns_object_held_only_by_itself": ("""
        class Low:
            def strip(self):
                return fresh("comma")
        class K:
            def lower(self):
                return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): fresh(",")})
    """, ok("a ,")),
    "plain_object_key": ("""
        class K:
            def lower(self): return " dot "
        def case(process_text, _):
            return process_text("a dot", {K(): "."})
    """, ok("a .")),
    "str_subclass_with_own_lower": ("""
        class K(str):
            def lower(self): return "  comma "
        def case(process_text, _):
            return process_text("xyz comma", {K("xyz"): ","})
    """, ok("xyz ,")),
    "own_lower_result_is_not_lowered_again": ("""
        class K(str):
            def lower(self): return " Dot "
        def case(process_text, _):
            return process_text("dot Dot DOT", {K("dot"): "."})
    """, ok("dot Dot DOT")),
    "lower_returns_str_subclass_with_own_strip": ("""
        class S(str):
            def strip(self): return "comma"
        class K:
            def lower(self): return S("zzz")
        def case(process_text, _):
            return process_text("zzz comma", {K(): ","})
    """, ok("zzz ,")),
    "each_key_normalised_once": ("""
        class K(str):
            def lower(self):
                calls.append(str(self))
                return str.lower(self)
        def case(process_text, _):
            global calls
            calls = []
            return (process_text("comma dot", {K("Comma"): ",", K("Dot"): "."}), calls)
    """, ok((", .", ["Comma", "Dot"]))),
    # A None form is an empty one: the key is left out.
    "strip_returns_none": ("""
        class Low:
            def strip(self): return None
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): "X", "comma": ","})
    """, ok("a ,")),
    "lower_returns_none": ("""
        class K:
            def lower(self): return None
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """, raises(AttributeError, "'NoneType' object has no attribute 'strip'")),
    "lower_returns_int": ("""
        class K:
            def lower(self): return 7
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """, raises(AttributeError, "'int' object has no attribute 'strip'")),
    "lower_result_without_strip": ("""
        class Low:
            pass
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): "X"})
    """, raises(AttributeError, "'Low' object has no attribute 'strip'")),
    "strip_returns_int": ("""
        class Low:
            def strip(self): return 7
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            return process_text("a comma", {"comma": ",", K(): "X"})
    """, raises(TypeError, "Expected str, got int")),
    "strip_returns_bytes": ("""
        class Low:
            def strip(self): return b"comma"
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """, raises(TypeError, "Expected str, got bytes")),
    "strip_returns_str_subclass": ("""
        class S(str): pass
        class Low:
            def strip(self): return S("comma")
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """, raises(TypeError, "Expected str, got S")),
    "lower_is_not_callable": ("""
        class K:
            lower = 3
        def case(process_text, _):
            return process_text("a comma", {K(): ","})
    """, raises(TypeError, "'int' object is not callable")),
    "lower_raises": ("""
        class Stop(Exception): pass
        class K:
            def lower(self): raise Stop("from lower")
        def case(process_text, _):
            return process_text("a comma", {"comma": ",", K(): ","})
    """, raises("Stop", "from lower")),
    "strip_raises": ("""
        class Low:
            def strip(self): raise ZeroDivisionError("strip failed")
        class K:
            def lower(self): return Low()
        def case(process_text, _):
            return process_text("a comma", {K(): "X"})
    """, raises(ZeroDivisionError, "strip failed")),
    "lower_reenters_both_functions": ("""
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
    """, ok("a , X")),
    # The form is taken as the key's methods give it: its U+0130 is not lowered again, so it
    # does not match the lowered text.
    "key_normalises_to_surrogates_and_dotted_i": ("""
        class K:
            def lower(self): return "\\ud800\\u0130 "
        def case(process_text, _):
            return process_text("a \\ud800\\u0130 b \\ud800i\\u0307", {K(): "#"})
    """, ok("a \ud800\u0130 b \ud800i\u0307")),
}


@pytest.mark.parametrize("body, want", HOSTILE_KEYS.values(), ids=HOSTILE_KEYS.keys())
def test_hostile_keys(body, want):
    check(body, want)


# --- command entries of parse_text_to_actions that run code --------------------------

HOSTILE_ENTRIES = {
    # The list of entries is read afresh at each step, as a for loop over it does.
    "generator_appends_an_entry": ("""
        def entry():
            yield "k"
            configs.append(("k2", "a2", ["go"]))
            yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global configs
            configs = [entry()]
            return parse_text_to_actions("stop go", {}, configs)
    """, ok([C("a", "stop", "k"), T(" "), C("a2", "go", "k2")])),
    "generator_appends_many_entries": ("""
        def entry():
            yield "k"
            for j in range(200):
                configs.append(("k%d" % j, "a%d" % j, ["w%d" % j]))
            yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global configs
            configs = [entry()]
            return parse_text_to_actions("w0 stop w199", {}, configs)
    """, ok([C("a0", "w0", "k0"), T(" "), C("a", "stop", "k"), T(" "), C("a199", "w199", "k199")])),
    # The list held the only reference to the running generator.
    "generator_clears_configs_while_running": ("""
        def entry():
            yield fresh("k"); configs.clear(); churn()
            yield fresh("a"); yield [fresh("stop")]
        def case(_, parse_text_to_actions):
            global configs
            configs = [entry(), ("k2", "a2", ["go"]), ("k3", "a3", ["run"])]
            return parse_text_to_actions("stop go run", {}, configs)
    """, ok([C("a", "stop", "k"), T(" go run")])),
    "generator_clears_configs_before_its_phrase_list": ("""
        def entry():
            yield "k"; yield "a"
            configs.clear(); churn()
            yield [fresh("stop")]
        def case(_, parse_text_to_actions):
            global configs
            configs = [("k0", "a0", ["zero"]), entry(), ("k2", "a2", ["go"])]
            return parse_text_to_actions("zero stop go", {}, configs)
    """, ok([C("a0", "zero", "k0"), T(" "), C("a", "stop", "k"), T(" go")])),
    "generator_deletes_the_next_entry": ("""
        def entry():
            yield "k"
            del configs[1]
            yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global configs
            configs = [entry(), ("k2", "a2", ["go"]), ("k3", "a3", ["run"])]
            return parse_text_to_actions("stop go run", {}, configs)
    """, ok([C("a", "stop", "k"), T(" go "), C("a3", "run", "k3")])),
    "generator_replaces_itself_and_the_next_entry": ("""
        def entry():
            yield "k"
            configs[0] = ("kx", "ax", ["other"]); churn()
            configs[1] = ("k2", "a2", ["go"])
            yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global configs
            configs = [entry(), ("k1", "a1", ["one"])]
            return parse_text_to_actions("stop go one other", {}, configs)
    """, ok([C("a", "stop", "k"), T(" "), C("a2", "go", "k2"), T(" one other")])),
    "generator_empties_its_phrase_list_after_yielding_it": ("""
        def entry():
            phrases = [fresh("stop"), fresh("go")]
            yield "k"; yield "a"; yield phrases
            phrases.clear(); churn()
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop go", {}, [entry()])
    """, ok([T("stop go")])),
    "generator_puts_a_bad_phrase_into_its_list_after_yielding_it": ("""
        def entry():
            phrases = ["stop"]
            yield "k"; yield "a"; yield phrases
            phrases.append(3)
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop", {}, [entry()])
    """, raises(TypeError, "Expected str, got int")),
    # The symbol words are read after the command entries.
    "generator_replaces_the_mapping_values": ("""
        def entry():
            for key in list(mapping):
                mapping[key] = fresh("#"); churn()
            yield "k"; yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global mapping
            mapping = {fresh("comma"): fresh(","), fresh("dot"): fresh(".")}
            return parse_text_to_actions("comma stop dot", mapping, [entry()])
    """, ok([S("#", "comma"), T(" "), C("a", "stop", "k"), T(" "), S("#", "dot")])),
    "generator_changes_the_mapping_keys": ("""
        def entry():
            yield "k"
            del mapping["comma"]
            mapping["dash"] = "-"
            for j in range(200):
                mapping["w%d" % j] = str(j)
            yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global mapping
            mapping = {"comma": ",", "dot": "."}
            return parse_text_to_actions("comma dash dot w150 stop", mapping, [entry()])
    """, ok([T("comma "), S("-", "dash"), T(" "), S(".", "dot"), T(" "), S("150", "w150"), T(" "),
             C("a", "stop", "k")])),
    "generator_clears_the_mapping": ("""
        def entry():
            yield "k"
            mapping.clear(); churn()
            yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global mapping
            mapping = {fresh("comma"): fresh(","), fresh("dot"): fresh(".")}
            return parse_text_to_actions("comma stop", mapping, [entry()])
    """, ok([T("comma "), C("a", "stop", "k")])),
    "generator_puts_a_bad_value_into_the_mapping": ("""
        def entry():
            mapping["dot"] = 1.5
            yield "k"; yield "a"; yield ["stop"]
        def case(_, parse_text_to_actions):
            global mapping
            mapping = {"comma": ","}
            return parse_text_to_actions("comma stop", mapping, [entry()])
    """, raises(TypeError, "Expected str, got float")),
    "generator_ends_early": ("""
        def entry():
            yield "k"; yield "a"
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop", {}, [entry()])
    """, raises(ValueError, "need more than 2 values to unpack")),
    "generator_raises_when_asked_for_a_fourth_item": ("""
        class Boom(Exception): pass
        def entry():
            yield "k"; yield "a"; yield ["stop"]
            raise Boom("fourth")
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop", {}, [entry()])
    """, raises("Boom", "fourth")),
    "iter_returns_a_non_iterator": ("""
        class E:
            def __iter__(self): return 5
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("stop", {}, [E()])
    """, raises(TypeError, "iter() returned non-iterator of type 'int'")),
    "iterator_next_drops_the_entry": ("""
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
    """, ok([C("a", "stop", "k")])),
    "generator_reenters_both_functions": ("""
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
    """, ok([S("G", "go"), T(" "), C("a", "stop", "k")])),
}


@pytest.mark.parametrize("body, want", HOSTILE_ENTRIES.values(), ids=HOSTILE_ENTRIES.keys())
def test_hostile_command_entries(body, want):
    check(body, want)


# --- dictation_text.re removed or replaced -------------------------------------------

HOSTILE_RE = {
    "sub_removes_re_after_the_first_call": ("""
        real_sub = dictation_text.re.sub
        def sub(pattern, repl, text):
            del dictation_text.re; churn()
            return real_sub(pattern, repl, text)
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper")
    """, raises(NameError, "name 're' is not defined")),
    "sub_swaps_re_for_an_object_without_sub": ("""
        real_sub = dictation_text.re.sub
        def sub(pattern, repl, text):
            dictation_text.re = object(); churn()
            return real_sub(pattern, repl, text)
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper")
    """, raises(AttributeError, "'object' object has no attribute 'sub'")),
    "truth_test_removes_re": ("""
        class Flag:
            def __bool__(self):
                del dictation_text.re
                return True
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper", Flag())
    """, raises(NameError, "name 're' is not defined")),
    "sub_returns_str_subclass_with_hostile_methods": ("""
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
    """, ok(["str", "str", "Hello world ,", "Hello world comma", [T("Hello world "), S(",", "comma")]])),
    "sub_result_type_is_checked_every_time": ("""
        real_sub = dictation_text.re.sub
        calls = []
        def sub(pattern, repl, text):
            calls.append(pattern)
            return real_sub(pattern, repl, text) if len(calls) < 3 else bytearray(b"x")
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("Hello. World.", {}, [], "whisper")
    """, raises(TypeError, "Expected str, got bytearray")),
    "sub_returns_text_with_surrogates_and_dotted_i": ("""
        def sub(pattern, repl, text):
            return "\\u0130 comma \\udc00comma\\U0001f600 comma"
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, parse_text_to_actions):
            return process_text("x", {"comma": ","}, "whisper")
    """, ok("\u0130 , \udc00,\U0001f600 ,")),
    "sub_reenters_with_the_real_re": ("""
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
    """, ok("Hello world ,")),
}


@pytest.mark.parametrize("body, want", HOSTILE_RE.values(), ids=HOSTILE_RE.keys())
def test_hostile_re(body, want):
    check(body, want, model=False)


# The replacement callable is handed to re.sub; a hostile sub may call it with anything. The
# sub below returns what the callable returned as the clean-up's result.
HOSTILE_MATCHES = {
    "none": ("None", raises(AttributeError, "'NoneType' object has no attribute 'group'")),
    "group_returns_int": ("types.SimpleNamespace(group=lambda i: 5)",
                          raises(AttributeError, "'int' object has no attribute 'istitle'")),
    "group_returns_none": ("types.SimpleNamespace(group=lambda i: None)",
                           raises(AttributeError, "'NoneType' object has no attribute 'istitle'")),
    "group_raises": ("types.SimpleNamespace(group=lambda i: 1 / 0)",
                     raises(ZeroDivisionError, "division by zero")),
    "group_returns_bytes": ("types.SimpleNamespace(group=lambda i: b'Word')",
                            raises(TypeError, 'can only concatenate str (not "bytes") to str')),
    "group_returns_subclass_with_odd_istitle": ("types.SimpleNamespace(group=lambda i: Odd('Word'))",
                                                ok(" word")),
    "group_returns_subclass_whose_lower_is_int": ("types.SimpleNamespace(group=lambda i: Low('Word'))",
                                                  raises(TypeError, 'can only concatenate str (not "int") to str')),
}


@pytest.mark.parametrize("match, want", HOSTILE_MATCHES.values(), ids=HOSTILE_MATCHES.keys())
def test_replacement_callable_with_hostile_match(match, want):
    body = f"""
        class Odd(str):
            def istitle(self): return 7
        class Low(str):
            def lower(self): return 7
            def istitle(self): return True
        def sub(pattern, repl, text):
            return repl({match}) if callable(repl) else text
        dictation_text.re = types.SimpleNamespace(sub=sub)
        def case(process_text, _):
            return process_text("Hello. World.", {{}}, "whisper")
    """
    check(body, want, model=False)


# --- clean_whisper whose truth test misbehaves ---------------------------------------

HOSTILE_FLAGS = {
    "bool_raises": ("""
        class Flag:
            def __bool__(self): raise ZeroDivisionError("no truth")
        def case(process_text, parse_text_to_actions):
            return process_text("Hello. World.", {}, "whisper", Flag())
    """, raises(ZeroDivisionError, "no truth")),
    "bool_returns_int": ("""
        class Flag:
            def __bool__(self): return 1
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper", Flag())
    """, raises(TypeError, "__bool__ should return bool, returned int")),
    "len_is_negative": ("""
        class Flag:
            def __len__(self): return -1
        def case(_, parse_text_to_actions):
            return parse_text_to_actions("Hello. World.", {}, [], "whisper", Flag())
    """, raises(ValueError, "__len__() should return >= 0")),
    "len_is_huge": ("""
        class Flag:
            def __len__(self): return 2 ** 70
        def case(process_text, _):
            return process_text("Hello. World.", {}, "whisper", Flag())
    """, raises(OverflowError, "cannot fit 'int' into an index-sized integer")),
    # The truth test runs before the body reads the mapping and the command entries.
    "bool_clears_the_arguments": ("""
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
    """, ok(["Hi comma", [T("Stop comma")]])),
    "bool_fills_the_mapping_with_bad_values": ("""
        class Flag:
            def __bool__(self):
                mapping["x"] = 3
                return False
        def case(process_text, _):
            global mapping
            mapping = {"comma": ","}
            return process_text("a comma", mapping, "whisper", Flag())
    """, raises(TypeError, "Expected str, got int")),
}


@pytest.mark.parametrize("body, want", HOSTILE_FLAGS.values(), ids=HOSTILE_FLAGS.keys())
def test_hostile_clean_whisper(body, want):
    check(body, want)


# --- texts of tens of millions of code points, configurations of hundreds of thousands --

HUGE = {
    "latin_every_word_replaced": ("""
        def case(process_text, _):
            text = "comma " * 4_000_000
            result = process_text(text, {"comma": ","})
            return result == ", " * 4_000_000
    """, ok(True)),
    "wide_characters_and_dotted_i": ("""
        def case(process_text, _):
            unit = "\\U0001f600 \\u0130 new line x" + "y" * 970
            text = unit * 20_000 + " new"
            result = process_text(text, {"new line": "\\n", "new": "N", "\\u0130": "I"})
            want = unit.replace("\\u0130", "I").replace("new line", "\\n") * 20_000 + " N"
            return result == want
    """, ok(True)),
    "actions_over_a_long_run_of_text": ("""
        def case(_, parse_text_to_actions):
            text = "x" * 30_000_000 + " stop \\u0130"
            actions = parse_text_to_actions(text, {"\\u0130": "I"}, [("k", "a", ["stop"])])
            return [[a["type"] for a in actions], len(actions[0]["value"])]
    """, ok([["text", "command", "text", "symbol"], 30_000_001])),
    "whisper_clean_up_of_a_long_transcript": ("""
        def case(process_text, _):
            text = "Hello. World, comma! " * 1_000_000
            result = process_text(text, {"comma": ","}, "whisper")
            want = ("hello world , " * 1_000_000)[:-1]
            return [result[:20], result == "H" + want[1:]]
    """, ok(["Hello world , hello ", True])),
    "many_keys_and_a_long_text": ("""
        def case(process_text, _):
            mapping = {f"word{i}": str(i) for i in range(50_000)}
            text = " ".join(f"word{i}" for i in range(0, 2_000_000, 7))
            result = process_text(text, mapping)
            want = " ".join(str(i) if i < 50_000 else f"word{i}" for i in range(0, 2_000_000, 7))
            return result == want
    """, ok(True)),
    # A key's lower case grows by a code point for each U+0130: its room is sized by that.
    # (The text does not hold it: the span index, forced, would read it from each of its
    # 200,000 word starts.)
    "a_key_of_many_dotted_capital_i": ('''
        def case(process_text, _):
            key = "\\u0130" * 200_000
            return process_text("x \\u0130 y", {key: "I", "x": "X", "\\u0130": "i"})
    ''', ok("X i y")),
    # The table's room is sized by the number of command entries plus the number of words.
    "many_command_entries_and_many_words": ("""
        def case(_, parse_text_to_actions):
            words = {f"w{i}": "x" for i in range(200_000)}
            commands = [("k", "a", [])] * 199_999 + [("k", "go", ["w7"])]
            return parse_text_to_actions("w7 w8", words, commands)
    """, ok([C("go", "w7", "k"), T(" "), S("x", "w8")])),
}


@pytest.mark.parametrize("body, want", HUGE.values(), ids=HUGE.keys())
def test_texts_of_tens_of_millions_of_code_points(body, want):
    # Compared with results written out: the model would take minutes at these sizes.
    check(body, want, model=False, flags=(), timeout=600)
