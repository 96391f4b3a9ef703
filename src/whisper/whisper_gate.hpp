// Whether the Whisper transcript clean-up runs for a call.
#pragma once

#include <Python.h>

#include "common/ref.hpp"

namespace dictation_text {

// Whether `clean_whisper` is true and `engine` (a str or None), lower-cased, is one of the
// Whisper engine names (whisper_gate.cpp holds them). Cannot fail.
bool whisper_gate_opens(PyObject* engine, bool clean_whisper);

// The text that a function body works on: `text` itself, or _clean_whisper_text(text) with
// the `re` of the module namespace `globals` when the gate opens. Null with an exception set
// on failure; the caller adds its own entry.
Ref text_after_whisper_gate(PyObject* text, PyObject* engine, bool clean_whisper,
                            PyObject* globals);

}  // namespace dictation_text
