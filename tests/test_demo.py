"""demo/demo.py as a command-line tool: inputs, engine, output formats, configuration files."""

import importlib.util
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

import dictation_text

DEMO_DIR = Path(__file__).resolve().parent.parent / "demo"
DEMO = DEMO_DIR / "demo.py"
EXAMPLE_CONFIG = DEMO_DIR / "config.example.json"


@pytest.fixture(scope="module")
def demo():
    """The demo script as a module, for its embedded configuration and samples."""
    spec = importlib.util.spec_from_file_location("dictation_demo", DEMO)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def run(*args, stdin=None):
    """Runs the demo; stdin is str, bytes (passed as they are) or None (an empty pipe)."""
    raw = isinstance(stdin, bytes)
    proc = subprocess.run(
        [sys.executable, str(DEMO), *map(str, args)],
        input=stdin,
        stdin=None if stdin is not None else subprocess.DEVNULL,
        capture_output=True,
        encoding=None if raw else "utf-8",
        timeout=60,
    )
    out, err = proc.stdout, proc.stderr
    if raw:
        out, err = (b.decode("utf-8").replace("\r\n", "\n") for b in (out, err))
    return proc.returncode, out, err


def ok(*args, stdin=None):
    rc, out, err = run(*args, stdin=stdin)
    assert (rc, err) == (0, ""), err
    return out


@pytest.fixture
def config_file(tmp_path):
    def write(content, name="config.json"):
        path = tmp_path / name
        path.write_bytes(content if isinstance(content, bytes) else json.dumps(content).encode())
        return path

    return write


def test_tour_shows_every_sample_through_both_functions(demo):
    out = ok("--tour", stdin="ignored comma\n")  # asked for, it leaves standard input alone
    assert "ignored" not in out
    for engine, text in demo.SAMPLES:
        assert f"[{engine}] {text!r}" in out
        assert f"-> {dictation_text.process_text(text, demo.WORD_TO_SYMBOL, engine)!r}" in out
        for action in dictation_text.parse_text_to_actions(
            text, demo.WORD_TO_SYMBOL, demo.COMMAND_CONFIGS, engine
        ):
            assert str(action) in out


@pytest.mark.parametrize(
    "args, stdin, expected",
    [
        (["hello comma world", "запятая точка"], None, ["hello , world", ", ."]),
        (["-"], "one comma two\n\nthree period\n", ["one , two", "", "three ."]),
        (["-"], "a comma b\r\nlast colon", ["a , b", "last :"]),
        (["first", "-", "last period"], "middle comma\n", ["first", "middle ,", "last ."]),
        ([], "one comma two\nthree period\n", ["one , two", "three ."]),
        (["-e", "whisper"], "Well, comma. Stop.\n", ["Well , stop"]),
        ([], None, []),
    ],
    ids=[
        "arguments",
        "stdin-lines",
        "stdin-crlf-no-final-newline",
        "stdin-between-arguments",
        "no-text-reads-piped-stdin",
        "no-text-with-options-reads-piped-stdin",
        "no-text-empty-stdin",
    ],
)
def test_each_utterance_gives_one_line_of_processed_text(args, stdin, expected):
    assert ok(*args, stdin=stdin).splitlines() == expected


@pytest.mark.parametrize(
    "options, expected",
    [
        ([], "Hello. World, ,."),
        (["--engine", "google"], "Hello. World, ,."),
        (["--engine", "whisper"], "Hello world ,"),
        (["-e", "MWS"], "Hello world ,"),
        (["--engine", "whisper", "--no-clean-whisper"], "Hello. World, ,."),
    ],
)
def test_engine_option_decides_the_whisper_clean_up(options, expected):
    assert ok(*options, "Hello. World, comma.") == expected + "\n"


def test_actions_are_json_lines_equal_to_the_function_result(demo):
    texts = ["Well, comma. Стоп.", "", "press enter new line"]
    out = ok("--actions", "--engine", "w", "-", stdin="\n".join(texts) + "\n")
    assert "Стоп" not in out and '"стоп"' in out  # the clean-up lower-cased it; kept unescaped
    lines = out.splitlines()
    assert [json.loads(line) for line in lines] == [
        dictation_text.parse_text_to_actions(t, demo.WORD_TO_SYMBOL, demo.COMMAND_CONFIGS, "w")
        for t in texts
    ]


def test_config_file_replaces_the_embedded_configuration(config_file):
    path = config_file(
        {
            "word_to_symbol": {"plus": "+"},
            "command_configs": [[None, "mute", ["quiet"]], ["k", None, []]],
        }
    )
    assert ok("--config", path, "one plus comma") == "one + comma\n"
    assert json.loads(ok("-c", path, "-a", "quiet")) == [
        {"type": "command", "action": "mute", "original": "quiet", "config_key": None}
    ]
    # Either key may be left out; a UTF-8 byte order mark is accepted.
    bom_only_words = config_file(b"\xef\xbb\xbf" + json.dumps({"word_to_symbol": {"x": "y"}}).encode())
    assert ok("-c", bom_only_words, "-a", "x") == '[{"type": "symbol", "value": "y", "original": "x"}]\n'


def test_example_config_and_dumped_default_load_back_unchanged(config_file):
    example = json.loads(EXAMPLE_CONFIG.read_text(encoding="utf-8"))
    assert json.loads(ok("--config", EXAMPLE_CONFIG, "--dump-config")) == example
    assert ok("-c", EXAMPLE_CONFIG, "x double equals y scratch that") == "x == y scratch that\n"

    dumped = ok("--dump-config")
    assert ok("--config", config_file(dumped.encode()), "--dump-config") == dumped


BAD_CONFIGS = [
    (None, "No such file or directory"),
    (b'{"word_to_symbol": {"comma": ","', "invalid JSON at line 1 column 33"),
    (b"\xff\xfe{}", "not UTF-8"),
    ([], "the top level must be an object, got array"),
    ({"word_to_symbols": {}}, "unknown key 'word_to_symbols'"),
    ({"word_to_symbol": ["comma", ","]}, "word_to_symbol must be an object, got array"),
    ({"word_to_symbol": {"comma": 1}}, "word_to_symbol['comma'] must be a string, got number"),
    ({"word_to_symbol": {"comma": None}}, "word_to_symbol['comma'] must be a string, got null"),
    ({"command_configs": {"k": "a"}}, "command_configs must be an array, got object"),
    ({"command_configs": [["k", "a"]]}, "command_configs[0] must be an array [config_key, action, [phrases...]], got 2 items"),
    ({"command_configs": [["k", "a", []], "stop"]}, "command_configs[1] must be an array"),
    ({"command_configs": [["k", "a", "stop"]]}, "command_configs[0] phrases must be an array, got string"),
    ({"command_configs": [["k", 5, ["x"]]]}, "command_configs[0] action must be a string or null, got number"),
    ({"command_configs": [[True, "a", ["x"]]]}, "command_configs[0] config key must be a string or null, got boolean"),
    ({"command_configs": [["k", "a", ["x", None]]]}, "command_configs[0] phrase 1 must be a string, got null"),
    # JSON spells lone surrogates, which the output could not encode.
    ({"word_to_symbol": {"comma": "\ud800"}}, "word_to_symbol['comma'] is not UTF-8 text (a lone surrogate at code point 0)"),
    ({"word_to_symbol": {"x\udfff": "y"}}, "word_to_symbol key 'x\\udfff' is not UTF-8 text (a lone surrogate at code point 1)"),
    ({"command_configs": [["k", "a\udc80", ["x"]]]}, "command_configs[0] action is not UTF-8 text"),
    ({"command_configs": [["k", "a", ["x", "\ud800y"]]]}, "command_configs[0] phrase 1 is not UTF-8 text"),
]


@pytest.mark.parametrize("content, problem", BAD_CONFIGS, ids=[p for _, p in BAD_CONFIGS])
def test_bad_config_file_gives_a_one_line_error_naming_file_and_problem(config_file, tmp_path, content, problem):
    path = tmp_path / "missing.json" if content is None else config_file(content)
    for extra in (["some text"], ["--tour"]):
        rc, out, err = run("--config", path, *extra)
        assert rc != 0
        assert out == ""
        assert err.count("\n") == 1 and err.endswith("\n"), err
        assert str(path) in err and problem in err, err


BAD_INPUT = [
    (["-"], b"one comma\nx \xff y\nlast\n", "one ,\n",
     "standard input, line 2: not UTF-8 text (invalid start byte at byte 2)"),
    ([], b"\xed\xa0\x80 comma\n", "",  # an encoded surrogate
     "standard input, line 1: not UTF-8 text (invalid continuation byte at byte 0)"),
    pytest.param(  # bytes: decoded as the command line is, when the test runs
        ["fine", b"a \xc3 b"], None, "",
        "TEXT argument 2: not UTF-8 text (invalid continuation byte at byte 2)",
        marks=pytest.mark.skipif(sys.getfilesystemencodeerrors() != "surrogateescape",
                                 reason="arguments are not bytes here (Windows passes them as UTF-16)"),
    ),
]


@pytest.mark.parametrize("args, stdin, out, problem", BAD_INPUT, ids=["stdin", "stdin-surrogate", "argument"])
def test_input_that_is_not_utf8_ends_in_one_line_and_status_2(args, stdin, out, problem):
    # The lines before the bad one have been passed on; bad arguments stop the demo at once.
    args = [os.fsdecode(a) if isinstance(a, bytes) else a for a in args]
    assert run(*args, stdin=stdin) == (2, out, f"demo.py: error: {problem}\n")


# The demo in a child whose standard output is a pipe with no reader, as on Windows (a write
# there fails with EINVAL) or as on POSIX (EPIPE); its input is many utterances.
GONE_READER = """
import errno, io, os, runpy, sys

class WindowsPipe(io.FileIO):
    def write(self, data):
        try:
            return super().write(data)
        except BrokenPipeError:
            raise OSError(errno.EINVAL, "Invalid argument") from None

read_end, write_end = os.pipe()
os.close(read_end)
raw = (WindowsPipe if sys.argv[2] == "EINVAL" else io.FileIO)(write_end, "w")
sys.stdout = io.TextIOWrapper(io.BufferedWriter(raw), encoding="utf-8")
sys.stdin = io.StringIO("one comma two\\n" * 10_000)
sys.argv = [sys.argv[1], "-"]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


@pytest.mark.parametrize("error", ["EINVAL", "EPIPE"])
def test_a_reader_that_went_away_stops_the_demo_quietly(error):
    proc = subprocess.run([sys.executable, "-c", GONE_READER, str(DEMO), error],
                          capture_output=True, text=True, timeout=60)
    assert (proc.returncode, proc.stderr) == (1, "")


def test_tour_takes_no_text():
    rc, out, err = run("--tour", "hello")
    assert (rc, out) == (2, "") and err.endswith("demo.py: error: --tour takes no TEXT\n")
