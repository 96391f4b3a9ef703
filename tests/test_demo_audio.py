"""demo/demo.py --audio: WAV files read with the standard library, heard by pocketsphinx.

The demo's handling of files (channels, sample rates, files it cannot use) is tested against a
stand-in recogniser that says what it was given, so it runs wherever the suite does. The real
recogniser, the `audio` extra, hears the recordings of demo/audio; those tests are skipped
without it, unless DICTATION_TEXT_AUDIO=required (make test-audio, CI) makes that a failure.
"""

import array
import importlib
import importlib.util
import json
import os
import struct
import subprocess
import sys
import wave
from pathlib import Path

import pytest

import dictation_text

DEMO_DIR = Path(__file__).resolve().parent.parent / "demo"
DEMO = DEMO_DIR / "demo.py"
AUDIO_CONFIG = DEMO_DIR / "config.audio.json"
SAMPLES_DIR = DEMO_DIR / "audio"


def load_demo_module(name):
    spec = importlib.util.spec_from_file_location(f"dictation_demo_{name}", DEMO_DIR / f"{name}.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def recogniser_module():
    return load_demo_module("recogniser")


def audio_config():
    config = json.loads(AUDIO_CONFIG.read_text(encoding="utf-8"))
    return config["word_to_symbol"], [tuple(entry) for entry in config["command_configs"]]


def sentences():
    """(file name, sentence) of each recording, as demo/audio/sentences.txt lists them."""
    lines = (SAMPLES_DIR / "sentences.txt").read_text(encoding="utf-8").splitlines()
    return [tuple(line.split(" ", 1)) for line in lines if line.strip()]


def environment(pythonpath=None):
    """The tests' environment, with pythonpath first on the module search path."""
    if pythonpath is None:
        return dict(os.environ)
    return dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [str(pythonpath), os.environ.get("PYTHONPATH")])))


def run(*args, pythonpath=None):
    env = environment(pythonpath)
    proc = subprocess.run(
        [sys.executable, str(DEMO), *map(str, args)],
        stdin=subprocess.DEVNULL, capture_output=True, encoding="utf-8", env=env, timeout=120,
    )
    return proc.returncode, proc.stdout, proc.stderr


def write_wav(path, samples, rate=16000, channels=1, width=2):
    """A PCM WAV file of samples (interleaved when channels > 1) written with the wave module."""
    with wave.open(str(path), "wb") as wav:
        wav.setnchannels(channels)
        wav.setsampwidth(width)
        wav.setframerate(rate)
        if width == 2:
            data = array.array("h", samples)
            if sys.byteorder == "big":
                data.byteswap()
            wav.writeframes(data.tobytes())
        else:
            wav.writeframes(bytes(width * len(samples)))
    return path


def float_wav(path):
    """A WAV file of 32-bit float samples (format 3), which the wave module does not read."""
    data = struct.pack("<4f", 0.0, 0.5, -0.5, 0.0)
    fmt = struct.pack("<HHIIHH", 3, 1, 16000, 64000, 4, 32)
    path.write_bytes(
        b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE"
        + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    )
    return path


# Stands in for pocketsphinx: it "hears" the rate it was made for and the samples it was given.
FAKE_POCKETSPHINX = '''
import array


class Hypothesis:
    def __init__(self, text):
        self.hypstr = text


class Decoder:
    def __init__(self, samprate, loglevel):
        self.rate = samprate

    def start_utt(self):
        self.samples = array.array("h")

    def process_raw(self, data, full_utt):
        self.samples.frombytes(data)

    def end_utt(self):
        pass

    def hyp(self):
        s = self.samples
        return Hypothesis(f"rate {self.rate} samples {len(s)} first {s[0]} last {s[-1]} period")
'''


@pytest.fixture
def fake_recogniser(tmp_path):
    folder = tmp_path / "fake"
    folder.mkdir()
    (folder / "pocketsphinx.py").write_text(FAKE_POCKETSPHINX, encoding="utf-8")
    return folder


@pytest.mark.parametrize(
    "samples, rate, expected",
    [
        ([0, 100, -100], 8000, [0, 50, 100, 0, -100, -100]),
        ([0, 300, 600], 12000, [0, 225, 450, 600]),
        ([-32768, 32767], 8000, [-32768, -1, 32767, 32767]),  # halfway is -0.5, rounded down
        ([7], 11025, [7]),
        ([], 8000, []),
    ],
    ids=["8k", "12k", "extremes", "one-sample", "empty"],
)
def test_upsample_interpolates_between_neighbours(recogniser_module, samples, rate, expected):
    assert recogniser_module.upsample(array.array("h", samples), rate).tolist() == expected


def test_each_file_is_heard_from_its_first_channel_at_a_rate_the_model_takes(fake_recogniser, tmp_path):
    ramp = list(range(-800, 800, 5))  # 320 samples
    files = [
        (write_wav(tmp_path / "mono.wav", ramp), "rate 16000 samples 320 first -800 last 795"),
        # The second channel holds other values, which must not be heard.
        (write_wav(tmp_path / "stereo.wav", [v for s in ramp for v in (s, 9)], channels=2),
         "rate 16000 samples 320 first -800 last 795"),
        (write_wav(tmp_path / "44k.wav", ramp, rate=44100), "rate 44100 samples 320 first -800 last 795"),
        (write_wav(tmp_path / "8k.wav", ramp, rate=8000), "rate 16000 samples 640 first -800 last 795"),
    ]
    rc, out, err = run("--audio", *(f for f, _ in files), pythonpath=fake_recogniser)
    assert (rc, err) == (0, "")
    *blocks, rest = out.split("\n\n")
    assert rest == ""
    for block, (path, heard) in zip(blocks, files, strict=True):
        lines = block.splitlines()
        assert lines[:3] == [
            f"[google] {path}",
            f"  heard                 -> {heard + ' period'!r}",
            f"  process_text          -> {heard + ' .'!r}",
        ]
        assert lines[-1] == "      {'type': 'symbol', 'value': '.', 'original': 'period'}"


def test_bad_files_get_one_line_each_and_status_2_while_the_others_are_heard(fake_recogniser, tmp_path):
    good = write_wav(tmp_path / "good.wav", [1, 2, 3])
    empty = write_wav(tmp_path / "empty.wav", [])
    truncated = tmp_path / "truncated.wav"
    truncated.write_bytes(good.read_bytes()[:30])
    not_wav = tmp_path / "notes.wav"
    not_wav.write_text("hello comma world\n", encoding="utf-8")
    folder = tmp_path / "folder.wav"
    folder.mkdir()
    bad = [
        (tmp_path / "missing.wav", "No such file or directory"),
        (not_wav, "not a 16-bit PCM WAV file (file does not start with RIFF id)"),
        (write_wav(tmp_path / "8bit.wav", [0] * 4, width=1), "8-bit samples, not 16-bit PCM"),
        (write_wav(tmp_path / "24bit.wav", [0] * 4, width=3), "24-bit samples, not 16-bit PCM"),
        (float_wav(tmp_path / "float.wav"), "not a 16-bit PCM WAV file (unknown format: 3)"),
        (truncated, "not a 16-bit PCM WAV file"),
        (write_wav(tmp_path / "4k.wav", [0] * 4, rate=4000), "sample rate 4000 Hz, below the 8000 Hz"),
        (folder, ""),  # the system's words for it differ
    ]
    rc, out, err = run("--audio", bad[0][0], good, *(f for f, _ in bad[1:]), empty, pythonpath=fake_recogniser)
    assert rc == 2
    assert out.count("[google] ") == 2
    assert f"[google] {good}\n  heard                 -> 'rate 16000 samples 3 first 1 last 3 period'\n" in out
    assert f"[google] {empty}\n  heard                 -> ''\n  process_text          -> ''\n" in out
    lines = err.splitlines()
    assert len(lines) == len(bad) and err.endswith("\n"), err
    for line, (path, problem) in zip(lines, bad, strict=True):
        assert line.startswith(f"demo.py: error: {path}: ") and problem in line, line


def test_a_file_name_that_is_not_utf8_is_shown_with_escapes(fake_recogniser, tmp_path):
    if sys.getfilesystemencodeerrors() != "surrogateescape":
        pytest.skip("file names are not bytes here (Windows keeps them as UTF-16)")
    name = os.path.join(os.fsencode(tmp_path), b"caf\xe9.wav")
    try:
        write_wav(os.fsdecode(name), [5])
    except OSError:
        pytest.skip("this file system takes only UTF-8 names")
    proc = subprocess.run(
        [sys.executable, os.fsencode(DEMO), b"--audio", name],
        capture_output=True, timeout=120, env=environment(fake_recogniser),
    )
    assert (proc.returncode, proc.stderr) == (0, b"")
    assert proc.stdout.startswith(b"[google] " + os.fsencode(tmp_path) + b"/caf\\udce9.wav\n")


def test_without_pocketsphinx_audio_says_in_one_line_what_to_install(tmp_path):
    # A module of that name that cannot be imported hides an installed one.
    (tmp_path / "pocketsphinx.py").write_text(
        "raise ModuleNotFoundError(\"No module named 'pocketsphinx'\", name='pocketsphinx')\n", encoding="utf-8"
    )
    rc, out, err = run("--audio", SAMPLES_DIR / "question.wav", pythonpath=tmp_path)
    assert (rc, out) == (2, "")
    assert err == 'demo.py: error: --audio needs the recogniser pocketsphinx, which is not installed: pip install ".[audio]"\n'


@pytest.mark.parametrize("args", [["--tour"], ["some text"], ["--actions"]])
def test_audio_takes_no_text_tour_or_actions(args):
    rc, out, err = run(*args, "--audio", SAMPLES_DIR / "question.wav")
    assert (rc, out) == (2, "") and err.endswith("demo.py: error: --audio takes no TEXT, --tour or --actions\n")


@pytest.mark.parametrize("args", [["question.wav", "some text"], ["hello comma world"]])
def test_audio_says_in_one_line_that_text_is_no_wav_file(args):
    rc, out, err = run("--audio", *(SAMPLES_DIR / a if a.endswith(".wav") else a for a in args))
    assert (rc, out) == (2, "")
    assert err == f"demo.py: error: --audio takes WAV files, not TEXT: {args[-1]!r} is not a file\n"


@pytest.fixture(scope="module")
def pocketsphinx():
    if os.environ.get("DICTATION_TEXT_AUDIO") == "required":
        return importlib.import_module("pocketsphinx")
    return pytest.importorskip("pocketsphinx", reason='the recogniser is the audio extra: pip install ".[audio]"')


@pytest.fixture(scope="module")
def heard(pocketsphinx, recogniser_module):
    """What the real recogniser hears in each recording of demo/audio, by file name."""
    recogniser = recogniser_module.Recogniser()
    return {name: recogniser.hear(*recogniser_module.read_wav(SAMPLES_DIR / name)) for name, _ in sentences()}


def marks(text, words, commands):
    """The symbols and commands among the actions of text."""
    return [
        (a["type"], a["value"] if a["type"] == "symbol" else a["action"])
        for a in dictation_text.parse_text_to_actions(text, words, commands)
        if a["type"] != "text"
    ]


def test_recordings_give_the_symbols_and_commands_their_sentences_say(heard):
    words, commands = audio_config()
    said = {name: marks(sentence, words, commands) for name, sentence in sentences()}
    assert {name: marks(text, words, commands) for name, text in heard.items()} == said
    # Each recording says a symbol, and together they say every command.
    assert all(any(kind == "symbol" for kind, _ in m) for m in said.values())
    assert {v for m in said.values() for kind, v in m if kind == "command"} == {c[1] for c in commands}


def test_demo_shows_each_recording_heard_and_both_results(heard):
    words, commands = audio_config()
    paths = [SAMPLES_DIR / name for name in heard]
    rc, out, err = run("--config", AUDIO_CONFIG, "--audio", *paths)
    assert (rc, err) == (0, "")
    for path, text in zip(paths, heard.values(), strict=True):
        block = (
            f"[google] {path}\n  heard                 -> {text!r}\n"
            f"  process_text          -> {dictation_text.process_text(text, words)!r}\n"
            "  parse_text_to_actions ->\n"
            + "".join(f"      {a}\n" for a in dictation_text.parse_text_to_actions(text, words, commands))
        )
        assert block in out


def test_a_rate_the_recogniser_does_not_take_is_a_bad_file(pocketsphinx, tmp_path):
    path = write_wav(tmp_path / "1mhz.wav", [0] * 1000, rate=1_000_000)
    rc, out, err = run("--audio", path, SAMPLES_DIR / "scratch-that.wav")
    assert rc == 2 and f"[google] {SAMPLES_DIR / 'scratch-that.wav'}\n" in out
    assert err == f"demo.py: error: {path}: sample rate 1000000 Hz, which the recogniser does not take\n"


def test_audio_config_uses_only_words_the_recogniser_can_produce(pocketsphinx):
    words, commands = audio_config()
    forms = [*words, *(phrase for _, _, phrases in commands for phrase in phrases)]
    decoder = pocketsphinx.Decoder(loglevel="FATAL")
    # The recogniser writes lower-case words of its dictionary, separated by single spaces.
    unknown = [w for form in forms for w in form.split(" ") if decoder.lookup_word(w) is None]
    assert unknown == []
    assert all(form == form.lower() == " ".join(form.split()) for form in forms)
