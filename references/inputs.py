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

# The classes of code point that the Whisper clean-up tells apart, each with members that
# differ where a class's members can: break punctuation; whitespace (str.isspace, \s); \w,
# by str.istitle's case (upper or title case, lower case, uncased) and by what str.lower
# makes of it (the same code point, another of the same width or narrower, two of them, or
# one by its neighbours); and everything else.
WHISPER_CLASSES = {
    "break punctuation": BREAK_PUNCTUATION,
    "whitespace": [" ", "\t", "\n", "\r", "\x0b", "\x1c", "\x85", "\xa0", "\u1680", "\u2028",
                   "\u3000"],
    "upper case": ["A", "Z", "\u00dc", "\u0178", "\u1e9e", "\u212a", "\u2160", "\U00010400",
                   "\U0001d400"],
    "upper case lowered by its neighbours or to two": ["\u03a3", I_DOT],
    "title case": ["\u01c5", "\u1f88"],
    "lower case": ["a", "z", "\u00e9", "\u00df", "\u03c3", "\u03c2", "\u02b0", "\u00aa",
                   "\U00010428"],
    "uncased word character": ["_", "0", "7", "\u0663", "\u00b2", "\u00bd", "\u4e2d",
                               "\u3007", "\U0001d7d8"],
    "other": ["\u0301", "\u0307", ";", "-", '"', "\u00bb", "\u00bf", "\u3002", "\u2025",
              "\u24b6", "\u0345", "\x00", "\ud800", "\U0001f600"],
}
WHISPER_CHARACTERS = [c for members in WHISPER_CLASSES.values() for c in members]
