"""Tests for dictation_text.parse_text_to_actions: phrase table, scan and failures (hostile command
entries: test_hostile_inputs.py)."""

import collections
import copy

import pytest
from hypothesis import given, settings, strategies as st

import dictation_text
from helpers import C, S, T, module_entries
from references.model import parse_text_to_actions_model

pytestmark = pytest.mark.forced_paths

parse = dictation_text.parse_text_to_actions

NONE_LOWER = "descriptor 'lower' for 'str' objects doesn't apply to a 'NoneType' object"


def gen_entry(*items):
    yield from items


class Entry3:
    """An iterable that is neither a tuple nor a list."""

    def __init__(self, *items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


class MyStr(str):
    pass


class MyList(list):
    pass


Triple = collections.namedtuple("Triple", "key action phrases")

COMMA = {"comma": ","}
STOP = [("stop_key", "stop_mic", ["stop"])]


# ---------------------------------------------------------------------------
# Main paths
# ---------------------------------------------------------------------------

SCAN_CASES = [
    # text, word_to_symbol, command_configs, expected
    pytest.param("one comma two", COMMA, [], [T("one "), S(",", "comma"), T(" two")], id="spaces-stay"),
    pytest.param("comma one comma", COMMA, [], [S(",", "comma"), T(" one "), S(",", "comma")], id="both-ends"),
    pytest.param("comma comma", COMMA, [], [S(",", "comma"), T(" "), S(",", "comma")], id="neighbours-space"),
    pytest.param("comma,comma", COMMA, [], [S(",", "comma"), T(","), S(",", "comma")], id="neighbours-punct"),
    pytest.param("--", {"-": "minus"}, [], [S("minus", "-"), S("minus", "-")], id="adjacent-no-text"),
    pytest.param("COMMA", {"Comma": ","}, [], [S(",", "Comma")], id="case-fold"),
    pytest.param("Comma", {"cOmMa": ","}, [], [S(",", "cOmMa")], id="case-fold-mixed"),
    pytest.param("\u00c9cole here", {"\u00e9COLE": "E"}, [], [S("E", "\u00e9COLE"), T(" here")], id="case-fold-nonascii"),
    pytest.param("Comma here", {"  Comma ": ","}, [], [S(",", "  Comma "), T(" here")], id="stripped-key"),
    pytest.param("a comma", {"\u3000comma\u2003\n": ","}, [], [T("a "), S(",", "\u3000comma\u2003\n")],
                 id="stripped-unicode-ws"),
    pytest.param("a  b", {"   ": "X", "": "Y", "\t\n": "Z"}, [], [T("a  b")], id="whitespace-keys-ignored"),
    pytest.param("   ", {" ": "X"}, [("k", "a", ["  ", ""])], [T("   ")], id="whitespace-phrases-ignored"),
    pytest.param("please stop", {"stop": "S"}, [("stop_key", "stop_mic", ["Stop"])],
                 [T("please "), C("stop_mic", "Stop", "stop_key")], id="command-beats-symbol"),
    pytest.param("stop", {"  STOP": "S"}, [("k", "a", [" stop"])], [C("a", " stop", "k")],
                 id="command-beats-symbol-normalised"),
    pytest.param("comma", {"Comma": ",", "comma": ";"}, [], [S(",", "Comma")], id="first-symbol-wins"),
    pytest.param("stop", {}, [("k1", "a1", ["stop"]), ("k2", "a2", [" Stop "])], [C("a2", " Stop ", "k2")],
                 id="last-command-wins"),
    pytest.param("stop go", {}, [("k1", "a1", ["stop"]), ("k2", "a2", ["go"]), ("k3", "a3", ["STOP"])],
                 [C("a3", "STOP", "k3"), T(" "), C("a2", "go", "k2")], id="last-command-wins-interleaved"),
    pytest.param("stop", {}, [("k", "a", ["stop", "Stop"])], [C("a", "Stop", "k")], id="last-phrase-in-list-wins"),
    pytest.param("go", {"Go": "x", "go": "y"}, [("k1", "a1", ["go"]), ("k2", "a2", ["GO"])],
                 [C("a2", "GO", "k2")], id="command-last-over-symbol-first"),
    pytest.param("stop halt", {}, [("k", "a", ["stop", "halt"])], [C("a", "stop", "k"), T(" "), C("a", "halt", "k")],
                 id="several-phrases-one-entry"),
    pytest.param("new line here", {"new": "N"}, [("nl", "newline", ["new line"])],
                 [C("newline", "new line", "nl"), T(" here")], id="longest-first"),
    pytest.param("new lines", {"new": "N"}, [("nl", "newline", ["new line"])], [S("N", "new"), T(" lines")],
                 id="longest-fallback"),
    pytest.param("a b cd", {"a": "1", "a b c": "3", "a b": "2"}, [], [S("2", "a b"), T(" cd")],
                 id="fallback-second-longest"),
    pytest.param("a bc", {"a b c": "3", "a b": "2", "a": "1"}, [], [S("1", "a"), T(" bc")],
                 id="fallback-shortest"),
    pytest.param("ab", {"a": "1", "ab": "2", "abc": "3"}, [], [S("2", "ab")], id="longer-than-rest"),
    pytest.param("comm", COMMA, [], [T("comm")], id="phrase-longer-than-text"),
    pytest.param("commas", COMMA, [], [T("commas")], id="boundary-after-letter"),
    pytest.param("xcomma", COMMA, [], [T("xcomma")], id="boundary-before-letter"),
    pytest.param("comma2", COMMA, [], [T("comma2")], id="boundary-digit"),
    pytest.param("comma\u00b2", COMMA, [], [T("comma\u00b2")], id="boundary-superscript"),
    pytest.param("comma\u0661", COMMA, [], [T("comma\u0661")], id="boundary-arabic-digit"),
    pytest.param("\u9017comma", COMMA, [], [T("\u9017comma")], id="boundary-cjk"),
    pytest.param("comma_x", COMMA, [], [S(",", "comma"), T("_x")], id="underscore-is-boundary"),
    pytest.param("x_comma", COMMA, [], [T("x_"), S(",", "comma")], id="underscore-before"),
    pytest.param("comma's", COMMA, [], [S(",", "comma"), T("'s")], id="apostrophe-is-boundary"),
    pytest.param("comma\u2026\u00a0x", COMMA, [], [S(",", "comma"), T("\u2026\u00a0x")], id="nonascii-boundaries"),
    pytest.param("comma\u0301", COMMA, [], [S(",", "comma"), T("\u0301")], id="combining-mark-is-boundary"),
    pytest.param("etc.x", {"etc.": "E"}, [], [T("etc.x")], id="boundary-after-looks-at-text"),
    pytest.param("etc. x", {"etc.": "E"}, [], [S("E", "etc."), T(" x")], id="phrase-ending-in-punct"),
    pytest.param("question  mark", {"question mark": "?"}, [], [T("question  mark")], id="inner-ws-exact"),
    pytest.param("question\tmark", {"question mark": "?"}, [], [T("question\tmark")], id="inner-ws-tab"),
    pytest.param("a Question Mark", {"question mark": "?"}, [], [T("a "), S("?", "question mark")],
                 id="phrase-with-space"),
    pytest.param("a - b", {"-": "minus"}, [], [T("a "), S("minus", "-"), T(" b")], id="nonword-phrase"),
    pytest.param("a-b", {"-": "minus"}, [], [T("a-b")], id="nonword-phrase-needs-boundary"),
    pytest.param("a comma b", {"comma": None}, [], [T("a "), S(None, "comma"), T(" b")], id="none-value"),
    pytest.param("go", {}, [(None, None, ["go"])], [C(None, "go", None)], id="none-key-and-action"),
    pytest.param("   ", COMMA, STOP, [T("   ")], id="whitespace-text"),
    pytest.param("", COMMA, STOP, [], id="empty-text"),
    pytest.param("Hello, World.", {}, [], [T("Hello, World.")], id="empty-table"),
    pytest.param("Hello stop", {}, [("k", "a", [])], [T("Hello stop")], id="empty-phrase-list"),
    pytest.param("Hi", {"\u0130": "I"}, [], [T("Hi")], id="key-lowering-longer"),
    # The lower-cased copy is text.lower(): a final capital sigma becomes final small sigma.
    pytest.param("\u039f\u0394\u039f\u03a3", {"\u03bf\u03b4\u03bf\u03c3": "x"}, [],
                 [T("\u039f\u0394\u039f\u03a3")], id="final-sigma-no-match"),
    pytest.param("\u039f\u0394\u039f\u03a3", {"\u039f\u0394\u039f\u03a3": "x"}, [],
                 [S("x", "\u039f\u0394\u039f\u03a3")], id="final-sigma-match"),
]


@pytest.mark.parametrize("text, word_to_symbol, command_configs, expected", SCAN_CASES)
def test_scan(text, word_to_symbol, command_configs, expected):
    result = parse(text, word_to_symbol, command_configs)
    assert type(result) is list
    assert result == expected
    assert all(type(d) is dict for d in result)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("\u0130 comma", [T("\u0130 "), S(",", "comma")]),
        ("comma \u0130 comma", [S(",", "comma"), T(" \u0130 "), S(",", "comma")]),
        ("\u0130\u0130\u0130 comma x", [T("\u0130\u0130\u0130 "), S(",", "comma"), T(" x")]),
        ("a\u0130b comma \u0130", [T("a\u0130b "), S(",", "comma"), T(" \u0130")]),
        ("\u0130comma", [T("\u0130comma")]),
        ("x\u0130 comma\u0130", [T("x\u0130 comma\u0130")]),
    ],
)
def test_dotted_capital_i_keeps_positions(text, expected):
    assert parse(text, COMMA, []) == expected


WHISPER_TEXT = "Well, comma. Stop."
CLEANED = [T("Well "), S(",", "comma"), T(" "), C("stop_mic", "stop", "stop_key")]
RAW = [T("Well, "), S(",", "comma"), T(". "), C("stop_mic", "stop", "stop_key"), T(".")]


@pytest.mark.parametrize(
    "text, kwargs, expected",
    [
        (WHISPER_TEXT, {"engine": "whisper"}, CLEANED),
        (WHISPER_TEXT, {"engine": "MWS"}, CLEANED),
        (WHISPER_TEXT, {"engine": "gc", "clean_whisper": 1}, CLEANED),
        (WHISPER_TEXT, {}, RAW),
        (WHISPER_TEXT, {"engine": None}, RAW),
        (WHISPER_TEXT, {"engine": "whisper", "clean_whisper": False}, RAW),
        (WHISPER_TEXT, {"engine": " whisper"}, RAW),
        ("Comma. Comma.", {"engine": "w"}, [S(",", "comma"), T(" "), S(",", "comma")]),
        ("... !", {"engine": "whisper"}, []),
        ("Say period.", {"engine": "whisper"}, [T("Say "), S(".", "period")]),
    ],
)
def test_whisper_clean_up_runs_first(text, kwargs, expected):
    word_to_symbol = {"comma": ",", "period": "."}
    assert parse(text, word_to_symbol, STOP, **kwargs) == expected


def test_whisper_clean_up_positional_engine():
    assert parse(WHISPER_TEXT, COMMA, STOP, "Whisper", True) == CLEANED
    assert parse(WHISPER_TEXT, COMMA, STOP, "Whisper", None) == RAW


# ---------------------------------------------------------------------------
# Against the plain Python model: longest first, fallback, boundaries, pending text
# ---------------------------------------------------------------------------

ALPHABET = "ab AB-_.1\u03a3\u03c3\u03c2\u00e9"
# A small pool makes keys that normalise alike, and phrases that share prefixes, common.
POOL = ["a", "A", " a", "a ", "ab", "AB", "a b", "A b ", "a b a", "b", "-", "a-", "_a", "1", "\u03c3", "\u03a3",
        "\u03c2", "a.", "   ", ""]
words = st.one_of(st.sampled_from(POOL), st.text(alphabet=ALPHABET, max_size=4))


@settings(max_examples=400, deadline=None, database=None)
@given(
    text=st.text(alphabet=ALPHABET, max_size=14),
    word_to_symbol=st.dictionaries(words, st.one_of(st.none(), st.text(max_size=2)), max_size=5),
    command_configs=st.lists(
        st.tuples(st.one_of(st.none(), words), st.one_of(st.none(), words), st.lists(words, max_size=3)),
        max_size=3,
    ),
)
def test_matches_reference_model(text, word_to_symbol, command_configs):
    assert parse(text, word_to_symbol, command_configs) == parse_text_to_actions_model(text, word_to_symbol, command_configs)


# ---------------------------------------------------------------------------
# Shape and identity of the action dictionaries
# ---------------------------------------------------------------------------

def test_key_order_of_each_kind():
    result = parse("x comma stop", COMMA, STOP)
    assert [list(d) for d in result] == [
        ["type", "value"],
        ["type", "value", "original"],
        ["type", "value"],
        ["type", "action", "original", "config_key"],
    ]


def test_one_phrase_matched_twice_is_one_object():
    result = parse("comma x comma stop x stop", COMMA, STOP)
    assert result[0] is result[2]
    assert result[4] is result[6]
    assert result[0] is not result[4]


def test_different_phrases_give_different_objects():
    result = parse("stop halt comma Comma", {"comma": ",", "Comma": ","}, [("k", "a", ["stop", "halt"])])
    assert result[0] == C("a", "stop", "k") and result[2] == C("a", "halt", "k")
    assert result[0] is not result[2]
    assert result[4] is result[6]  # both spellings hit the one table entry 'comma'


def test_text_actions_are_distinct_new_dicts():
    result = parse("comma x comma x comma", COMMA, [])
    assert result == [S(",", "comma"), T(" x "), S(",", "comma"), T(" x "), S(",", "comma")]
    assert result[1] is not result[3]


def test_nothing_shared_between_calls():
    args = ("a comma b stop c", COMMA, STOP)
    expected = [T("a "), S(",", "comma"), T(" b "), C("stop_mic", "stop", "stop_key"), T(" c")]
    first = parse(*args)
    second = parse(*args)
    assert first == second == expected
    assert first is not second
    assert not {id(d) for d in first} & {id(d) for d in second}
    for d in first:
        d["type"] = "spoiled"
        d.clear()
    first.clear()
    assert second == expected
    assert parse(*args) == expected


def test_arguments_are_left_unchanged():
    word_to_symbol = {"  Comma ": ",", "new": "N", "x": None}
    command_configs = [("k", "a", [" Stop ", "new line"]), ["k2", None, ["go"]]]
    w_before, c_before = copy.deepcopy(word_to_symbol), copy.deepcopy(command_configs)
    text = "Comma new line stop go x"
    parse(text, word_to_symbol, command_configs, "whisper")
    assert word_to_symbol == w_before and list(word_to_symbol) == list(w_before)
    assert command_configs == c_before
    assert text == "Comma new line stop go x"


@pytest.mark.parametrize(
    "entry",
    [
        pytest.param(("k", "a", ["x"]), id="tuple"),
        pytest.param(["k", "a", ["x"]], id="list"),
        pytest.param(Triple("k", "a", ["x"]), id="namedtuple"),
        pytest.param(gen_entry("k", "a", ["x"]), id="generator"),
        pytest.param(iter(["k", "a", ["x"]]), id="iterator"),
        pytest.param(Entry3("k", "a", ["x"]), id="iterable-class"),
    ],
)
def test_command_entry_forms(entry):
    assert parse("y x", {}, [entry]) == [T("y "), C("a", "x", "k")]


# ---------------------------------------------------------------------------
# Failures
# ---------------------------------------------------------------------------

ERROR_CASES = [
    # text, word_to_symbol, command_configs, exception type, message
    pytest.param("a", {}, None, TypeError, "'NoneType' object is not iterable", id="configs-none"),
    pytest.param("a", {}, [5], TypeError, "'int' object is not iterable", id="entry-not-iterable"),
    pytest.param("a", {}, [("k", "a", ["x"], "e")], ValueError, "too many values to unpack (expected 3)",
                 id="tuple-4"),
    pytest.param("a", {}, [["k", "a", ["x"], "e"]], ValueError, "too many values to unpack (expected 3)",
                 id="list-4"),
    pytest.param("a", {}, [gen_entry("k", "a", ["x"], "e")], ValueError, "too many values to unpack (expected 3)",
                 id="gen-4"),
    pytest.param("a", {}, [("k", "a")], ValueError, "need more than 2 values to unpack", id="tuple-2"),
    pytest.param("a", {}, [["k"]], ValueError, "need more than 1 value to unpack", id="list-1"),
    pytest.param("a", {}, [()], ValueError, "need more than 0 values to unpack", id="tuple-0"),
    pytest.param("a", {}, [gen_entry("k", "a")], ValueError, "need more than 2 values to unpack", id="gen-2"),
    pytest.param("a", {}, [gen_entry("k")], ValueError, "need more than 1 value to unpack", id="gen-1"),
    pytest.param("a", {}, [gen_entry()], ValueError, "need more than 0 values to unpack", id="gen-0"),
    pytest.param("a", {}, [(1, "a", ["x"])], TypeError, "Expected str, got int", id="config-key-int"),
    pytest.param("a", {}, [(MyStr("k"), "a", ["x"])], TypeError, "Expected str, got MyStr", id="config-key-subclass"),
    pytest.param("a", {}, [("k", 2, ["x"])], TypeError, "Expected str, got int", id="action-int"),
    pytest.param("a", {}, [("k", b"a", ["x"])], TypeError, "Expected str, got bytes", id="action-bytes"),
    pytest.param("a", {}, [("k", "a", ("x",))], TypeError, "Expected list, got tuple", id="phrases-tuple"),
    pytest.param("a", {}, [("k", "a", MyList(["x"]))], TypeError, "Expected list, got MyList", id="phrases-subclass"),
    pytest.param("a", {}, [("k", "a", "xyz")], TypeError, "Expected list, got str", id="phrases-str"),
    pytest.param("a", {}, [("k", "a", None)], TypeError, "'NoneType' object is not iterable", id="phrases-none"),
    pytest.param("a", {}, ["abc"], TypeError, "Expected list, got str", id="entry-is-str"),
    pytest.param("a", {}, [range(3)], TypeError, "Expected str, got int", id="entry-is-range"),
    pytest.param("a", {}, [("k", "a", [3])], TypeError, "Expected str, got int", id="phrase-int"),
    pytest.param("a", {}, [("k", "a", ["ok", "  ", MyStr("x")])], TypeError, "Expected str, got MyStr",
                 id="phrase-subclass-after-good"),
    pytest.param("a", {}, [("k", "a", [None])], TypeError, NONE_LOWER, id="phrase-none"),
    pytest.param("a", None, [], AttributeError, "'NoneType' object has no attribute 'items'", id="mapping-none"),
    pytest.param("a", {1: "x"}, [], TypeError, "Expected str, got int", id="key-int"),
    pytest.param("a", {b"a": "x"}, [], TypeError, "Expected str, got bytes", id="key-bytes"),
    pytest.param("a", {MyStr("a"): "x"}, [], TypeError, "Expected str, got MyStr", id="key-subclass"),
    pytest.param("a", {"a": 1}, [], TypeError, "Expected str, got int", id="value-int"),
    pytest.param("a", {"a": MyStr("x")}, [], TypeError, "Expected str, got MyStr", id="value-subclass"),
    pytest.param("a", {"   ": 1.5}, [], TypeError, "Expected str, got float", id="value-of-blank-key"),
    pytest.param("a", {None: "x"}, [], TypeError, NONE_LOWER, id="key-none"),
    pytest.param(None, {}, [], TypeError, NONE_LOWER, id="text-none"),
    pytest.param(None, COMMA, STOP, TypeError, NONE_LOWER, id="text-none-with-table"),
    # Order of the failures.
    pytest.param("a", None, [5], TypeError, "'int' object is not iterable", id="entries-before-mapping"),
    pytest.param("a", None, None, TypeError, "'NoneType' object is not iterable", id="configs-before-mapping"),
    pytest.param("", None, [], AttributeError, "'NoneType' object has no attribute 'items'",
                 id="mapping-fails-empty-text"),
    pytest.param("", {}, [("k", "a")], ValueError, "need more than 2 values to unpack", id="entry-fails-empty-text"),
    pytest.param("", {"a": 1}, [], TypeError, "Expected str, got int", id="value-fails-empty-text"),
    pytest.param(None, None, [], AttributeError, "'NoneType' object has no attribute 'items'",
                 id="mapping-before-text"),
    pytest.param(None, {"a": 1.5}, [], TypeError, "Expected str, got float", id="mapping-entry-before-text"),
    pytest.param(None, {}, [("k", "a", (1,))], TypeError, "Expected list, got tuple", id="entry-before-text"),
    pytest.param("a", {}, [(1, 2, 3, 4)], ValueError, "too many values to unpack (expected 3)",
                 id="taken-before-tested"),
    pytest.param("a", {}, [(1.5,)], ValueError, "need more than 1 value to unpack", id="taken-before-tested-short"),
    pytest.param("a", {}, [(1.5, 2, None)], TypeError, "Expected str, got float", id="key-tested-first"),
    pytest.param("a", {}, [("k", 2.5, (1,))], TypeError, "Expected str, got float", id="action-before-phrases"),
    pytest.param("a", {}, [(None, None, (1,))], TypeError, "Expected list, got tuple", id="phrases-tested-last"),
    pytest.param("a", {}, [("k", "a", [None, 1])], TypeError, NONE_LOWER, id="phrase-none-before-next"),
    pytest.param("a", {}, [("k", "a", [1.5, None])], TypeError, "Expected str, got float", id="phrases-in-order"),
    pytest.param("a", {}, [("k", "a", [1.5]), 5], TypeError, "Expected str, got float", id="entries-in-order"),
    pytest.param("a", {}, [5, ("k", "a", [1.5])], TypeError, "'int' object is not iterable", id="entries-in-order-2"),
    pytest.param("a", {1: 2.5}, [], TypeError, "Expected str, got int", id="key-before-value"),
    pytest.param("a", {None: 2.5}, [], TypeError, "Expected str, got float", id="value-before-normalising"),
    pytest.param("a", {"a": 1.5, 2: "y"}, [], TypeError, "Expected str, got float", id="mapping-in-order"),
    pytest.param("a", {"a": "x", None: "y", "b": 1.5}, [], TypeError, NONE_LOWER, id="mapping-in-order-2"),
]


@pytest.mark.parametrize("text, word_to_symbol, command_configs, exc_type, message", ERROR_CASES)
def test_errors(text, word_to_symbol, command_configs, exc_type, message):
    with pytest.raises(exc_type) as info:
        parse(text, word_to_symbol, command_configs)
    assert info.type is exc_type
    assert str(info.value) == message
    assert module_entries(info.value) == ["dictation_text.parse_text_to_actions"] * 2


def test_none_text_after_whisper_clean_up():
    with pytest.raises(TypeError) as info:
        parse(None, COMMA, STOP, "whisper")
    assert str(info.value) == NONE_LOWER
    assert module_entries(info.value) == ["dictation_text.parse_text_to_actions"] * 2


def test_exception_from_entry_propagates_unchanged():
    class Boom(Exception):
        pass

    boom = Boom("from the entry")

    def entry():
        yield "k"
        raise boom

    with pytest.raises(Boom) as info:
        parse("a", {}, [entry()])
    assert info.value is boom
    assert module_entries(info.value) == ["dictation_text.parse_text_to_actions"] * 2
