"""Passes recogniser output through dictation_text and prints the results.

    python demo/demo.py --tour                           # the samples through both functions
    python demo/demo.py "hello comma world"              # each argument is one utterance
    some-recogniser | python demo/demo.py                # one utterance per line of standard input
    python demo/demo.py --engine whisper --actions "Well, comma. Stop."
    python demo/demo.py --config demo/config.example.json "stop listening"
    python demo/demo.py --config demo/config.audio.json --audio demo/audio/*.wav

Without --actions each utterance's processed text (process_text) is printed; with --actions
its action list (parse_text_to_actions) is printed as one JSON line. The configuration is the
embedded default below unless --config names a JSON file of the same shape (--dump-config
prints it as a starting point). With no TEXT, standard input is read when it is not a terminal,
and the tour is shown when it is. Input that is not UTF-8 stops the demo with exit status 2 and
one line on standard error, as a configuration that cannot be used does:

    {"word_to_symbol": {"comma": ",", ...},
     "command_configs": [["stop_key", "stop_mic", ["stop listening", "стоп"]], ...]}

With --audio each WAV file is heard by an offline recogniser (pocketsphinx, the audio extra:
pip install ".[audio]"; see recogniser.py beside this file) and what was heard is shown through
both functions. A file that cannot be used gets one line on standard error, the others are
still heard, and the exit status is then 2. demo/config.audio.json holds spoken forms that the
recogniser's dictionary has.
"""

from __future__ import annotations

import argparse
import errno
import io
import json
import os
import sys
from collections.abc import Iterable, Iterator

import dictation_text

# The embedded default configuration: English and Russian punctuation words, and a few voice
# commands in the shape the functions take.
WORD_TO_SYMBOL: dict[str, str] = {
    "comma": ",",
    "period": ".",
    "full stop": ".",
    "question mark": "?",
    "exclamation mark": "!",
    "colon": ":",
    "semicolon": ";",
    "dash": "-",
    "open bracket": "(",
    "close bracket": ")",
    "new line": "\n",
    "new paragraph": "\n\n",
    "запятая": ",",
    "точка": ".",
    "вопросительный знак": "?",
    "восклицательный знак": "!",
    "двоеточие": ":",
    "точка с запятой": ";",
    "тире": "—",
    "новая строка": "\n",
}

Commands = list[tuple[str | None, str | None, list[str]]]

COMMAND_CONFIGS: Commands = [
    ("stop_key", "stop_mic", ["stop listening", "стоп"]),
    ("undo_key", "undo", ["undo that", "отмени"]),
    ("enter_key", "press_enter", ["press enter", "нажми ввод"]),
]

SAMPLES = [
    ("google", "hello comma how are you question mark"),
    ("google", "first line new line second line period stop listening"),
    ("whisper", "Well, comma. Stop listening."),
    ("whisper", "Hello. World! Question mark."),
    ("google", "привет запятая как дела вопросительный знак"),
    ("whisper", "Итак. Точка с запятой. Стоп."),
    ("google", "commas and xcomma stay, comma_x does not"),
]

CONFIG_KEYS = ("word_to_symbol", "command_configs")

EPILOG = """\
examples, from the top of the source tree:
  python demo/demo.py "hello comma world"                     -> hello , world
  python demo/demo.py -e whisper "Hello. World, comma."       -> Hello world ,
  some-recogniser | python demo/demo.py -e whisper            one utterance a line
  python demo/demo.py --actions "one comma stop listening"    the actions as JSON
  python demo/demo.py -c demo/config.example.json "x double equals y"        -> x == y
  python demo/demo.py -c demo/config.audio.json --audio demo/audio/*.wav     real speech

A configuration file is JSON: {"word_to_symbol": {"comma": ",", ...}, "command_configs":
[["stop_key", "stop_mic", ["stop listening"]], ...]}; --dump-config prints the embedded one.
Input or a configuration that cannot be used stops the demo with exit status 2 and one line on
standard error. The manual is demo/README.md.
"""


class ConfigError(Exception):
    """A configuration file that cannot be used; the message names the problem."""


class InputError(Exception):
    """An utterance that is not UTF-8 text; the message names where it came from."""


def json_type(value: object) -> str:
    """The JSON name of a decoded value's type, for messages."""
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float)):
        return "number"
    if isinstance(value, str):
        return "string"
    return "array" if isinstance(value, list) else "object"


def optional_string(value: object, where: str) -> None:
    if value is not None and not isinstance(value, str):
        raise ConfigError(f"{where} must be a string or null, got {json_type(value)}")
    utf8_text(value, where)


def utf8_text(value: object, where: str) -> None:
    """JSON can spell a lone surrogate ("\\ud800"), which no UTF-8 output can hold."""
    if isinstance(value, str):
        try:
            value.encode("utf-8")
        except UnicodeEncodeError as exc:
            raise ConfigError(f"{where} is not UTF-8 text (a lone surrogate at code point {exc.start})") from None


def check_config(data: object) -> tuple[dict[str, str], Commands]:
    """Validates decoded JSON and returns (word_to_symbol, command_configs)."""
    if not isinstance(data, dict):
        raise ConfigError(f"the top level must be an object, got {json_type(data)}")
    unknown = sorted(set(data) - set(CONFIG_KEYS))
    if unknown:
        raise ConfigError(f"unknown key {unknown[0]!r} (expected {' and '.join(map(repr, CONFIG_KEYS))})")

    words = data.get("word_to_symbol", {})
    if not isinstance(words, dict):
        raise ConfigError(f"word_to_symbol must be an object, got {json_type(words)}")
    for word, symbol in words.items():
        if not isinstance(symbol, str):
            raise ConfigError(f"word_to_symbol[{word!r}] must be a string, got {json_type(symbol)}")
        utf8_text(word, f"word_to_symbol key {word!r}")
        utf8_text(symbol, f"word_to_symbol[{word!r}]")

    entries = data.get("command_configs", [])
    if not isinstance(entries, list):
        raise ConfigError(f"command_configs must be an array, got {json_type(entries)}")
    commands: Commands = []
    for i, entry in enumerate(entries):
        where = f"command_configs[{i}]"
        if not isinstance(entry, list) or len(entry) != 3:
            got = f"{len(entry)} items" if isinstance(entry, list) else json_type(entry)
            raise ConfigError(f"{where} must be an array [config_key, action, [phrases...]], got {got}")
        key, action, phrases = entry
        optional_string(key, f"{where} config key")
        optional_string(action, f"{where} action")
        if not isinstance(phrases, list):
            raise ConfigError(f"{where} phrases must be an array, got {json_type(phrases)}")
        for j, phrase in enumerate(phrases):
            if not isinstance(phrase, str):
                raise ConfigError(f"{where} phrase {j} must be a string, got {json_type(phrase)}")
            utf8_text(phrase, f"{where} phrase {j}")
        commands.append((key, action, phrases))

    # The module's own checks, on an empty text: they build the phrase table all the same.
    try:
        dictation_text.parse_text_to_actions("", words, commands)
    except (TypeError, ValueError, AttributeError) as exc:
        raise ConfigError(f"rejected by dictation_text: {exc}") from None
    return words, commands


def load_config(path: str) -> tuple[dict[str, str], Commands]:
    try:
        with open(path, encoding="utf-8-sig") as f:  # a BOM, as Notepad may write, is fine
            data = json.load(f)
    except OSError as exc:
        raise ConfigError(exc.strerror or str(exc)) from None
    except UnicodeDecodeError as exc:
        raise ConfigError(f"not UTF-8 text ({exc.reason} at byte {exc.start})") from None
    except json.JSONDecodeError as exc:
        raise ConfigError(f"invalid JSON at line {exc.lineno} column {exc.colno}: {exc.msg}") from None
    return check_config(data)


def utf8_problem(text: str) -> str | None:
    """Why text did not come from UTF-8, or None when it did.

    Arguments and standard input are decoded with surrogateescape, so a byte that is not
    UTF-8 arrives as a lone surrogate, which cannot be printed or encoded as UTF-8 either.
    """
    try:
        text.encode("utf-8")
        return None
    except UnicodeEncodeError:
        pass
    try:
        text.encode("utf-8", "surrogateescape").decode("utf-8")
    except UnicodeDecodeError as exc:
        return f"not UTF-8 text ({exc.reason} at byte {exc.start})"
    except UnicodeEncodeError as exc:
        return f"not UTF-8 text ({exc.reason} at code point {exc.start})"
    return "not UTF-8 text"


def utterances(texts: Iterable[str], stdin: Iterable[str]) -> Iterator[str]:
    """The arguments in order; "-" stands for the lines of standard input."""
    for text in texts:
        if text != "-":
            yield text
            continue
        for line_number, line in enumerate(stdin, 1):
            line = line.rstrip("\r\n")
            problem = utf8_problem(line)
            if problem is not None:
                raise InputError(f"standard input, line {line_number}: {problem}")
            yield line


def check_arguments(texts: Iterable[str]) -> None:
    for number, text in enumerate(texts, 1):
        problem = utf8_problem(text)
        if problem is not None:
            raise InputError(f"TEXT argument {number}: {problem}")


def show_results(text: str, words: dict[str, str], commands: Commands, engine: str, clean: bool) -> None:
    """Prints the result of both functions for text, and a blank line."""
    print(f"  process_text          -> {dictation_text.process_text(text, words, engine, clean)!r}")
    print("  parse_text_to_actions ->")
    for action in dictation_text.parse_text_to_actions(text, words, commands, engine, clean):
        print(f"      {action}")
    print()


def tour(words: dict[str, str], commands: Commands, engine: str | None, clean: bool) -> None:
    for sample_engine, text in SAMPLES:
        eng = sample_engine if engine is None else engine
        print(f"[{eng}] {text!r}")
        show_results(text, words, commands, eng, clean)


def hear_files(paths: list[str], words: dict[str, str], commands: Commands, engine: str, clean: bool) -> int:
    """Shows what the recogniser hears in each WAV file through both functions.

    Returns 2 when a file could not be used (each gets one line on standard error), else 0.
    """
    from recogniser import AudioError, Recogniser, RecogniserMissing, read_wav

    try:
        recogniser = Recogniser()
    except RecogniserMissing as exc:
        print(f"demo.py: error: {exc}", file=sys.stderr)
        return 2
    status = 0
    for path in paths:
        try:
            text = recogniser.hear(*read_wav(path))
        except AudioError as exc:
            sys.stdout.flush()  # in order with what was printed before, when both go to one place
            print(f"demo.py: error: {path}: {exc}", file=sys.stderr)
            status = 2
            continue
        # A file name that is not UTF-8 (bytes the system passed on as lone surrogates) is shown
        # with escapes: standard output takes only UTF-8.
        print(f"[{engine}] {path.encode('utf-8', 'backslashreplace').decode('utf-8')}")
        print(f"  heard                 -> {text!r}")
        show_results(text, words, commands, engine, clean)
        sys.stdout.flush()
    return status


def parse_args(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="demo.py",
        description="Pass recogniser output through dictation_text. With no TEXT, read standard "
        "input when it is not a terminal, else show the built-in samples through both functions.",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=EPILOG,
    )
    parser.add_argument("texts", nargs="*", metavar="TEXT",
                        help='recogniser output, one utterance per argument; "-" reads one per line from standard input')
    parser.add_argument("-t", "--tour", action="store_true",
                        help="show the built-in samples through both functions, whatever standard input is")
    parser.add_argument("-c", "--config", metavar="FILE",
                        help="JSON file with word_to_symbol and command_configs (default: the embedded configuration)")
    parser.add_argument("-e", "--engine", metavar="NAME",
                        help='recogniser name: "whisper", "w", "mws", "m" or "gc" (any case) turn on the '
                        'Whisper clean-up (default: "google"; in the tour, each sample\'s own)')
    parser.add_argument("--no-clean-whisper", dest="clean_whisper", action="store_false",
                        help="never run the Whisper clean-up")
    parser.add_argument("-a", "--actions", action="store_true",
                        help="print each utterance's actions (parse_text_to_actions) as one JSON line "
                        "instead of its processed text")
    parser.add_argument("--dump-config", action="store_true",
                        help="print the configuration in use as JSON and exit")
    parser.add_argument("--audio", nargs="+", metavar="FILE.wav",
                        help="hear each WAV file (16-bit PCM) with the offline recogniser pocketsphinx "
                        '(pip install ".[audio]") and show what was heard through both functions')
    args = parser.parse_args(argv)
    if args.tour and args.texts:
        parser.error("--tour takes no TEXT")
    if args.audio and (args.tour or args.texts or args.actions):
        parser.error("--audio takes no TEXT, --tour or --actions")
    # TEXT after the files would be taken for one more file: a name that is no file and does
    # not end in .wav is TEXT.
    text = next((name for name in args.audio or () if not name.lower().endswith(".wav") and not os.path.exists(name)), None)
    if text is not None:
        print(f"demo.py: error: --audio takes WAV files, not TEXT: {text!r} is not a file", file=sys.stderr)
        sys.exit(2)
    return args


def stdin_is_terminal() -> bool:
    # No standard input at all (a closed descriptor, pythonw) counts as a terminal: nothing to read.
    return sys.stdin is None or sys.stdin.isatty()


def main(argv: list[str] | None = None) -> int:
    # UTF-8 whatever the console or pipe encoding (Windows pipes use the ANSI code page). Bytes
    # that are not UTF-8 come in as lone surrogates, which utf8_problem() reports.
    for stream, errors in ((sys.stdin, "surrogateescape"), (sys.stdout, "strict")):
        if isinstance(stream, io.TextIOWrapper):
            stream.reconfigure(encoding="utf-8", errors=errors)
    args = parse_args(argv)

    words, commands = WORD_TO_SYMBOL, list(COMMAND_CONFIGS)
    if args.config is not None:
        try:
            words, commands = load_config(args.config)
        except ConfigError as exc:
            print(f"demo.py: error: {args.config}: {exc}", file=sys.stderr)
            return 2

    if args.dump_config:
        config = {"word_to_symbol": words, "command_configs": [list(c) for c in commands]}
        print(json.dumps(config, ensure_ascii=False, indent=2))
        return 0

    if args.audio:
        return hear_files(args.audio, words, commands, args.engine or "google", args.clean_whisper)

    if args.tour or (not args.texts and stdin_is_terminal()):
        tour(words, commands, args.engine, args.clean_whisper)
        return 0

    engine = "google" if args.engine is None else args.engine
    try:
        check_arguments(args.texts)
        for text in utterances(args.texts or ["-"], sys.stdin):
            if args.actions:
                actions = dictation_text.parse_text_to_actions(text, words, commands, engine, args.clean_whisper)
                print(json.dumps(actions, ensure_ascii=False))
            else:
                print(dictation_text.process_text(text, words, engine, args.clean_whisper))
            sys.stdout.flush()
    except InputError as exc:
        print(f"demo.py: error: {exc}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except OSError as exc:
        # The reader went away (`demo.py - | head`, `| more`): stop quietly. A closed pipe is
        # EPIPE on POSIX, EINVAL on Windows.
        if not isinstance(exc, BrokenPipeError) and exc.errno != errno.EINVAL:
            raise
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)
