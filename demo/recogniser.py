"""Offline speech recognition for the demo's --audio: WAV files read with the standard library,
heard by pocketsphinx (the `audio` extra, `pip install ".[audio]"`) with the US English
acoustic model, dictionary and language model that its wheel carries.

pocketsphinx returns lower-case words without punctuation and numbers as words, so its output
goes to the functions under a non-Whisper engine name.
"""

from __future__ import annotations

import array
import os
import sys
import wave
from typing import Any

INSTALL = 'pip install ".[audio]"'

# The acoustic model was trained on 16 kHz speech: its filter bank reaches 6.9 kHz, so the
# decoder refuses rates whose half is below that. Files at a lower rate are brought up to this
# one; higher rates go to the decoder as they are, which reads them at their own rate.
MODEL_RATE = 16000
# Below this a file holds no speech worth recognising.
LOWEST_RATE = 8000


class AudioError(Exception):
    """A file that is not 16-bit PCM WAV or cannot be read; the message names the problem."""


class RecogniserMissing(Exception):
    """pocketsphinx cannot be imported; the message says what to install."""


def read_wav(path: str | os.PathLike[str]) -> tuple[int, array.array[int]]:
    """(sample rate, samples) of a 16-bit PCM WAV file: its only or first channel."""
    try:
        with wave.open(os.fspath(path), "rb") as wav:
            width, channels, rate = wav.getsampwidth(), wav.getnchannels(), wav.getframerate()
            if width != 2:
                raise AudioError(f"{8 * width}-bit samples, not 16-bit PCM")
            frames = wav.readframes(wav.getnframes())
    except OSError as exc:
        raise AudioError(exc.strerror or str(exc)) from None
    except EOFError:
        raise AudioError("not a 16-bit PCM WAV file (it ends inside its header)") from None
    except RuntimeError:  # what the wave module raises for a chunk larger than the one around it
        raise AudioError("not a 16-bit PCM WAV file (its chunk sizes do not fit)") from None
    except wave.Error as exc:
        raise AudioError(f"not a 16-bit PCM WAV file ({exc})") from None
    if rate < LOWEST_RATE:
        raise AudioError(f"sample rate {rate} Hz, below the {LOWEST_RATE} Hz that speech needs")

    samples = array.array("h")
    # A data chunk cut short may end inside a frame: that frame is left out.
    samples.frombytes(frames[: len(frames) - len(frames) % (2 * channels)])
    if sys.byteorder == "big":  # WAV samples are little-endian
        samples.byteswap()
    return rate, samples[::channels] if channels > 1 else samples


def upsample(samples: array.array[int], rate: int, target: int = MODEL_RATE) -> array.array[int]:
    """samples at rate brought up to the higher target rate, by linear interpolation.

    Each new sample lies between the two old ones around it, so it stays in 16 bits; the last
    old sample is held to the end.
    """
    count = len(samples) * target // rate
    last = len(samples) - 1
    result = array.array("h", bytes(2 * count))
    for i in range(count):
        j, rest = divmod(i * rate, target)
        before, after = samples[j], samples[min(j + 1, last)]
        result[i] = before + (after - before) * rest // target
    return result


class Recogniser:
    """pocketsphinx's decoder with its default English models, one decoder per sample rate.

    Creating it only imports pocketsphinx; the models (about 0.6 s) are loaded for the first
    file heard at a rate.
    """

    def __init__(self) -> None:
        try:
            import pocketsphinx
        except ImportError as exc:
            found = exc.name != "pocketsphinx"
            problem = f"does not import ({exc})" if found else "is not installed"
            raise RecogniserMissing(f"--audio needs the recogniser pocketsphinx, which {problem}: {INSTALL}") from None
        self._pocketsphinx = pocketsphinx
        self._decoders: dict[int, Any] = {}

    def hear(self, rate: int, samples: array.array[int]) -> str:
        """What the recogniser hears in samples at rate: lower-case words, or "" for nothing.

        Raises AudioError for a rate the recogniser does not take.
        """
        if rate < MODEL_RATE:
            samples, rate = upsample(samples, rate), MODEL_RATE
        if not samples:  # the decoder refuses an empty buffer
            return ""
        decoder = self._decoders.get(rate)
        if decoder is None:
            # Its log goes to standard error; a clip too short to hold a word would log errors there.
            try:
                decoder = self._pocketsphinx.Decoder(samprate=rate, loglevel="FATAL")
            except RuntimeError:  # its front end cannot be set up for that rate (a megahertz, say)
                raise AudioError(f"sample rate {rate} Hz, which the recogniser does not take") from None
            self._decoders[rate] = decoder
        decoder.start_utt()
        decoder.process_raw(samples.tobytes(), full_utt=True)
        decoder.end_utt()
        hypothesis = decoder.hyp()
        return "" if hypothesis is None else hypothesis.hypstr
