"""Coverage-guided differential fuzzing of both functions with atheris (libFuzzer).

Each input is decoded into a call of process_text and one of parse_text_to_actions: a text
built from hard characters and known words, a mapping, command entries (some malformed),
an engine and a clean_whisper flag. Both calls are compared with the Python model in
references/model.py: result, or exception type and message. A difference raises
AssertionError; a crash of the module is caught by libFuzzer. Either way libFuzzer stores
the input under the artifact prefix, and ``--replay FILE`` prints the decoded call.

Run through tools/fuzz/run.sh (``make fuzz``), from the repository as
``python -m tools.fuzz.fuzz_dictation_text``. Coverage comes from the model and this
decoder, which atheris instruments; the module itself is built without libFuzzer
instrumentation.
"""

import os
import sys

import atheris

with atheris.instrument_imports():
    from references import model

import dictation_text  # noqa: E402
from references.agreement import outcome, sharing  # noqa: E402
from references.inputs import BREAK_PUNCTUATION, HARD_CHARACTERS, WHITESPACE, WORDS  # noqa: E402

ENGINES = ["google", "whisper", "Whisper", "W", "mws", "M", "GC", " whisper", "", None, "\u0130"]
FLAGS = [True, False, None, 0, 1, "no"]
VALUES = [",", "", "\n", ".", "\u0130", "\U0001f600", None]
BAD_ITEMS = [1, b"x", 2.5, ("a",)]
CASES = [str, str.lower, str.upper, str.title, str.swapcase]
TITLE_WORDS = ["I", "OK", "McDonald", "_Under", "Hello2", "101", "Über", "Σίσυφος"]


class Decoder:
    def __init__(self, data):
        self.fdp = atheris.FuzzedDataProvider(data)

    def pick(self, seq):
        return seq[self.fdp.ConsumeIntInRange(0, len(seq) - 1)]

    def small(self, top):
        return self.fdp.ConsumeIntInRange(0, top)

    def word(self):
        return self.pick(CASES)(self.pick(WORDS + TITLE_WORDS))

    def token(self):
        kind = self.small(6)
        if kind == 0:
            return self.word()
        if kind == 1:
            return self.pick(HARD_CHARACTERS)
        if kind == 2:
            return chr(self.fdp.ConsumeIntInRange(0, sys.maxunicode))
        if kind == 3:
            return "".join(self.pick(BREAK_PUNCTUATION) for _ in range(self.small(2) + 1))
        if kind == 4:
            return "".join(self.pick(WHITESPACE) for _ in range(self.small(2) + 1))
        if kind == 5:
            return " "
        return self.fdp.ConsumeUnicode(self.small(4))

    def text(self, tokens=16):
        return "".join(self.token() for _ in range(self.small(tokens)))

    def phrase(self):
        pad = lambda: "".join(self.pick(WHITESPACE) for _ in range(self.small(1)))  # noqa: E731
        core = self.word() if self.small(3) else self.text(3)
        return pad() + core + pad()

    def value(self, allow_bad):
        if allow_bad and self.small(40) == 0:
            return self.pick(BAD_ITEMS)
        if self.small(4) == 0:
            return self.text(2)
        return self.pick(VALUES)

    def mapping(self, allow_bad):
        mapping = {}
        for _ in range(self.small(7)):
            key = self.phrase()
            if allow_bad and self.small(60) == 0:
                key = self.pick([None, 1, b"comma"])
            mapping[key] = self.value(allow_bad)
        return mapping

    def entry(self, allow_bad):
        key = self.pick(["k", "stop_key", "", None])
        action = self.pick(["stop_mic", "enter", None])
        phrases = [self.phrase() for _ in range(self.small(3))]
        form = self.small(30) if allow_bad else self.small(1)
        if form == 0:
            return (key, action, phrases)
        if form == 1:
            return [key, action, phrases]
        if form == 2:
            return iter([key, action, phrases])
        malformed = [
            (key, action), (key,), (), (key, action, phrases, "x"), (key, action, tuple(phrases)),
            (key, action, None), (key, action, phrases + [None]), (key, action, phrases + [3]),
            (1, action, phrases), (key, b"a", phrases), 7, None, iter([key, action]), "abc",
        ]
        if form - 3 < len(malformed):
            return malformed[form - 3]
        return (key, action, phrases)

    def call(self):
        allow_bad = self.small(3) == 0
        text = self.text()
        if allow_bad and self.small(20) == 0:
            text = None
        mapping = self.mapping(allow_bad)
        entries = [self.entry(allow_bad) for _ in range(self.small(3))]
        return text, mapping, entries, self.pick(ENGINES), self.pick(FLAGS)


def materialise(entries):
    """A second copy of the entries, with fresh iterators (each is consumed once)."""
    copies = []
    for entry in entries:
        if isinstance(entry, type(iter([]))):
            items = list(entry)
            copies.append((iter(items), iter(items)))
        else:
            copies.append((entry, entry))
    return [a for a, _ in copies], [b for _, b in copies]


def check(data, verbose=False):
    text, mapping, entries, engine, flag = Decoder(data).call()
    if verbose:
        print(repr((text, mapping, entries, engine, flag)))
    got = outcome(dictation_text.process_text, text, mapping, engine, flag)
    want = outcome(model.process_text_model, text, mapping, engine, flag)
    assert got == want, ("process_text", text, mapping, engine, flag, got, want)

    first, second = materialise(entries)
    got = outcome(dictation_text.parse_text_to_actions, text, mapping, first, engine, flag)
    want = outcome(model.parse_text_to_actions_model, text, mapping, second, engine, flag)
    assert got == want, ("parse_text_to_actions", text, mapping, entries, engine, flag, got, want)
    if got[0] == "ok":
        assert sharing(got[1]) == sharing(want[1]), ("sharing", text, mapping, entries)
        assert [list(a) for a in got[1]] == [list(a) for a in want[1]], ("key order", text)


def main():
    if sys.argv[1:2] == ["--replay"]:
        for path in sys.argv[2:]:
            with open(path, "rb") as f:
                check(f.read(), verbose=True)
        print("replayed without a difference")
        return
    # In fork mode libFuzzer starts its workers through argv[0]; tools/fuzz/run.sh passes an
    # executable wrapper for that.
    argv = [os.environ.get("DICTATION_TEXT_FUZZ_ARGV0", sys.argv[0])] + sys.argv[1:]
    atheris.Setup(argv, check)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
