"""Public libraries that can do the work of ``process_text``, each wrapped to do it as closely
as it allows: replace every key of the mapping, normalised ``key.lower().strip()`` (the last of
keys that normalise alike wins), by its symbol, case-insensitively, the longest key first at
each position.

A peer is ``build(mapping) -> built`` and ``run(built, text) -> str``; the benchmark times
``run(build(mapping), text)`` (built per call) and ``run(built, text)`` (prebuilt).

Where a library matches case-sensitively only, ``run`` lower-cases the text once and maps the
positions back to the text, which is one to one where ``str.lower`` keeps the length (every
benchmark text). Where a library knows nothing of word boundaries, ``run`` asks it for every
match, overlapping ones included, and keeps those that stand between code points that are not
``str.isalnum``, as the module does.
"""

import importlib.metadata
import platform
import re


def normalised(mapping):
    """The mapping as the module reads it: ``key.lower().strip()`` to symbol, empty keys left out."""
    return {key: symbol for key, symbol in ((k.lower().strip(), v) for k, v in mapping.items()) if key}


def replace_matches(text, matches):
    """`text` with matches replaced. `matches` yields ``(start, end, symbol)`` in any order,
    overlapping ones included; a match counts when the code points on either side of it are not
    word characters (``str.isalnum``), and from the left the longest match at each start wins."""
    n = len(text)
    longest = {}
    for start, end, symbol in matches:
        if (start == 0 or not text[start - 1].isalnum()) and (end == n or not text[end].isalnum()):
            if end > longest.get(start, (start,))[0]:
                longest[start] = (end, symbol)
    pieces = []
    pos = 0
    for start in sorted(longest):
        if start >= pos:
            end, symbol = longest[start]
            pieces.append(text[pos:start])
            pieces.append(symbol)
            pos = end
    pieces.append(text[pos:])
    return "".join(pieces)


def _flashtext():
    # Its word characters are [A-Za-z0-9_]; it lower-cases text and keys itself.
    from flashtext import KeywordProcessor

    def build(mapping):
        processor = KeywordProcessor(case_sensitive=False)
        for key, symbol in normalised(mapping).items():
            processor.add_keyword(key, symbol)
        return processor

    return build, lambda processor, text: processor.replace_keywords(text)


def _flashtext2():
    # Splits text into words by Unicode word segmentation (UAX #29) and case-folds itself.
    from flashtext2 import KeywordProcessor

    def build(mapping):
        processor = KeywordProcessor(case_sensitive=False)
        processor.add_keywords_with_clean_word_from_iter(normalised(mapping).items())
        return processor

    return build, lambda processor, text: processor.replace_keywords(text)


def _pyahocorasick():
    import ahocorasick

    def build(mapping):
        automaton = ahocorasick.Automaton()
        for key, symbol in normalised(mapping).items():
            automaton.add_word(key, (len(key), symbol))
        automaton.make_automaton()
        return automaton

    def run(automaton, text):
        # iter() reports every match as (index of its last code point, value).
        return replace_matches(text, ((last + 1 - length, last + 1, symbol)
                                      for last, (length, symbol) in automaton.iter(text.lower())))

    return build, run


def _ahocorasick_rs():
    import ahocorasick_rs

    def build(mapping):
        table = normalised(mapping)
        return ahocorasick_rs.AhoCorasick(list(table)), list(table.values())

    def run(built, text):
        automaton, symbols = built
        return replace_matches(text, ((start, end, symbols[index]) for index, start, end
                                      in automaton.find_matches_as_indexes(text.lower(), overlapping=True)))

    return build, run


def _re():
    # One alternation of all keys, longest first; [^\W_] is a word character that is not "_",
    # which is what str.isalnum accepts.
    def build(mapping):
        table = normalised(mapping)
        alternation = "|".join(map(re.escape, sorted(table, key=len, reverse=True)))
        # re keeps compiled patterns in a cache keyed by the pattern text; clear it so that
        # building here compiles the pattern rather than looking it up.
        re.purge()
        return re.compile(rf"(?<![^\W_])(?:{alternation})(?![^\W_])", re.IGNORECASE), table

    def run(built, text):
        pattern, table = built
        return pattern.sub(lambda m: table[m.group().lower()], text)

    return build, run


# (name, distribution whose version is shown, factory)
PEERS = [
    ("flashtext", "flashtext", _flashtext),
    ("flashtext2", "flashtext2", _flashtext2),
    ("pyahocorasick", "pyahocorasick", _pyahocorasick),
    ("ahocorasick_rs", "ahocorasick_rs", _ahocorasick_rs),
    ("re alternation", None, _re),
]


class Peer:
    def __init__(self, name, version, build, run):
        self.name, self.version, self.build, self.run = name, version, build, run


def load():
    """The peers that import, and (name, reason) for those that do not."""
    available, missing = [], []
    for name, distribution, factory in PEERS:
        try:
            build, run = factory()
            version = (importlib.metadata.version(distribution) if distribution
                       else f"(the re module of Python {platform.python_version()})")
        except Exception as exc:  # noqa: BLE001 - any failure to import leaves the peer out
            missing.append((name, f"{type(exc).__name__}: {exc}"))
        else:
            available.append(Peer(name, version, build, run))
    return available, missing
