"""The scan against the model at the sizes and in the scripts where its paths differ.

A call indexes its phrases in one of two ways: by the spans of the text itself when the
text is short beside its phrases, or in the phrase trie otherwise; the trie reads ASCII
text sixteen positions at a time and other text one code point at a time. The cases here
come at each of them: texts from empty to a few hundred words and texts of thousands of
code points, in ASCII, Latin-1, the rest of the BMP and beyond it; phrases glued to words
on either side; many keys that share their prefixes. Builds that force one path for every
call run this file too (``make paths``).
"""

import os
import string

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import dictation_text
from references.agreement import assert_same_actions, assert_same_text

pytestmark = pytest.mark.forced_paths

EXAMPLES = int(os.environ.get("DICTATION_TEXT_EXAMPLES", "60"))
SETTINGS = settings(
    max_examples=EXAMPLES,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)

I_DOT = "\u0130"  # lowers to two code points
SIGMA = "\u03a3"  # lowers by its neighbours (final sigma)

# Letters of each script, and the separators that can stand beside a match.
SCRIPTS = {
    "ascii": "abcxyzABCXYZ09",
    "latin1": "abzAZ\u00e9\u00c9\u00df\u00ff\u00b5\u00aa\u00b2\u00c0",
    "bmp": "az\u0430\u044f\u0410\u042f\u03c3\u03c2" + SIGMA + I_DOT + "i\u0307\u01c5\u4e2d\u0663",
    "astral": "az\U00010400\U00010428\U0001d400\U0001d7d8\u00e9" + I_DOT,
}
SEPARATORS = [" ", " ", " ", ",", ".", "-", "_", "'", "\n", "\u00a0", "\u3000", "\u2019", "  "]
ALNUM = string.ascii_letters + string.digits


@st.composite
def vocabulary(draw, letters):
    """Stems in `letters`, with their prefixes and phrases built from them: many keys that
    share prefixes, as a large vocabulary does."""
    stems = draw(st.lists(st.text(st.sampled_from(letters), min_size=1, max_size=7),
                          min_size=1, max_size=8, unique=True))
    keys = set()
    for stem in stems:
        keys.update(stem[:k] for k in range(1, len(stem) + 1))
    for _ in range(draw(st.integers(0, 12))):
        keys.add(draw(st.sampled_from(stems)) + draw(st.sampled_from([" ", "-", "", "  "]))
                 + draw(st.sampled_from(stems)))
    return sorted(keys)


@st.composite
def case_of(draw, word):
    return draw(st.sampled_from([str, str.upper, str.lower, str.title, str.swapcase]))(word)


@st.composite
def scripted_case(draw, min_tokens=0, max_tokens=300):
    """(text, keys): a text of words of one script, where the keys occur alone, glued to
    letters on either side, and beside every separator."""
    letters = SCRIPTS[draw(st.sampled_from(sorted(SCRIPTS)))]
    keys = draw(vocabulary(letters))
    glue = st.text(st.sampled_from(letters), min_size=1, max_size=2)
    pieces = []
    for _ in range(draw(st.integers(min_tokens, max_tokens))):
        kind = draw(st.integers(0, 5))
        if kind <= 2:
            pieces.append(draw(case_of(draw(st.sampled_from(keys)))))
        elif kind == 3:
            pieces.append(draw(glue) + draw(st.sampled_from(keys)) + draw(glue))
        elif kind == 4:
            pieces.append(draw(glue))
        else:
            pieces.append(draw(st.sampled_from(SEPARATORS)))
        pieces.append(draw(st.sampled_from(SEPARATORS + [""])))
    return "".join(pieces), keys


symbols = st.sampled_from(["<", "", "\u00e9", "\u4e2d", "\U0001f600", "[x]"])


@SETTINGS
@given(scripted_case(), st.data())
def test_words_of_every_script_against_the_model(case, data):
    text, keys = case
    mapping = {key: data.draw(symbols) for key in keys}
    assert_same_text((text, mapping))
    commands = data.draw(st.lists(st.sampled_from(keys), max_size=len(keys)))
    assert_same_actions((text, mapping, [("k", "a", commands)]))


@settings(SETTINGS, max_examples=max(EXAMPLES // 4, 5))
@given(scripted_case(min_tokens=10, max_tokens=60), st.integers(1_500, 4_000), st.data())
def test_texts_of_thousands_of_code_points_against_the_model(case, length, data):
    # Long enough for the trie whatever the number of keys; the repeats bring every
    # phrase to every offset within the sixteen positions the ASCII scan reads at a time.
    part, keys = case
    part += data.draw(st.sampled_from(SEPARATORS))
    text = part * (length // len(part) + 1)
    mapping = {key: data.draw(symbols) for key in keys}
    assert_same_text((text, mapping))
    assert_same_actions((text, {}, [("k", "a", list(mapping))]))


@pytest.mark.parametrize("letter", ALNUM + "\u00e9\u00df\u044f\u00b2\u0663\U00010428")
def test_phrases_glued_to_each_letter_and_digit(letter):
    # A phrase with a word character right before or after it is part of that word,
    # wherever it falls in the text: in the wide ASCII step, in its tail, in the trie.
    phrases = {"new line": "NL", "comma": ",", "a": "A", "ew": "E"}
    body = f"{letter}new line {letter}comma, new line{letter} a{letter} {letter}a comma{letter}"
    for prefix in ("", "x" * 16, "a " * 9, "\u00e9 " * 5):
        for text in (prefix + body, prefix + body + " and a long tail of words here"):
            assert_same_text((text, phrases))
            assert_same_actions((text, {}, [("k", "a", list(phrases))]))


@pytest.mark.parametrize("offset", range(34))
def test_matches_at_every_offset_of_the_wide_step(offset):
    # The ASCII scan reads sixteen positions at a time; a phrase, a glued phrase and a
    # phrase behind punctuation start at each offset of that window and across it.
    text = "x" * offset + " comma zcomma comma9 (comma) new line new lines " + "word " * 8
    phrases = {"comma": ",", "new line": "NL", "new": "N", "word": "W"}
    assert_same_text((text, phrases))
    assert_same_actions((text, {}, [("k", "a", list(phrases))]))


# A word whose 64-bit FNV-1a hash over its code points is 0, found by a search.
ZERO_HASH = "\U0002c65f\ua6a6\ud3c1\U0002ea1b"

# Inputs on which a fault of one path gives a wrong result while the others stay right.
PATH_CASES = [
    # a match right behind a matched phrase, in the general trie scan
    ("\u00e9 " * 50 + "comma,", {"comma": "C", ",": "X"}, "\u00e9 " * 50 + "C,"),
    # a word character at the end of a sixteen-position window of the ASCII scan
    ("x" * 16 + "comma " + "a " * 20, {"comma": ","}, "x" * 16 + "comma " + "a " * 20),
    # the ASCII scan's tail
    ("new " * 10, {"new line": "NL", "ew": "E"}, "new " * 10),
    # letters at both ends of the alphabet beside a phrase
    ("Cynew line is here, a long text", {"new line": "NL"}, "Cynew line is here, a long text"),
    ("zynew line, Zynew line, a long text", {"new line": "NL"}, "zynew line, Zynew line, a long text"),
    # a label that is only partly read
    ("a b c d e f g h i j stop it now", {"strasse": "S"}, "a b c d e f g h i j stop it now"),
    ("a b c d e f g h i j strassa", {"strasse": "S"}, "a b c d e f g h i j strassa"),
    # a label that runs past the end of the text
    ("x x x x x x ne", {"e": "E", "new line": "NL"}, "x x x x x x ne"),
    ("x x x x x x new lin", {"n": "N", "new line": "NL"}, "x x x x x x new lin"),
    ("x x x x x x new line", {"n": "N", "new line": "NL"}, "x x x x x x NL"),
    # phrases that begin at the edges of the ASCII tables: U+0000, U+007F, U+0080
    ("a \x00! b \x7f? c", {"\x00!": "N", "\x7f?": "D", "\x80x": "W"}, "a N b D c"),
    ("a \x00! b " * 30, {"\x00!": "N", "\x80x": "W"}, "a N b " * 30),
    ("a \x80x b \x00! \u00e9", {"\x00!": "N", "\x80x": "W"}, "a W b N \u00e9"),
    ("a x\x80 b", {"x\x80": "W"}, "a W b"),
    ("a \x7f? b", {"\x7f?": "D"}, "a D b"),
    ("\u00e9 \x7f? b", {"\x7f?": "D"}, "\u00e9 D b"),
    ("a x\x80 b " * 30, {"x\x80": "W", "\x7f\x80": "D"}, "a W b " * 30),
    # U+007F as a phrase's second code point: the last of the ASCII pairs, in the general
    # trie scan and in the ASCII scan's tail
    ("\u00e9 " * 50 + "x\x7f b", {"x\x7f": "D"}, "\u00e9 " * 50 + "D b"),
    ("a " * 30 + "x\x7f b", {"x\x7f": "D"}, "a " * 30 + "D b"),
    # a phrase that goes on with the NUL that ends a str's data in memory, from the last
    # position or from the one before it
    ("a b", {"b\x00": "B"}, "a b"),
    ("a b c d e f g h i j k l m n o b", {"b\x00": "B", "b\x00x": "X"}, "a b c d e f g h i j k l m n o b"),
    ("\u00e9 b", {"b\x00": "B"}, "\u00e9 b"),
    ("a b c d e f g h i j k l m n o ab", {"ab\x00": "X"}, "a b c d e f g h i j k l m n o ab"),
    ("\u00e9 " * 5 + "ab", {"ab\x00": "X"}, "\u00e9 " * 5 + "ab"),
    # two words of one 64-bit FNV-1a hash over their code points, the hash that the span
    # index files spans and phrases by
    ("pmginnjnbmkeindb", {"mbbcfdbdnplifian": "X"}, "pmginnjnbmkeindb"),
    ("pmginnjnbmkeindb mbbcfdbdnplifian", {"mbbcfdbdnplifian": "X"}, "pmginnjnbmkeindb X"),
    ("mbbcfdbdnplifian pmginnjnbmkeindb", {"mbbcfdbdnplifian": "X", "pmginnjnbmkeindb": "Y"}, "X Y"),
    # ... and two whose every code point is below the other's at the same place
    ("ebdhebhgbgfcfcfahggcd", {"lpploolplikjkpjokiiin": "X"}, "ebdhebhgbgfcfcfahggcd"),
    ("lpploolplikjkpjokiiin", {"ebdhebhgbgfcfcfahggcd": "X"}, "lpploolplikjkpjokiiin"),
    ("lpploolplikjkpjokiiin ebdhebhgbgfcfcfahggcd", {"ebdhebhgbgfcfcfahggcd": "X"},
     "lpploolplikjkpjokiiin X"),
    # ... and two of different lengths: a word whose hash is 0 keeps it with a NUL after it
    (ZERO_HASH + "\0 " + ZERO_HASH + ".", {ZERO_HASH + "\0": "X"}, "X " + ZERO_HASH + "."),
]


@pytest.mark.parametrize("text,mapping,expected", PATH_CASES)
def test_inputs_that_tell_the_paths_apart(text, mapping, expected):
    assert dictation_text.process_text(text, mapping) == expected
    assert_same_text((text, mapping))
    assert_same_actions((text, mapping, [("k", "a", list(mapping))]))
