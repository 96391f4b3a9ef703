"""The Whisper clean-up that the module does itself, against the re.sub calls it stands for.

While the module's global `re` is the module that it imported and nothing that re.sub runs on
the clean-up's calls has changed, the module strips the text and does the three substitutions
itself, in one pass; otherwise it calls re.sub three times. Either way the results are those
of references/model.py, which calls re.sub. Whether a call went through re.sub shows in the
calls of re's own functions that a profile function sees (ReCalls).
"""

import builtins
import enum
import itertools
import re
import sys
import types

import pytest

import dictation_text
from dictation_text import parse_text_to_actions, process_text
from helpers import T, run_child
from references.agreement import outcome
from references.inputs import WHISPER_CHARACTERS, WHISPER_CLASSES
from references.model import (
    LEADING_RUN,
    SENTENCE_BREAK,
    TRAILING_RUN,
    WHISPER_ENGINES,
    clean_whisper_text_model,
    parse_text_to_actions_model,
)
from test_whisper_cleanup import CLEANUP_CASES

pytestmark = pytest.mark.forced_paths

# Each engine name that opens the gate, in some case.
ENGINES = [case(name) for name in WHISPER_ENGINES for case in (str.lower, str.upper, str.title)]


class ReCalls:
    """Counts the calls of the functions of re's namespace (re.sub, re._compile, ...) made while
    it is active."""

    def __enter__(self):
        self.count = 0
        self.previous = sys.getprofile()

        def profile(frame, event, arg):
            if event == "call" and frame.f_globals is vars(re):
                self.count += 1

        sys.setprofile(profile)
        return self

    def __exit__(self, *exc):
        sys.setprofile(self.previous)


class RecordingRe:
    """Stands for `re` in the module namespace: its sub records the patterns and calls re.sub."""

    def __init__(self):
        self.patterns = []

    def sub(self, pattern, replacement, string):
        self.patterns.append(pattern)
        return re.sub(pattern, replacement, string)


@pytest.fixture(params=["native", "re.sub"])
def through(request):
    """Runs a call of the clean-up on the path of the parameter, and checks that it went there:
    natively with no function of re run, or through the three re.sub calls, forced by a
    recording `re` in the module namespace."""
    namespace = vars(dictation_text)

    def run(call):
        if request.param == "native":
            with ReCalls() as calls:
                result = outcome(call)
            assert calls.count == 0
            return result
        recording = RecordingRe()
        namespace["re"] = recording
        try:
            result = outcome(call)
        finally:
            namespace["re"] = re
        assert recording.patterns == [LEADING_RUN, TRAILING_RUN, SENTENCE_BREAK]
        return result

    return run


# The task's texts that re takes time to clean up that grows with the square of a run (a run of
# whitespace, or of break punctuation, that does not end the text): the text and its clean-up
# for a run of n, at the task's sizes.
QUADRATIC = {
    "blanks": (lambda n: "a" + " " * n + "b", lambda n: "a" + " " * n + "b", [10_000, 80_000]),
    "full stops and blanks": (lambda n: "a" + ". " * n + "b",
                              lambda n: "a" + ". " * (n - 1) + " b", [40_000]),
    "full stops in a word": (lambda n: "x" + "." * n + "y", lambda n: "x" + "." * n + "y",
                             [10_000]),
    "ellipses over silence": (lambda n: "Thank you. " + "... " * n + "Bye.",
                              lambda n: "Thank you. " + "... " * (n - 1) + " bye", [3000]),
}

# Short forms of them, and texts whose result is one code point, an unchanged text or a
# narrower str than the text: the cases of the table beside those of the clean-up's tests.
EXTRA_CASES = [(make(n), expected(n)) for make, expected, _ in QUADRATIC.values() for n in (1, 2, 5)] + [
    (". a", "a"),
    (" a ", "a"),
    ("a", "a"),
    ("a. B", "a b"),
    ("Hello\u2026 World", "Hello world"),          # the ellipsis was the only wide code point
    ("Hello. \u1e9eig", "Hello \u00dfig"),         # lowers into Latin-1
    ("Hello. \u212aelvin", "Hello kelvin"),        # ... and into ASCII
    ("Hi.\u3000\u03a3\u03b1\u03c2", "Hi \u03c3\u03b1\u03c2"),  # capital sigma by str.lower
    ("Ok. \u03a3", "Ok \u03c3"),
    ("Ok. A\u03a3", "Ok A\u03a3"),
    ("Ok. \u01c5emal", "Ok \u01c6emal"),           # a title-case letter
    ("Ok. \u0130_\u0130", "Ok i\u0307_i\u0307"),   # lowers to more code points
    ("Ok. \U00010400\U00010428", "Ok \U00010428\U00010428"),
    ("Ok. A\u0301b", "Ok a\u0301b"),               # the word ends at the combining mark
    ("Ok. \u2160", "Ok \u2170"),
    ("Ok.\u0085\u00a0\u2028Next", "Ok next"),
    ("a.\u3002 B", "a.\u3002 B"),
    ("\u3000. Wide.\u3000", "Wide"),
]


@pytest.mark.parametrize("text,expected", CLEANUP_CASES + EXTRA_CASES)
def test_both_paths_give_the_results_of_re_sub(through, text, expected):
    engine = ENGINES[len(text) % len(ENGINES)]
    assert clean_whisper_text_model(text) == expected
    got = through(lambda: process_text(text, {}, engine))
    assert got == ("ok", expected)
    assert type(got[1]) is str
    # A text the clean-up leaves as it is comes back itself, as re.sub gives it back.
    assert (got[1] is text) == (clean_whisper_text_model(text) is text)
    got = through(lambda: parse_text_to_actions(text, {}, [], engine))
    assert got == ("ok", parse_text_to_actions_model(text, {}, [], engine))


@pytest.mark.parametrize("name", QUADRATIC)
def test_runs_that_re_takes_quadratic_time_on(name):
    make, expected, sizes = QUADRATIC[name]
    for n in (1, 2, 3, 50):
        assert clean_whisper_text_model(make(n)) == expected(n)
    for n in sizes:
        text = make(n)
        with ReCalls() as calls:
            cleaned = process_text(text, {}, "whisper")
            result = process_text(text, {"comma": ","}, "whisper")
            actions = parse_text_to_actions(text, {"comma": ","}, [("k", "stop", ["stop"])], "whisper")
        assert calls.count == 0
        assert cleaned == result == expected(n)
        assert (cleaned is text) == (expected(n) == text)
        assert actions == [T(expected(n))]


# Every text of one or two code points from the classes, and of three from some members of
# each class, inside texts around them.
PAIRS = ["".join(p) for n in (1, 2) for p in itertools.product(WHISPER_CHARACTERS, repeat=n)]
SOME = [members[k] for members in WHISPER_CLASSES.values() for k in (0, -1)]
TRIPLES = ["".join(p) for p in itertools.product(sorted(set(SOME)), repeat=3)]
CONTEXTS = ["{}", "a{}b", "Ab. {}", "{}, Ab", "x. A{}", "x? {}\u03c3 y", "{}. \u03a3x{}"]


@pytest.mark.parametrize("context", CONTEXTS)
@pytest.mark.parametrize("cores", ["pairs", "triples"])
def test_every_short_text_of_the_classes_matches_re_sub(context, cores):
    texts = [context.format(core, core) for core in (PAIRS if cores == "pairs" else TRIPLES)]
    wrong = []
    for k, text in enumerate(texts):
        engine = ENGINES[k % len(ENGINES)]
        got = process_text(text, {}, engine)
        want = clean_whisper_text_model(text)
        if got != want or type(got) is not str or (got is text) != (want is text):
            wrong.append((text, got, want))
    assert wrong == []
    for text in texts[:: 7]:
        assert parse_text_to_actions(text, {}, [], "whisper") == parse_text_to_actions_model(text, {}, [], "whisper")


def test_re_sub_is_not_run_while_re_is_intact():
    with ReCalls() as calls:
        assert process_text(" Hello. World. ", {}, "whisper") == "Hello world"
    assert calls.count == 0


# ---------------------------------------------------------------------------------------------
# What a caller can change in re or around it that changes what re.sub does. Under each change
# the call must go through re.sub and give what re.sub gives then; once it is undone, the
# module does the work itself again.

def count_one(pattern, repl, string, *args, count=0, flags=0):
    """Code for re.sub that replaces one match at most: its names are looked up in re."""
    return _compile(pattern, flags).sub(repl, string, 1)  # noqa: F821 - re's global


def compiled_elsewhere(pattern, flags):
    """Code for re._compile that fails, with an error of re's."""
    raise error("compiled elsewhere")  # noqa: F821 - re's global


def recording(function, log):
    def wrapper(*args, **kwargs):
        log.append(args[:1])
        return function(*args, **kwargs)
    return wrapper


CHANGES = {
    "the module's global re": lambda mp, log: mp.setitem(
        vars(dictation_text), "re", types.SimpleNamespace(sub=recording(re.sub, log))),
    "re.sub": lambda mp, log: mp.setattr(re, "sub", recording(re.sub, log)),
    "re.sub's code": lambda mp, log: mp.setattr(re.sub, "__code__", count_one.__code__),
    "re.sub's keyword defaults": lambda mp, log: mp.setattr(re.sub, "__kwdefaults__",
                                                            {"count": 1, "flags": 0}),
    "re.sub's keyword defaults, in place": lambda mp, log: mp.setitem(re.sub.__kwdefaults__,
                                                                      "count", 1),
    "re._compile": lambda mp, log: mp.setattr(re, "_compile", recording(re._compile, log)),
    "re._compile's code": lambda mp, log: mp.setattr(re._compile, "__code__",
                                                     compiled_elsewhere.__code__),
    "a name of re that shadows a builtin": lambda mp, log: mp.setattr(
        re, "type", recording(type, log), raising=False),
    "a builtin that re uses": lambda mp, log: mp.setattr(builtins, "isinstance",
                                                         recording(isinstance, log)),
    "a builtin that re uses, removed": lambda mp, log: mp.delattr(builtins, "iter"),
    "the class of re.sub's keyword defaults": lambda mp, log: mp.setattr(
        re.sub.__kwdefaults__["count"], "__class__",
        type("Zero", (int,), {"__hash__": lambda self: log.append(self) or 0})),
}

CHANGED_TEXT = "One. Two. Three."


@pytest.mark.parametrize("change", CHANGES)
def test_a_change_of_what_re_sub_runs_takes_the_call_through_re_sub(change, monkeypatch):
    log = []
    CHANGES[change](monkeypatch, log)
    try:
        want = outcome(clean_whisper_text_model, CHANGED_TEXT)
        with ReCalls() as calls:
            got = outcome(process_text, CHANGED_TEXT, {}, "whisper")
    finally:
        monkeypatch.undo()
    assert calls.count > 0
    assert got == want
    assert got != ("ok", "One two three") or log or change.endswith("removed")
    with ReCalls() as calls:
        assert process_text(CHANGED_TEXT, {}, "whisper") == "One two three"
    assert calls.count == 0


def test_a_builtin_that_re_does_not_use_leaves_the_work_to_the_module(monkeypatch):
    monkeypatch.setattr(builtins, "_", 1, raising=False)
    with ReCalls() as calls:
        assert process_text(CHANGED_TEXT, {}, "w") == "One two three"
    assert calls.count == 0


# A change of a type whose methods re._compile calls: a type reports only the first of its
# changes, so after one the calls go through re.sub for good; each in an interpreter of its own.
TYPE_CHANGES = {
    "re._ZeroSentinel": "re._ZeroSentinel.__hash__ = lambda self: 7",
    "the metaclass of re.RegexFlag": "type(re.RegexFlag).__instancecheck__ = "
                                     "lambda cls, obj: log.append(cls) or False",
}


@pytest.mark.parametrize("change", TYPE_CHANGES)
def test_a_change_of_a_type_that_re_uses_takes_every_later_call_through_re_sub(change):
    got = run_child(f"""
        import json, re, sys
        import dictation_text
        from test_whisper_native import ReCalls
        log = []
        def calls_of_re():
            with ReCalls() as calls:
                result = dictation_text.process_text("One. Two.", {{}}, "whisper")
            assert result == "One two", result
            return calls.count
        before = calls_of_re()
        {TYPE_CHANGES[change]}
        changed = calls_of_re()
        del {TYPE_CHANGES[change].split(" = ")[0]}
        print(json.dumps([before, changed, calls_of_re()]))
    """)
    assert got[0] == 0
    assert got[1] > 0
    assert got[2] > 0
