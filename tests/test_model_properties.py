"""The native module against the Python model (references/model.py), on generated inputs.

Results, exception types and exception messages must agree. The generators aim at the
hard parts: letter case of several scripts (final sigma, U+0130, the Kelvin sign),
combining marks, characters outside the BMP, lone surrogates, every whitespace code
point, digits and numbers of other scripts, superscripts, underscores and apostrophes,
keys that normalise alike, overlapping phrases, None values and Whisper transcripts.

DICTATION_TEXT_EXAMPLES raises the number of examples per test (tools/fuzz/properties.py sets it).
"""

import os

import pytest
from hypothesis import HealthCheck, example, given, settings, strategies as st

import dictation_text
from references.agreement import assert_same_actions, assert_same_text, outcome
from references.inputs import (BREAK_PUNCTUATION, HARD_CHARACTERS, I_DOT, WHISPER_CHARACTERS,
                               WHITESPACE, WORDS)
from references.model import WHISPER_ENGINES, clean_whisper_text_model, parse_text_to_actions_model

pytestmark = pytest.mark.forced_paths

EXAMPLES = int(os.environ.get("DICTATION_TEXT_EXAMPLES", "120"))
SETTINGS = settings(
    max_examples=EXAMPLES,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)

hard_char = st.sampled_from(HARD_CHARACTERS)
any_char = st.one_of(hard_char, st.characters(codec=None, min_codepoint=0))

CASES = [str, str.lower, str.upper, str.title, str.swapcase, str.capitalize]


@st.composite
def cased(draw, words=st.sampled_from(WORDS)):
    return draw(st.sampled_from(CASES))(draw(words))


blanks = st.text(st.sampled_from(WHITESPACE), max_size=2)


@st.composite
def phrase(draw):
    """A key or command phrase: a known word in some case, sometimes padded or invented."""
    core = draw(st.one_of(cased(), cased(), st.text(hard_char, min_size=1, max_size=4)))
    return draw(blanks) + core + draw(blanks)


@st.composite
def text_strategy(draw):
    token = st.one_of(
        cased(),
        st.text(st.sampled_from(WHITESPACE + BREAK_PUNCTUATION), min_size=1, max_size=3),
        st.just(" "),
        hard_char,
        any_char,
    )
    return "".join(draw(st.lists(token, max_size=14)))


@st.composite
def transcript(draw):
    """A Whisper-like transcript: sentences separated by break punctuation and whitespace."""
    words = st.one_of(cased(), st.sampled_from(["I", "OK", "McDonald", "_Under", "Hello2", "101", "Über"]))
    sentence = st.lists(words, min_size=1, max_size=4).map(" ".join)
    breaks = st.text(st.sampled_from(BREAK_PUNCTUATION), min_size=1, max_size=3)
    gaps = st.text(st.sampled_from(WHITESPACE), min_size=0, max_size=3)
    parts = [draw(gaps), draw(st.sampled_from(["", "...", ", "]))]
    for s in draw(st.lists(sentence, min_size=1, max_size=4)):
        parts += [s, draw(breaks), draw(gaps)]
    return "".join(parts)


texts = st.one_of(text_strategy(), transcript())
values = st.one_of(st.text(hard_char, max_size=3), st.sampled_from([",", "\n", "", "."]))
mappings = st.dictionaries(phrase(), values, max_size=8)
mappings_with_none = st.dictionaries(phrase(), st.one_of(values, st.none()), max_size=6)
engines = st.sampled_from(
    ["google", "whisper", "Whisper", "WHISPER", "w", "M", "mws", "GC", " whisper", "gc ",
     "faster-whisper", "", None, "\u0130"]
)
clean_flags = st.sampled_from([True, False, None, 0, 1, "", "no", []])


@st.composite
def command_configs(draw):
    entries = []
    for _ in range(draw(st.integers(0, 4))):
        key = draw(st.one_of(st.sampled_from(["stop_key", "nl", ""]), st.none()))
        action = draw(st.one_of(st.sampled_from(["stop_mic", "enter", "x"]), st.none()))
        phrases = draw(st.lists(phrase(), max_size=3))
        container = draw(st.sampled_from([tuple, list]))
        entries.append(container((key, action, phrases)))
    return entries


@SETTINGS
@given(texts, mappings, engines, clean_flags)
@example("\u0130 comma", {"comma": ","}, "google", True)
@example("\u0130i \u0130", {"i": "X", "\u0130": "Y", "i\u0307 i": "Z"}, "google", True)
@example("ΟΔΟΣ οδος", {"οδοσ": "1", "οδος": "2"}, "google", True)
@example("new lines new line", {"new": "N", "new line": "NL"}, "whisper", True)
def test_process_text_matches_model(text, mapping, engine, clean):
    assert_same_text((text, mapping, engine, clean))


@SETTINGS
@given(texts, mappings, command_configs(), engines, clean_flags)
@example("\u0130 comma", {"comma": ","}, [], "google", True)
@example("please stop", {"stop": "S"}, [("stop_key", "stop_mic", ["Stop"])], "google", True)
@example("stop", {}, [("k1", "a1", ["stop"]), ("k2", "a2", [" Stop "])], "google", True)
def test_parse_text_to_actions_matches_model(text, mapping, configs, engine, clean):
    assert_same_actions((text, mapping, configs, engine, clean))


@SETTINGS
@given(texts, mappings_with_none, command_configs(), engines)
def test_none_values_agree_with_model(text, mapping, configs, engine):
    # In process_text a matched None value fails at the join; parse_text_to_actions
    # carries it into the symbol action.
    assert_same_text((text, mapping, engine))
    assert_same_actions((text, mapping, configs, engine))


@SETTINGS
@given(st.lists(st.tuples(phrase(), values), min_size=1, max_size=6), texts)
def test_keys_that_normalise_alike(pairs, text):
    # Variants of one word in case and padding: process_text keeps the last value,
    # parse_text_to_actions the first key.
    mapping = {}
    for key, value in pairs:
        for variant in (key, key.upper(), " " + key.lower() + "\t"):
            mapping.setdefault(variant, value + variant[:1])
    text = " ".join(k.strip() for k, _ in pairs) + " " + text
    assert_same_text((text, mapping))
    assert_same_actions((text, mapping, []))


# --- error paths -----------------------------------------------------------

BAD_ITEMS = [1, 2.5, b"x", ("a",), ["a"], object]


@st.composite
def bad_mapping(draw):
    """A mapping with, somewhere, a None key or a value or key of a wrong type."""
    mapping = draw(st.dictionaries(phrase(), values, max_size=3))
    bad_key = draw(st.one_of(st.none(), st.sampled_from([1, b"comma", 2.5])))
    bad_value = draw(st.one_of(values, st.none(), st.sampled_from(BAD_ITEMS)))
    if draw(st.booleans()):
        mapping[bad_key] = draw(values)
    else:
        mapping[draw(phrase())] = bad_value
    mapping.update(draw(st.dictionaries(phrase(), values, max_size=2)))
    return mapping


class OneShot:
    """Stands for a command entry given as an iterator; each call gets a fresh one."""

    def __init__(self, items):
        self.items = items

    def __repr__(self):
        return f"iter({self.items!r})"


def materialise(configs):
    if configs is None:
        return None
    return [iter(e.items) if isinstance(e, OneShot) else e for e in configs]


@st.composite
def bad_configs(draw):
    entries = draw(command_configs())
    bad = draw(
        st.sampled_from(
            [
                ("k", "a"),
                ("k",),
                (),
                ("k", "a", ["x"], "extra"),
                ["k", "a", ("x",)],
                ("k", "a", None),
                ("k", "a", [None]),
                ("k", "a", ["x", 3]),
                (1, "a", ["x"]),
                ("k", b"a", ["x"]),
                7,
                None,
                OneShot(["k", "a", ["x"]]),
                OneShot(["k", "a"]),
                OneShot(["k"]),
                OneShot([]),
                OneShot(["k", "a", ["x"], "y"]),
                "abc",
                "ab",
            ]
        )
    )
    entries.insert(draw(st.integers(0, len(entries))), bad)
    return entries


@SETTINGS
@given(st.one_of(texts, st.none()), st.one_of(bad_mapping(), mappings, st.none()), engines)
def test_process_text_errors_match_model(text, mapping, engine):
    assert_same_text((text, mapping, engine))


@SETTINGS
@given(
    st.one_of(texts, st.none()),
    st.one_of(bad_mapping(), mappings, st.none()),
    st.one_of(bad_configs(), command_configs(), st.none()),
    engines,
)
def test_parse_text_to_actions_errors_match_model(text, mapping, configs, engine):
    got = outcome(dictation_text.parse_text_to_actions, text, mapping, materialise(configs), engine)
    want = outcome(parse_text_to_actions_model, text, mapping, materialise(configs), engine)
    assert got == want


DOTTED_I = st.text(st.sampled_from([I_DOT, "i", "I", "\u0307", "\u0131", " ", "x", ".", "\u0301"]), max_size=12)


@SETTINGS
@given(DOTTED_I, st.dictionaries(DOTTED_I, st.sampled_from(["<", ">", "#"]), max_size=5),
       st.lists(DOTTED_I, max_size=3))
def test_dotted_capital_i_maps_back_to_the_text(text, mapping, command_phrases):
    # U+0130 lowers to two code points; a match covers whole code points of the text.
    assert_same_text((text, mapping))
    assert_same_actions((text, mapping, [("k", "a", command_phrases)]))


@SETTINGS
@given(st.lists(st.tuples(st.text(hard_char, max_size=2), cased(), st.text(hard_char, max_size=2)),
                min_size=1, max_size=4),
       st.sampled_from([",", ""]))
def test_word_boundaries_around_known_words(pieces, value):
    # Known words glued to letters, digits, marks, superscripts or punctuation of any script.
    text = "".join(left + word + right for left, word, right in pieces)
    mapping = {word: value for _, word, _ in pieces}
    assert_same_text((text, mapping))
    assert_same_actions((text, {}, [("k", "a", list(mapping))]))


# Runs of the code points that the Whisper clean-up tells apart (references/inputs.py), and every
# Whisper engine name in some case: the module's own clean-up against re.sub's.
whisper_texts = st.lists(st.tuples(st.sampled_from(WHISPER_CHARACTERS), st.integers(1, 4)),
                         max_size=20).map(lambda runs: "".join(c * n for c, n in runs))
whisper_engines = st.sampled_from(WHISPER_ENGINES).flatmap(
    lambda name: st.sampled_from([name, name.upper(), name.title()]))


@SETTINGS
@given(whisper_texts, whisper_engines, st.sampled_from([{}, {"comma": ",", "a": "A"}]))
@example("Ok. \u03a3\u03b1\u03c2. \u0130_\u0130?\u3000\u01c5x", "whisper", {})
def test_whisper_clean_up_matches_re_sub(text, engine, mapping):
    cleaned = dictation_text.process_text(text, {}, engine)
    want = clean_whisper_text_model(text)
    assert cleaned == want and type(cleaned) is str
    assert (cleaned is text) == (want is text)
    assert_same_text((text, mapping, engine))
    assert_same_actions((text, mapping, [("k", "stop", ["stop", "ok"])], engine))
