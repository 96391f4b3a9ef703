"""Whisper transcript clean-up, observed through process_text with an empty mapping.

With an empty word_to_symbol the replacement step returns its input, so
process_text(text, {}, engine) shows exactly what the clean-up produced.
"""

import re
import types

import pytest

try:
    import _testcapi
except ImportError:  # an interpreter built without its test modules
    _testcapi = None

import dictation_text
from dictation_text import process_text
from helpers import module_entries
from references.model import WHISPER_ENGINES

LEADING_RUN = "^[\\.\\,\\\u2026\\!\\?\\s]+"
TRAILING_RUN = "[\\.\\,\\\u2026\\!\\?\\s]+$"
SENTENCE_BREAK = "[\\.\\,\\\u2026\\!\\?]+\\s+(\\w+)"


def clean(text):
    return process_text(text, {}, "whisper")


@pytest.fixture
def module_ns():
    """The module namespace; whatever a test does to its `re` is undone afterwards."""
    ns = dictation_text.__dict__
    had = "re" in ns
    saved = ns.get("re")
    try:
        yield ns
    finally:
        if had:
            ns["re"] = saved
        else:
            ns.pop("re", None)


class RecordingRe:
    """Stand-in for the `re` module whose sub records each call and delegates."""

    def __init__(self, results=None):
        self.calls = []
        self.results = results

    def sub(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        if self.results is not None:
            return self.results[len(self.calls) - 1]
        return re.sub(*args, **kwargs)


class FakeMatch:
    def __init__(self, word):
        self.word = word
        self.group_args = []

    def group(self, *args):
        self.group_args.append(args)
        return self.word


class BrokenMatch:
    def group(self, *args):
        raise LookupError("no such group")


# --- the gate -------------------------------------------------------------

SAMPLE = "Hello. World."
SAMPLE_CLEAN = "Hello world"


@pytest.mark.parametrize(
    "engine", sorted({case(name) for name in WHISPER_ENGINES
                      for case in (str.lower, str.upper, str.title, str.swapcase)} | {"gC", "wHisPer"})
)
def test_gate_opens_for_whisper_engines_in_any_case(engine):
    assert process_text(SAMPLE, {}, engine) == SAMPLE_CLEAN
    assert process_text(SAMPLE, {}, engine, True) == SAMPLE_CLEAN


@pytest.mark.parametrize(
    "engine",
    ["google", " whisper", "whisper ", "faster-whisper", "whisperx", "whispe", "whisp3r", "mwz", "g", "mw", "wm",
     "whisper\n", "ｗ", "\x00", None, ""] + [name + "\x00" for name in WHISPER_ENGINES]
    # a name repeated, NULs between, to a length past any name's
    + [(name + "\x00" * (8 - len(name))) * 32 + name for name in WHISPER_ENGINES],
)
def test_gate_stays_closed_for_other_engines(engine):
    text = "".join(["Hello. ", "World."])
    assert process_text(text, {}, engine) is text


def test_default_engine_leaves_text_untouched():
    text = "".join(["Hello. ", "World."])
    assert process_text(text, {}) is text
    assert process_text(text, {}, clean_whisper=True) is text


@pytest.mark.parametrize("flag", [False, None, 0, 0.0, "", [], {}, ()])
def test_false_clean_whisper_closes_gate(flag):
    text = "".join(["Hello. ", "World."])
    assert process_text(text, {}, "whisper", flag) is text
    assert process_text(text, {}, engine="W", clean_whisper=flag) is text


class Truthy:
    def __bool__(self):
        return True


@pytest.mark.parametrize("flag", [True, "no", 2, -1, [0], Truthy()])
def test_true_clean_whisper_opens_gate(flag):
    assert process_text(SAMPLE, {}, "whisper", flag) == SAMPLE_CLEAN


def test_closed_gate_does_not_touch_re(module_ns):
    module_ns["re"] = types.SimpleNamespace()  # no sub at all
    text = "".join(["Hello. ", "World."])
    assert process_text(text, {}, "google") is text
    assert process_text(text, {}, "whisper", False) is text
    assert process_text(text, {}, None) is text


# --- the clean-up ---------------------------------------------------------

CLEANUP_CASES = [
    ("   ", ""),
    ("...", ""),
    ("?", ""),
    (" .,\u2026!? \t\n", ""),
    ("  hello  ", "hello"),
    ("Hello, world.", "Hello world"),
    ("Hello. World.", "Hello world"),
    ("Hi, how are you? I am fine.", "Hi how are you i am fine"),
    ("  ... so, Yes.  ", "so yes"),
    ("... Hello there.", "Hello there"),
    ("...Hello", "Hello"),
    ("Hello...", "Hello"),
    ("Wait... What?", "Wait what"),
    ("Ok?! Fine", "Ok fine"),
    ("Hm\u2026? Yes", "Hm yes"),
    ("Well\u2026 OK", "Well OK"),
    ("NASA. Launch", "NASA launch"),
    ("One. Two. Three.", "One two three"),
    ("a. b. c", "a b c"),
    ("Stop.   Go!", "Stop go"),
    ("Line one.\nLine two.", "Line one line two"),
    ("End.\u3000Next", "End next"),
    ("Hello.\u00a0World", "Hello world"),
    ("Hello.\t\n \r\nWorld", "Hello world"),
    ("Pi is 3.14 today.", "Pi is 3.14 today"),
    ("Hello.World", "Hello.World"),
    ("Hello ,world", "Hello ,world"),
    ("Hello; World", "Hello; World"),
    ("Note: This", "Note: This"),
    ("\u00abHello.\u00bb World", "\u00abHello.\u00bb World"),
    ('He said. "Yes"', 'He said. "Yes"'),
    ("Hello. . World", "Hello.  world"),
    ("Hello. McDonald", "Hello McDonald"),
    ("Hello. A1b", "Hello A1b"),
    ("Hello. WORLD", "Hello WORLD"),
    ("Hello. Hello2", "Hello hello2"),
    ("Hello. I", "Hello i"),
    ("Hello. \u00dcber", "Hello \u00fcber"),
    ("Say. _Under", "Say _under"),
    ("Room. 101 is free.", "Room 101 is free"),
    ("\u041f\u0440\u0438\u0432\u0435\u0442. \u041a\u0430\u043a \u0434\u0435\u043b\u0430?",
     "\u041f\u0440\u0438\u0432\u0435\u0442 \u043a\u0430\u043a \u0434\u0435\u043b\u0430"),
    ("\u00bfQu\u00e9? S\u00ed.", "\u00bfQu\u00e9 s\u00ed"),
    ("Go. \u0130stanbul", "Go i\u0307stanbul"),
    ("Hello  world.", "Hello  world"),
    ("Hello\nworld", "Hello\nworld"),
    ("First. Second \U0001F600. Third", "First second \U0001F600 third"),
]


@pytest.mark.parametrize("text,expected", CLEANUP_CASES)
def test_cleanup(text, expected):
    result = clean(text)
    assert type(result) is str
    assert result == expected


def test_cleanup_keeps_none_and_empty_objects():
    assert clean(None) is None
    empty = ""
    assert clean(empty) is empty


def test_none_and_empty_never_reach_re(module_ns):
    del module_ns["re"]
    assert clean(None) is None
    assert clean("") == ""


def test_symbols_inserted_after_cleanup_are_kept():
    assert process_text("Say period.", {"period": "."}, "whisper") == "Say ."


# --- the clean-up's use of re.sub -----------------------------------------


def test_three_sub_calls_with_exact_patterns(module_ns):
    rec = RecordingRe()
    module_ns["re"] = rec
    assert clean("  Hello. World.  ") == "Hello world"

    assert len(rec.calls) == 3
    assert all(kwargs == {} and len(args) == 3 for args, kwargs in rec.calls)
    patterns = [args[0] for args, _ in rec.calls]
    assert patterns == [LEADING_RUN, TRAILING_RUN, SENTENCE_BREAK]
    assert all(type(p) is str for p in patterns)

    (_, r1, t1), (_, r2, t2), (_, r3, t3) = (args for args, _ in rec.calls)
    assert r1 == "" and type(r1) is str
    assert r2 == "" and type(r2) is str
    assert callable(r3)
    assert r3.__qualname__ == "_clean_whisper_text.<locals>.<lambda>"
    assert (r3.__name__, r3.__module__) == ("<lambda>", "dictation_text")
    assert re.fullmatch(r"<function _clean_whisper_text\.<locals>\.<lambda> at 0x[0-9a-f]+>", repr(r3))
    # Its type is the module's own, and made only by the module.
    assert type(r3).__name__ == "function" and "dictation_text.function" in repr(type(r3))
    with pytest.raises(TypeError, match="cannot create 'dictation_text.function' instances"):
        type(r3)()
    # The first call sees the stripped text.
    assert t1 == "Hello. World."
    assert t2 == "Hello. World."
    assert t3 == "Hello. World"


def test_each_step_works_on_the_previous_result(module_ns):
    rec = RecordingRe(results=["<one>", "<two>", "<three>"])
    module_ns["re"] = rec
    assert clean(" raw ") == "<three>"
    texts = [args[2] for args, _ in rec.calls]
    assert texts == ["raw", "<one>", "<two>"]


def test_whitespace_only_text_still_goes_through_all_three_calls(module_ns):
    rec = RecordingRe()
    module_ns["re"] = rec
    assert clean(" \t ") == ""
    assert [args[2] for args, _ in rec.calls] == ["", "", ""]


def test_re_and_sub_are_looked_up_for_every_call(module_ns):
    log = []
    first = types.SimpleNamespace()
    third = types.SimpleNamespace()

    def sub1(*args):
        log.append(1)
        first.sub = sub2
        return re.sub(*args)

    def sub2(*args):
        log.append(2)
        module_ns["re"] = third
        return re.sub(*args)

    def sub3(*args):
        log.append(3)
        return re.sub(*args)

    first.sub = sub1
    third.sub = sub3
    module_ns["re"] = first
    assert clean("Hello. World.") == "Hello world"
    assert log == [1, 2, 3]


def test_missing_re_raises_name_error(module_ns):
    del module_ns["re"]
    with pytest.raises(NameError, match="re") as info:
        clean("Hello. World.")
    frames = module_entries(info.value)
    assert frames[-1] == "dictation_text._clean_whisper_text"


def test_re_looked_up_as_a_global_name_falls_back_to_the_builtins(module_ns, monkeypatch):
    # A global name not in the module's namespace is looked up among the builtins.
    import builtins

    del module_ns["re"]
    monkeypatch.setattr(builtins, "re", types.SimpleNamespace(sub=lambda p, r, t: "from builtins"),
                        raising=False)
    assert clean("Hello. World.") == "from builtins"


def test_re_without_sub_raises_attribute_error(module_ns):
    module_ns["re"] = types.SimpleNamespace(compile=re.compile)
    with pytest.raises(AttributeError, match="sub"):
        clean("Hello. World.")


@pytest.mark.parametrize(
    "results,type_name",
    [
        ([5, "", ""], "int"),
        (["x", None, ""], "NoneType"),
        (["x", "y", b"z"], "bytes"),
        (["x", "y", ["z"]], "list"),
    ],
)
def test_sub_returning_non_str_raises_type_error(module_ns, results, type_name):
    module_ns["re"] = RecordingRe(results=results)
    with pytest.raises(TypeError) as info:
        clean("Hello. World.")
    assert str(info.value) == f"Expected str, got {type_name}"
    assert module_entries(info.value) == [
        "dictation_text.process_text",
        "dictation_text.process_text",
        "dictation_text._clean_whisper_text",
    ]


def test_sub_returning_str_subclass_is_accepted(module_ns):
    class Sub(str):
        pass

    module_ns["re"] = RecordingRe(results=[Sub("a"), Sub("b"), Sub("done")])
    assert clean("Hello. World.") == "done"
    module_ns["re"] = RecordingRe(results=[Sub("a"), Sub("b"), Sub("done")])
    result = process_text("Hello. World.", {"done": "!"}, "whisper")
    assert result == "!" and type(result) is str


def test_sub_exception_propagates(module_ns):
    class Boom(Exception):
        pass

    def sub(*args):
        raise Boom("from sub")

    module_ns["re"] = types.SimpleNamespace(sub=sub)
    with pytest.raises(Boom, match="from sub") as info:
        clean("Hello. World.")
    assert module_entries(info.value)[-1] == "dictation_text._clean_whisper_text"


# --- the replacement callable ---------------------------------------------


def capture_replacement(module_ns):
    rec = RecordingRe()
    module_ns["re"] = rec
    clean("Hello. World.")
    module_ns["re"] = re
    return rec.calls[2][0][1]


@pytest.mark.parametrize(
    "word,expected",
    [
        ("World", " world"),
        ("I", " i"),
        ("_Under", " _under"),
        ("\u00dcber", " \u00fcber"),
        ("world", " world"),
        ("WORLD", " WORLD"),
        ("OK", " OK"),
        ("McDonald", " McDonald"),
        ("A1b", " A1b"),
        ("101", " 101"),
        ("", " "),
    ],
)
def test_replacement_callable(module_ns, word, expected):
    replacement = capture_replacement(module_ns)
    match = FakeMatch(word)
    assert replacement(match) == expected
    assert match.group_args == [(1,)]


def _clean_whisper_text():
    """A function of that name making its lambda, as the clean-up's replacement is described."""
    return lambda m: " " + m.group(1).lower()


# Ways to call the replacement, each bound as Python binds the `lambda m: ...` of a function
# _clean_whisper_text, messages included.
CALLS = [
    ((FakeMatch("World"),), {}),
    ((), {"m": FakeMatch("World")}),
    ((), {}),
    ((FakeMatch("World"), 2), {}),
    ((1, 2, 3), {}),
    ((), {"x": 1}),
    ((), {"a": FakeMatch("World")}),
    ((FakeMatch("World"),), {"x": 1}),
    ((FakeMatch("World"),), {"m": 2}),
    ((1, 2), {"m": 3}),
    ((), {"m": FakeMatch("World"), "x": 2}),
]


@pytest.mark.parametrize("args,kwargs", CALLS)
def test_replacement_callable_binds_its_arguments_as_a_lambda_does(module_ns, args, kwargs):
    replacement = capture_replacement(module_ns)

    def outcome(f):
        try:
            return f(*args, **kwargs)
        except TypeError as exc:
            return str(exc)

    assert outcome(replacement) == outcome(_clean_whisper_text())
    try:
        replacement(*args, **kwargs)
    except TypeError as exc:
        assert module_entries(exc) == ["dictation_text._clean_whisper_text.lambda1"]


# Calls through the C API with keyword names that are not all str, which no call written in
# Python can make: (arguments, then the values of the keywords; the keyword names).
C_API_CALLS = [
    ((FakeMatch("World"), 1), (5,)),
    ((1, 2, 3), (5, "m")),
    ((1, 2, 3), ("x", 5)),
    ((1, 2), ("m", 5)),
]


@pytest.mark.skipif(_testcapi is None, reason="this interpreter has no _testcapi")
@pytest.mark.parametrize("args,kwnames", C_API_CALLS)
def test_replacement_callable_refuses_keyword_names_that_are_not_str(module_ns, args, kwnames):
    replacement = capture_replacement(module_ns)

    def outcome(f):
        try:
            return _testcapi.pyobject_vectorcall(f, args, kwnames)
        except TypeError as exc:
            return str(exc)

    assert outcome(replacement) == outcome(_clean_whisper_text())


class Word:
    """What a match's group(1) may give: istitle() gives `title`; lower() raises."""

    def __init__(self, title):
        self.title = title

    def istitle(self):
        if isinstance(self.title, Exception):
            raise self.title
        return self.title

    def lower(self):
        raise LookupError("no lower case")


class Untrue:
    def __bool__(self):
        raise LookupError("no truth")


# Each step of the replacement that can fail: m.group(1), its istitle(), the truth of that,
# its lower(), the join with the blank.
FAILING_MATCHES = {
    "group": (BrokenMatch(), LookupError, "no such group"),
    "istitle": (FakeMatch(Word(LookupError("no istitle"))), LookupError, "no istitle"),
    "truth": (FakeMatch(Word(Untrue())), LookupError, "no truth"),
    "lower": (FakeMatch(Word(True)), LookupError, "no lower case"),
    "join": (FakeMatch(Word(False)), TypeError, 'can only concatenate str (not "Word") to str'),
}


@pytest.mark.parametrize("match,exc_type,message", FAILING_MATCHES.values(), ids=FAILING_MATCHES)
def test_replacement_callable_failure_propagates(module_ns, match, exc_type, message):
    replacement = capture_replacement(module_ns)
    with pytest.raises(exc_type) as info:
        replacement(match)
    assert str(info.value) == message
    assert module_entries(info.value) == ["dictation_text._clean_whisper_text.lambda1"]


def test_replacement_failure_during_cleanup_propagates(module_ns):
    calls = []

    def sub(pattern, repl, text):
        calls.append(pattern)
        if callable(repl):
            return repl(BrokenMatch())
        return re.sub(pattern, repl, text)

    module_ns["re"] = types.SimpleNamespace(sub=sub)
    with pytest.raises(LookupError) as info:
        clean("Hello. World.")
    assert len(calls) == 3
    assert module_entries(info.value) == [
        "dictation_text.process_text",
        "dictation_text.process_text",
        "dictation_text._clean_whisper_text",
        "dictation_text._clean_whisper_text.lambda1",
    ]
