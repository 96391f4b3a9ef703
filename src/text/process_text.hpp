// The body of process_text.
#pragma once

#include <Python.h>

namespace dictation_text {

// The optional Whisper clean-up, then _do_replacements. Arguments as the binding layer hands
// them over (text a str or None, word_to_symbol a dict or None, engine a str or None), and
// the module namespace, whose `re` the clean-up uses. Returns a new reference, or null with
// an exception set.
PyObject* process_text(PyObject* text, PyObject* word_to_symbol, PyObject* engine,
                       bool clean_whisper, PyObject* globals);

}  // namespace dictation_text
