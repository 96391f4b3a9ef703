// The body of parse_text_to_actions.
#pragma once

#include <Python.h>


namespace dictation_text {

// The optional Whisper clean-up, the action table of command phrases and symbol words, and
// the scan into a new list of action dictionaries. Arguments as the binding layer hands
// them over, and the module namespace, whose `re` the clean-up uses. Returns a new
// reference, or null with an exception set.
// A configuration passed again, unchanged, reuses the action table and trie built from it.
PyObject* parse_text_to_actions(PyObject* text, PyObject* word_to_symbol, PyObject* command_configs,
                                PyObject* engine, bool clean_whisper, PyObject* globals);

}  // namespace dictation_text
