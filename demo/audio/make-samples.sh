#!/usr/bin/env bash
# Makes the recordings of this folder again from sentences.txt (one "FILE SENTENCE" a line)
# with Debian's speech synthesiser flite, installed when this runs as root: voice rms, spoken
# a tenth faster than its default. flite writes 16 kHz mono 16-bit PCM WAV itself, and the
# same bytes on every run.
#   demo/audio/make-samples.sh
set -euo pipefail
cd "$(dirname "$0")"
../../tools/apt-install.sh flite
while read -r file sentence; do
  flite -voice rms --setf duration_stretch=0.9 -t "$sentence" -o "$file"
  echo "$file: $sentence"
done < sentences.txt
