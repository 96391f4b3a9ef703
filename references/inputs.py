"""The characters and words that generated inputs are made of: the hard parts of letter case,
word characters and whitespace, for the property tests and the fuzzer of both functions."""

import sys

I_DOT = "\u0130"

WHITESPACE = [chr(c) for c in range(sys.maxunicode + 1) if chr(c).isspace()]
BREAK_PUNCTUATION = list(".,\u2026!?")
HARD_CHARACTERS = (
    list("aAzZiIkK09")
    + list("ПриветЁёЖж")                      # Cyrillic
    + list("ΣσςΟΔΟΣοδος")                     # Greek, final sigma
    + [I_DOT, "\u0131", "\u0307", "\u0301", "\u0308"]  # dotted/dotless i, combining marks
    + ["\u212a", "\u01c5", "\u1e9e", "\u00df"]  # Kelvin sign, titlecase dz, capital sharp s
    + ["\U00010400", "\U00010428", "\U0001d400", "\U0001f600", "\U0001d7d8"]  # outside the BMP
    + ["\ud800", "\udbff", "\udc00", "\udfff"]  # lone surrogates
    + ["\u0663", "\u096a", "\uff15", "\u2167", "\u00bd", "\u3007"]  # other digits, numbers
    + ["\u00b2", "\u00b9", "\u2070", "\u207f"]  # superscripts
    + ["_", "'", "\u2019", "-", ":", ";", '"', "\u00ab", "\u00bb", "\u00bf"]
    + BREAK_PUNCTUATION
    + WHITESPACE
)

# Words and phrases that overlap one another at different lengths.
WORDS = [
    "comma", "new", "new line", "new line please", "line", "a", "a b", "stop",
    "stop listening", "question mark", "привет", "Σίσυφος", "οδος", I_DOT + "stanbul",
    "i\u0307", I_DOT, "i", "x_y", "don't", "k", "e\u0301", "\U00010400bc", "\u0663\u0664",
]
