"""process_text: early exits, word-to-symbol replacement and errors (hostile keys: test_hostile_inputs.py)."""

import ctypes
import sys

import pytest

from dictation_text import process_text
from helpers import module_entries

pytestmark = pytest.mark.forced_paths

I_DOT = "\u0130"  # capital I with dot above; lower-cases to 'i' + U+0307


class MyStr(str):
    pass


def fresh(s):
    """An equal str that is a distinct object (not a cached constant)."""
    return "".join(list(s))


# --- early exits ----------------------------------------------------------


@pytest.mark.parametrize(
    "text,mapping,args",
    [
        ("Hello. World.", {}, ()),
        ("Hello. World.", None, ()),
        ("Hello. World.", {}, ("google", True)),
        ("Hello. World.", {}, ("whisper", False)),
        ("Hello. World.", None, (None,)),
        ("", {"comma": ","}, ()),
        ("", {"comma": ","}, ("whisper",)),
        (None, {"comma": ","}, ()),
        (None, {"comma": ","}, ("whisper",)),
        (None, None, ()),
        (None, {}, ("w",)),
        # The mapping is not inspected when the text is empty or None.
        ("", {1: 2}, ()),
        (None, {b"x": 3.5}, ()),
    ],
)
def test_early_exit_returns_the_object_passed(text, mapping, args):
    if text:
        text = fresh(text)
    assert process_text(text, mapping, *args) is text


@pytest.mark.parametrize(
    "text,mapping,engine,expected",
    [
        ("One, two.", None, "w", "One two"),
        ("One, two.", {}, "mws", "One two"),
        ("...", {1: 2}, "whisper", ""),
        (" ?! ", {"comma": None}, "gc", ""),
        ("...", {}, "google", "..."),
    ],
)
def test_mapping_or_text_empty_after_cleanup(text, mapping, engine, expected):
    assert process_text(text, mapping, engine) == expected


def test_unmatched_text_comes_back_equal():
    text = "nothing to see here"
    assert process_text(text, {"comma": ","}) == text
    assert process_text(text, {"   ": ","}) == text
    assert process_text(text, {"": "x", "\t\n": "y"}) == text
    # keys of a str subclass, normalised through their methods
    assert process_text(text, {MyStr("  "): "x", MyStr(""): "y", "see": "S"}) == "nothing to S here"
    # keys of whitespace outside ASCII, against a short text and a long one
    for t in (text, "\u00e9t\u00e9 " * 40):
        assert process_text(t, {"\u00a0": "x", "\u3000\u2003": "y"}) == t


# --- replacement ----------------------------------------------------------

REPLACEMENT_CASES = [
    # spaces kept, both ends
    ("one comma two", {"comma": ","}, "one , two"),
    ("comma one comma", {"comma": ","}, ", one ,"),
    ("comma", {"comma": ","}, ","),
    ("comma,comma", {"comma": ","}, ",,,"),
    ("comma comma", {"comma": ","}, ", ,"),
    ("  comma  ", {"comma": ","}, "  ,  "),
    # case folding; values verbatim
    ("COMMA Comma comma cOmMa", {"Comma": ","}, ", , , ,"),
    ("Hello comma", {"COMMA": ","}, "Hello ,"),
    ("x", {"X": "ABC"}, "ABC"),
    ("a comma b", {"comma": " , "}, "a  ,  b"),
    # stripped keys
    ("a comma b", {"  Comma ": ","}, "a , b"),
    ("a comma b", {"\tcomma\n": ","}, "a , b"),
    ("a   b", {"   ": "X"}, "a   b"),
    ("question mark", {" Question Mark ": "?"}, "?"),
    # last key wins
    ("comma", {"Comma": ",", "comma": ";"}, ";"),
    ("comma", {"comma": ",", " COMMA ": ";", "Comma": "!"}, "!"),
    ("a comma", {"comma": None, "Comma": ","}, "a ,"),
    ("a comma b", {"comma": ",", "COMMA": ""}, "a  b"),
    # longest first, with fallback
    ("new line here", {"new": "N", "new line": "\n"}, "\n here"),
    ("new line here", {"new line": "\n", "new": "N"}, "\n here"),
    ("new lines", {"new": "N", "new line": "\n"}, "N lines"),
    ("new line", {"line": "L", "new line": "NL"}, "NL"),
    ("a line", {"line": "L", "new line": "NL"}, "a L"),
    ("a b c", {"a b": "X", "b c": "Y"}, "X c"),
    ("b c a b", {"a b": "X", "b c": "Y"}, "Y X"),
    ("x comma", {"comma comma": ";"}, "x comma"),
    ("comma", {"commas": ";", "comma": ","}, ","),
    # word boundaries
    ("commas", {"comma": ","}, "commas"),
    ("xcomma", {"comma": ","}, "xcomma"),
    ("comma2", {"comma": ","}, "comma2"),
    ("2comma", {"comma": ","}, "2comma"),
    ("comma\u00b2", {"comma": ","}, "comma\u00b2"),
    ("comma\u0663", {"comma": ","}, "comma\u0663"),
    ("comma\u4e2d", {"comma": ","}, "comma\u4e2d"),
    ("\u4e2d comma \u4e2d", {"comma": ","}, "\u4e2d , \u4e2d"),
    ("comma_x", {"comma": ","}, ",_x"),
    ("x_comma", {"comma": ","}, "x_,"),
    ("comma's", {"comma": ","}, ",'s"),
    ("it's comma", {"comma": ","}, "it's ,"),
    ("(comma).", {"comma": ","}, "(,)."),
    ("comma\u0301", {"comma": ","}, ",\u0301"),
    # Cyrillic
    ("\u0440\u0430\u0437 \u0437\u0430\u043f\u044f\u0442\u0430\u044f \u0434\u0432\u0430",
     {"\u0437\u0430\u043f\u044f\u0442\u0430\u044f": ","},
     "\u0440\u0430\u0437 , \u0434\u0432\u0430"),
    ("\u0417\u0410\u041f\u042f\u0422\u0410\u042f", {"\u0437\u0430\u043f\u044f\u0442\u0430\u044f": ","}, ","),
    ("\u0437\u0430\u043f\u044f\u0442\u0430\u044f\u044f", {"\u0437\u0430\u043f\u044f\u0442\u0430\u044f": ","},
     "\u0437\u0430\u043f\u044f\u0442\u0430\u044f\u044f"),
    ("\u044f\u0437\u0430\u043f\u044f\u0442\u0430\u044f", {"\u0437\u0430\u043f\u044f\u0442\u0430\u044f": ","},
     "\u044f\u0437\u0430\u043f\u044f\u0442\u0430\u044f"),
    # whitespace inside a phrase is compared exactly
    ("question mark", {"question mark": "?"}, "?"),
    ("question  mark", {"question mark": "?"}, "question  mark"),
    ("question\tmark", {"question mark": "?"}, "question\tmark"),
    ("question\tmark", {"question\tmark": "?"}, "?"),
    # keys made of non-word characters
    ("a - b", {"-": "minus"}, "a minus b"),
    ("a-b", {"-": "minus"}, "a-b"),
    ("a -b", {"-": "minus"}, "a -b"),
    ("--", {"-": "minus"}, "minusminus"),
    ("-", {"-": "minus"}, "minus"),
    ("wait ... go", {"...": "\u2026"}, "wait \u2026 go"),
    ("wait... go", {"...": "\u2026"}, "wait... go"),
    # empty value deletes the word and keeps its surroundings
    ("a comma b", {"comma": ""}, "a  b"),
    ("comma", {"comma": ""}, ""),
    # None value of a key that never matches is harmless
    ("a b", {"comma": None}, "a b"),
    # str subclass keys use str.lower
    ("a comma", {MyStr("Comma"): ","}, "a ,"),
]


@pytest.mark.parametrize("text,mapping,expected", REPLACEMENT_CASES)
def test_replacement(text, mapping, expected):
    result = process_text(text, mapping)
    assert type(result) is str
    assert result == expected


def test_arguments_are_not_changed():
    mapping = {"Comma": ",", " dot ": "."}
    snapshot = list(mapping.items())
    assert process_text("comma dot", mapping) == ", ."
    assert list(mapping.items()) == snapshot


@pytest.mark.parametrize(
    "text,mapping,engine,expected",
    [
        ("Add a comma. Then stop.", {"comma": ","}, "whisper", "Add a , then stop"),
        ("Add a comma. Then stop.", {"comma": ","}, "google", "Add a ,. Then stop."),
        ("Say period.", {"period": "."}, "whisper", "Say ."),
        ("Well, comma. Stop.", {"comma": ","}, "whisper", "Well , stop"),
        ("Hello. Comma", {"comma": ","}, "W", "Hello ,"),
    ],
)
def test_cleanup_then_replacement(text, mapping, engine, expected):
    assert process_text(text, mapping, engine) == expected


# --- U+0130, whose lower case is two code points ---------------------------

I_DOT_CASES = [
    (I_DOT + " comma", {"comma": ","}, I_DOT + " ,"),
    (I_DOT + " -  x", {"-": "minus"}, I_DOT + " minus  x"),
    ("I saw " + I_DOT + "stanbul comma", {I_DOT + "stanbul": "IST", "comma": ","}, "I saw IST ,"),
    ("I saw " + I_DOT + "stanbuls", {I_DOT + "stanbul": "IST"}, "I saw " + I_DOT + "stanbuls"),
    (I_DOT + I_DOT + " comma " + I_DOT, {"comma": ","}, I_DOT + I_DOT + " , " + I_DOT),
    (I_DOT, {I_DOT: "DOT"}, "DOT"),
    (I_DOT + " " + I_DOT, {I_DOT.lower(): "DOT"}, "DOT DOT"),
    ("i\u0307stanbul", {I_DOT + "stanbul": "IST"}, "IST"),
    # A key may neither end nor start inside the lower case of U+0130.
    (I_DOT, {"i": "X"}, I_DOT),
    (I_DOT + "x", {"i": "X"}, I_DOT + "x"),
    (I_DOT + " i", {"i": "X"}, I_DOT + " X"),
    (I_DOT, {"\u0307": "X"}, I_DOT),
]


@pytest.mark.parametrize("text,mapping,expected", I_DOT_CASES)
def test_positions_after_dotted_capital_i(text, mapping, expected):
    assert process_text(text, mapping) == expected


# --- characters of every width --------------------------------------------

WIDE_CASES = [
    ("\U0001F600 comma \u00e9", {"comma": ","}, "\U0001F600 , \u00e9"),
    ("\u00e9 comma", {"comma": ","}, "\u00e9 ,"),
    ("a comma b", {"comma": "\U0001F600"}, "a \U0001F600 b"),
    ("a \U0001F600 b", {"\U0001F600": "smile"}, "a smile b"),
    ("\U0001F600\U0001F600", {"\U0001F600": ":)"}, ":):)"),
    ("comma\U0001D400", {"comma": ","}, "comma\U0001D400"),
    ("\U0001D400 comma", {"comma": ","}, "\U0001D400 ,"),
    ("CAF\u00c9 au lait", {"caf\u00e9": "C"}, "C au lait"),
    ("\u00e9 x", {"\u00e9": "e"}, "e x"),
    ("x \u00e9 \u00e9 y", {"\u00e9": "e"}, "x e e y"),
    ("\u0100 x\u00e9", {"\u0100": "A"}, "A x\u00e9"),
    ("\U0001F600 x", {"\U0001F600": ":)"}, ":) x"),
    ("abc", {"\u0437\u0430\u043f\u044f\u0442\u0430\u044f": ","}, "abc"),
    ("\U00010400 \U00010428", {"\U00010400": "D"}, "D D"),
    ("\u00ff comma \u0100 comma \U00010000", {"comma": ","}, "\u00ff , \u0100 , \U00010000"),
    # the first code point past those whose lower case is looked up in a table
    ("a \u0800 b \u0800\u07c0", {"\u0800": "S", "\u0800\u07c0": "T"}, "a S b T"),
]


def with_utf8_form(s):
    """A distinct copy of ``s`` that holds its UTF-8 form, which a str keeps, once asked for
    it, in its header just before its code points."""
    s = fresh(s)
    as_utf8 = ctypes.pythonapi.PyUnicode_AsUTF8
    as_utf8.argtypes, as_utf8.restype = [ctypes.py_object], ctypes.c_char_p
    assert as_utf8(s) == s.encode()
    return s


def terminator(s):
    """The unit just past the code points of the compact str `s`, which CPython keeps 0."""
    widest = max(map(ord, s), default=0)
    kind = 1 if widest <= 0xFF else 2 if widest <= 0xFFFF else 4
    return ctypes.string_at(id(s) + sys.getsizeof(s) - kind, kind)


@pytest.mark.parametrize("char", ["a", "\u00e9", "\u0101", "\U0001F600"])
def test_every_length_of_run_and_symbol_is_copied_exactly(char):
    # The result is written run by run, each run of the text and each symbol copied whole;
    # nothing is written past its end, the terminating NUL included.
    for n in range(18):
        for text, mapping, expected in [
            (char * n + " x", {"x": ""}, char * n + " "),
            ("x " + char * n, {"x": ""}, " " + char * n),
            ("x", {"x": char * n}, char * n),
            ("x y", {"x": char * n, "y": ""}, char * n + " "),
        ]:
            result = process_text(text, mapping)
            assert result == expected
            assert terminator(result) == bytes(len(terminator(result)))


@pytest.mark.parametrize("prepare", [fresh, with_utf8_form])
@pytest.mark.parametrize("text,mapping,expected", WIDE_CASES)
def test_mixed_character_widths(text, mapping, expected, prepare):
    # The result is as narrow as its code points allow, whatever the text's header holds:
    # a str of another width compares unequal.
    assert process_text(prepare(text), mapping) == expected


@pytest.mark.parametrize(
    "unit,mapping,expected_unit,prefix",
    [
        ("word comma ", {"comma": ","}, "word , ", ""),
        ("\u00e9t\u00e9 comma ", {"comma": ","}, "\u00e9t\u00e9 , ", ""),
        ("\U0001F600 comma \u044f ", {"comma": ",", "\u044f": "ya"}, "\U0001F600 , ya ", ""),
        ("comma ", {"comma": ","}, ", ", I_DOT + " "),
        ("new line new lines ", {"new": "N", "new line": "\n"}, "\n N lines ", ""),
    ],
)
def test_long_text(unit, mapping, expected_unit, prefix):
    count = 1_000_000 // len(unit) + 1
    text = prefix + unit * count + "end"
    result = process_text(text, mapping)
    assert result == prefix + expected_unit * count + "end"


def test_long_text_without_match():
    text = "abc def " * 125_000
    assert process_text(text, {"comma": ","}) == text


# --- errors ---------------------------------------------------------------

NOT_MENTIONED = "text that mentions none of the keys"


@pytest.mark.parametrize(
    "mapping,exc_type,message",
    [
        ({"comma": 5}, TypeError, "Expected str, got int"),
        ({"   ": 5}, TypeError, "Expected str, got int"),
        ({"": 1.5}, TypeError, "Expected str, got float"),
        ({"comma": b","}, TypeError, "Expected str, got bytes"),
        ({"comma": MyStr(",")}, TypeError, "Expected str, got MyStr"),
        ({b"comma": ","}, TypeError, "Expected str, got bytes"),
        ({1: ","}, AttributeError, "'int' object has no attribute 'lower'"),
        # the value is tested before the key is normalised
        ({1: 2}, TypeError, "Expected str, got int"),
        ({b"x": []}, TypeError, "Expected str, got list"),
        # the first bad entry decides
        ({"ok": ",", 1: ","}, AttributeError, "'int' object has no attribute 'lower'"),
        ({1: ",", "ok": 5}, AttributeError, "'int' object has no attribute 'lower'"),
        ({"ok": 5, 1: ","}, TypeError, "Expected str, got int"),
        ({b"x": ",", "y": 3}, TypeError, "Expected str, got bytes"),
        ({"y": (), b"x": ","}, TypeError, "Expected str, got tuple"),
    ],
)
def test_bad_entries(mapping, exc_type, message):
    with pytest.raises(exc_type) as info:
        process_text(NOT_MENTIONED, mapping)
    assert type(info.value) is exc_type
    assert str(info.value) == message
    assert module_entries(info.value) == [
        "dictation_text.process_text",
        "dictation_text.process_text",
        "dictation_text._do_replacements",
    ]


@pytest.mark.parametrize(
    "text,mapping,index",
    [
        ("ab comma", {"comma": None}, 3),
        ("comma", {"comma": None}, 0),
        ("a comma b", {"comma": None}, 2),
        ("comma dot", {"comma": ",,,", "dot": None}, 2),
        ("new line dot", {"new line": "\n", "dot": None}, 2),
        ("\U0001F600\U0001F600 dot", {"dot": None}, 3),
        (I_DOT + " dot", {"dot": None}, 2),
        ("a comma", {"Comma": ",", "comma": None}, 2),
    ],
)
def test_none_value_fails_at_join(text, mapping, index):
    with pytest.raises(TypeError) as info:
        process_text(text, mapping)
    assert str(info.value) == f"sequence item {index}: expected str instance, NoneType found"
    assert module_entries(info.value)[-1] == "dictation_text._do_replacements"


def test_keys_are_lowered_as_str_lower_does_for_every_cased_letter():
    # Keys are lowered natively; every upper-case or title-case code point of the BMP and
    # beyond must lower exactly as str.lower does, or its key would miss its own word.
    letters = [
        chr(c) for c in range(0x110000)
        if not 0xD800 <= c < 0xE000 and chr(c).lower() != chr(c) and chr(c) != "\u03a3"
    ]
    mapping = {f"{ch}x": f"<{i}>" for i, ch in enumerate(letters)}
    # Some letters lower alike (K and the Kelvin sign): the last key of a form wins.
    by_form = {key.lower(): symbol for key, symbol in mapping.items()}
    text = " ".join(f"{ch}x".lower() for ch in letters)
    expected = " ".join(by_form[f"{ch}x".lower()] for ch in letters)
    assert process_text(text, mapping) == expected
